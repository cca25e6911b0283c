"""The board: one connection per process, its readings and its settings."""

import atexit
import ctypes
import os
import threading
import time
import weakref
from typing import Dict, Optional, Tuple, Union

from . import _native
from .battery import Battery
from .errors import (
    RC_NOT_CONNECTED,
    RC_SUCCESS,
    RC_WRITE_FAILED,
    BoardInUseError,
    LineLostError,
    MorvaneError,
    NotConnectedError,
    bad_argument,
    error_for,
)
from .events import DEFAULT_QUEUE_BOUND, EventStream
from .poe import Poe
from .section import Section, choice, span, switch, table_value
from .values import PowerDelays, TimeOfDay, UsbSwitches, WifiSwitches, WwanSwitches
from .vocabulary import POWER_OFF_DELAY_SECONDS, POWER_ON_DELAY_SECONDS, Cn9Mode, PowerType, revision_letter
from .watchdog import Watchdog

Port = Union[str, "os.PathLike[str]"]

PROBE_AFTER_SECONDS = 0.5
"""How long the line may stay silent while a stream waits before the Board asks a cheap
reading (GetMCUVersion) to learn that the line is still there."""

RECONNECT_FIRST_SECONDS = 0.1
RECONNECT_MOST_SECONDS = 5.0
"""The back-off of ``reconnect=True``: the first retry's wait, doubled each time up to this."""

_open_lock = threading.Lock()
_open_board: Optional["Board"] = None


class Board(Section):
    """The in-vehicle computer's board, reached through libMorvane.so.1.

    ``with Board() as board:`` connects (Connect: MORVANE_SOCKET, MORVANE_PORT, the daemon's
    socket, then the board's own ports) and disconnects at the end; ``Board(port=...)``
    connects to that device or daemon socket only (ConnectPort; a ``str`` or a ``Path``).

    The library holds one connection per process, so only one Board can be open at a
    time: opening a second raises BoardInUseError. An open Board may be used from any
    number of threads; the library serves their calls one at a time.

    Readings are properties in real units (volts, watts, seconds) and enums for named
    states; settings are methods with keyword arguments, checked before anything is
    sent. Every failure raises a MorvaneError. ``board.poe``, ``board.battery`` and
    ``board.watchdog`` hold those parts' readings and settings; ``board.events()`` the
    board's events; ``board.snapshot()`` everything at once as plain JSON values.

    A lost line (a cable unplugged, the daemon stopped) raises LineLostError from the
    call that meets it and from every event stream, and the Board is no longer
    ``is_open``. With ``reconnect=True`` the Board instead opens the same port again in the
    background, waiting 0.1 s and then twice as long after each failure (at most 5 s);
    calls made meanwhile raise LineLostError, event streams carry on (events the board
    sent while the line was down are lost), and settings the board keeps are as it kept
    them. While a stream is open and no call went through for half a second, the Board
    reads GetMCUVersion to learn of a lost line within a second.

    After ``os.fork()`` the child's Board is closed without touching the parent's line:
    the child opens a Board of its own when it needs one.
    """

    def __init__(self, port: Optional[Port] = None, *, reconnect: bool = False) -> None:
        super().__init__(self)
        self.port: Optional[str] = None if port is None else os.fspath(port)
        self.reconnect = reconnect
        self._poe = Poe(self)
        self._battery = Battery(self)
        self._watchdog = Watchdog(self)
        self._state = "closed"  # "open", "lost" (the line went away) or "closed"
        self._streams: "weakref.WeakSet[EventStream]" = weakref.WeakSet()
        self._lock = threading.Lock()
        self._last_answer = 0.0
        self._stop = threading.Event()
        self._watcher: Optional[threading.Thread] = None

    def __repr__(self) -> str:
        return f"Board(port={self.port!r})"

    @property
    def poe(self) -> Poe:
        """The PoE controller and its ports."""
        return self._poe

    @property
    def battery(self) -> Battery:
        """The external battery module."""
        return self._battery

    @property
    def watchdog(self) -> Watchdog:
        """The board's hardware watchdog."""
        return self._watchdog

    @property
    def is_open(self) -> bool:
        """True while this Board holds the process's connection and its line is there."""
        return self._state == "open"

    def open(self) -> "Board":
        """Connects; raises NotConnectedError (with ``errno``) when that fails, or
        BoardInUseError when another Board of this process is open. A Board whose line
        was lost may be opened again."""
        global _open_board
        with _open_lock:
            if _open_board is not None and _open_board is not self:
                raise BoardInUseError(detail=f"{_open_board!r} is open; the library has one connection per process")
            self._connect()
            _open_board = self
        self._stop.clear()
        if self._watcher is None:
            self._watcher = threading.Thread(target=self._watch, name="morvane-line-watch", daemon=True)
            self._watcher.start()
        return self

    def _connect(self) -> None:
        code, errno = _native.connect(self.port)
        if code != RC_SUCCESS:
            raise error_for(code, "Connect" if self.port is None else "ConnectPort", errno or None)
        self._last_answer = time.monotonic()
        self._state = "open"

    def close(self) -> None:
        """Disconnects and ends this Board's event streams. Harmless when not open."""
        global _open_board
        self._stop.set()
        watcher, self._watcher = self._watcher, None
        if watcher is not None and watcher is not threading.current_thread():
            watcher.join()
        with self._lock:
            streams, self._streams = list(self._streams), weakref.WeakSet()
        for stream in streams:
            stream.close()
        with _open_lock:
            if _open_board is self:
                _native.disconnect()
                _open_board = None
            self._state = "closed"

    def __enter__(self) -> "Board":
        return self.open()

    def __exit__(self, *exc_info: object) -> None:
        self.close()

    def _after_fork_in_child(self) -> None:
        self._state = "closed"
        self._watcher = None
        self._lock = threading.Lock()
        self._streams = weakref.WeakSet()

    # ---- the calls every section makes ----------------------------------------------

    def _call(self, export: str, inputs: Tuple[int, ...]) -> Tuple[int, ...]:
        """An export's outputs; raises its MorvaneError unless it succeeded."""
        if self._state != "open":
            if self._state == "lost":
                raise LineLostError(RC_WRITE_FAILED, export, None, "the line to the board was lost"
                                    + ("; reconnecting" if self.reconnect else "; open the Board again"))
            raise NotConnectedError(RC_NOT_CONNECTED, export, None, f"{self!r} is not open")
        code, values = _native.call(export, inputs)
        if code == RC_SUCCESS:
            self._last_answer = time.monotonic()
            return values
        if code == RC_WRITE_FAILED:
            self._line_lost(export)
        raise error_for(code, export)

    def _checked(self, export: str, code: int) -> None:
        """For the exports with buffers: raises unless ``code`` is success."""
        if code == RC_SUCCESS:
            self._last_answer = time.monotonic()
            return
        if code == RC_WRITE_FAILED:
            self._line_lost(export)
        raise error_for(code, export)

    def _require_open(self, export: str) -> None:
        if self._state != "open":
            self._call(export, ())  # raises as any call would

    def _line_lost(self, export: str) -> None:
        with self._lock:
            if self._state != "open":
                return
            self._state = "lost"
            streams = list(self._streams)
        if not self.reconnect:
            for stream in streams:
                stream.fail(LineLostError(RC_WRITE_FAILED, export, None, "the line to the board was lost"))

    def _watch(self) -> None:
        """The Board's own thread: notices a lost line while streams wait, and reconnects."""
        backoff = RECONNECT_FIRST_SECONDS
        while not self._stop.wait(0.1 if self._state != "lost" else backoff):
            if self._state == "lost":
                if not self.reconnect:
                    continue
                try:
                    with _open_lock:
                        if self._stop.is_set():
                            return
                        self._connect()
                    backoff = RECONNECT_FIRST_SECONDS
                except MorvaneError:  # not yet (no daemon, no device, no thread): later
                    backoff = min(backoff * 2, RECONNECT_MOST_SECONDS)
            elif self._streams and time.monotonic() - self._last_answer >= PROBE_AFTER_SECONDS:
                try:
                    self._call("GetMCUVersion", ())
                except Exception:  # a lost line is handled in _call; anything else: the next probe
                    pass

    # ---- events -----------------------------------------------------------------------

    def events(self, timeout: Optional[float] = None, bound: int = DEFAULT_QUEUE_BOUND) -> EventStream:
        """The board's events from now on: ``for event in board.events():`` or ``async for``,
        best in a ``with`` (or ``async with``) block. Iteration runs until the stream or the
        Board is closed, raises LineLostError when the line is lost (not with
        ``reconnect=True``), and, when ``timeout`` is given, ends after that many seconds
        without an event. At most ``bound`` events wait to be read; beyond that the oldest
        are dropped and counted in the stream's ``dropped``."""
        self._require_open("events")
        stream = EventStream(timeout, bound)
        with self._lock:
            self._streams.add(stream)
        return stream

    def snapshot(self) -> Dict[str, object]:
        """Every reading at once as plain JSON values (``json.dumps`` takes it as it is),
        under the keys of ``morvane --json status``; a reading that fails is ``None``."""
        from .snapshot import snapshot

        return snapshot(self)

    # ---- readings ---------------------------------------------------------------------

    @property
    def mcu_version(self) -> int:
        """MCU firmware release number (GetMCUVersion)."""
        return self._query("GetMCUVersion")[0]

    @property
    def hardware_revision(self) -> str:
        """PCB revision letter, 'A' being 0 (GetHWVersion)."""
        return revision_letter(self._query("GetHWVersion")[0])

    @property
    def dtp_version(self) -> int:
        """MCU DTP version number (GetDTPVersion)."""
        return self._query("GetDTPVersion")[0]

    @property
    def bootloader_version(self) -> int:
        """MCU boot loader version number (GetBLVersion)."""
        return self._query("GetBLVersion")[0]

    @property
    def ignition(self) -> bool:
        """True when the ignition is on (GetIgnitionStatus)."""
        return self._query("GetIgnitionStatus")[0] != 0

    @property
    def input_voltage(self) -> float:
        """Input supply voltage in volts (GetSupplyVoltage)."""
        return self._query("GetSupplyVoltage")[0] / 1000

    @property
    def power_type(self) -> PowerType:
        """Power-input type (GetPowerType)."""
        return PowerType(self._query("GetPowerType")[0])

    @property
    def input_frequency(self) -> int:
        """Input frequency in hertz (GetInputFrequency)."""
        return self._query("GetInputFrequency")[0]

    @property
    def protection_level(self) -> int:
        """Low-battery protection level 0-3, its voltages in morvane.PROTECTION_LEVELS
        (GetStartupShutdownOption)."""
        return self._query("GetStartupShutdownOption")[0]

    @property
    def power_delays(self) -> PowerDelays:
        """Delayed power-off and power-on (GetDelayTimeOption)."""
        off, on, off_switch, on_switch = self._query("GetDelayTimeOption")
        return PowerDelays(table_value(POWER_OFF_DELAY_SECONDS, off), table_value(POWER_ON_DELAY_SECONDS, on),
                           off_switch != 0, on_switch != 0)

    @property
    def alarm_time(self) -> TimeOfDay:
        """RTC wake-up alarm time (GetAlarmTimer)."""
        hour, minute, second = self._query("GetAlarmTimer")
        return TimeOfDay(hour, minute, second)

    @property
    def wwan(self) -> WwanSwitches:
        """WWAN switches (GetWWANStatus)."""
        wwan1, wakeup, wwan2 = self._query("GetWWANStatus")
        return WwanSwitches(wwan1 != 0, wakeup != 0, wwan2 != 0)

    @property
    def wifi(self) -> WifiSwitches:
        """WiFi switches (GetWiFiStatus)."""
        wifi1, wifi2, flag3, flag4 = self._query("GetWiFiStatus")
        return WifiSwitches(wifi1 != 0, wifi2 != 0, flag3 != 0, flag4 != 0)

    @property
    def bluetooth(self) -> bool:
        """True when Bluetooth is on (GetBTStatus)."""
        return self._query("GetBTStatus")[0] != 0

    @property
    def gps(self) -> bool:
        """True when GPS is on (GetGPSStatus)."""
        return self._query("GetGPSStatus")[0] != 0

    @property
    def usb(self) -> UsbSwitches:
        """USB switches (GetUSBStatus)."""
        flag1, flag2, flag3 = self._query("GetUSBStatus")
        return UsbSwitches(flag1 != 0, flag2 != 0, flag3 != 0)

    @property
    def rtc_wakeup(self) -> bool:
        """True when the RTC alarm wakes the computer (GetRTCStatus)."""
        return self._query("GetRTCStatus")[0] != 0

    @property
    def digital_outputs(self) -> Tuple[bool, bool, bool, bool]:
        """Digital outputs 1-4: True is high (GetMDOStatus)."""
        a, b, c, d = self._query("GetMDOStatus")
        return a != 0, b != 0, c != 0, d != 0

    @property
    def digital_inputs(self) -> Tuple[bool, bool, bool, bool]:
        """Digital inputs 1-4: True is high (GetMDIStatus)."""
        a, b, c, d = self._query("GetMDIStatus")
        return a != 0, b != 0, c != 0, d != 0

    @property
    def leds(self) -> Tuple[bool, bool, bool, bool]:
        """Programmable LEDs 1-4: True is on (GetProgramLEDStatus)."""
        a, b, c, d = self._query("GetProgramLEDStatus")
        return a != 0, b != 0, c != 0, d != 0

    @property
    def wake_on_lan(self) -> bool:
        """True when wake-on-LAN is enabled (GetWakeOnLanStatus)."""
        return self._query("GetWakeOnLanStatus")[0] != 0

    @property
    def external_12v(self) -> bool:
        """True when the external 12 V output is on (GetExternal12VStatus)."""
        return self._query("GetExternal12VStatus")[0] != 0

    @property
    def cn9_mode(self) -> Cn9Mode:
        """Mode of the mini-PCIe slot CN9 (GetPCIE_SATA_Mode)."""
        return Cn9Mode(self._query("GetPCIE_SATA_Mode")[0])

    def sim_selection(self, module: int) -> int:
        """The SIM selection (0 or 1) of WWAN module 0 or 1 (GetSIMCardStatus)."""
        return self._query("GetSIMCardStatus", module)[0]

    def read_gsensor(self, first_register: int, count: int) -> bytes:
        """``count`` (1-127) G-sensor registers from ``first_register`` (0-57) (GetGsensorData)."""
        first = span("GetGsensorData", "first_register", 0, 57, first_register)
        size = span("GetGsensorData", "count", 1, 127, count)
        buffer = (ctypes.c_uint8 * size)()
        self._require_open("GetGsensorData")
        self._checked("GetGsensorData", _native.export("GetGsensorData")(first, buffer, size))
        return bytes(buffer)

    def daemon_counters(self) -> Dict[Tuple[str, str], int]:
        """morvaned's counters, keyed by name and label ("outcome=answered" or "")
        (GetDaemonCounters; MorvaneError with RC_FAILED when connected to the port itself)."""
        buffer = ctypes.create_string_buffer(4096)
        self._require_open("GetDaemonCounters")
        self._checked("GetDaemonCounters", _native.export("GetDaemonCounters")(buffer, len(buffer)))
        counters = {}
        for line in buffer.value.decode().splitlines():
            name, label, value = line.split("\t")
            counters[(name, label)] = int(value)
        return counters

    # ---- settings ---------------------------------------------------------------------

    def set_clock(self, *, hour: int, minute: int, second: int) -> None:
        """Sets the time of day of the MCU's clock: hour 0-23, minute and second 0-59 (SetRTCTimer)."""
        e = "SetRTCTimer"
        self._control(e, span(e, "hour", 0, 23, hour), span(e, "minute", 0, 59, minute),
                      span(e, "second", 0, 59, second))

    def set_alarm_time(self, *, hour: int, minute: int, second: int) -> None:
        """Sets the RTC wake-up alarm time: hour 0-23, minute and second 0-59 (SetAlarmTimer)."""
        e = "SetAlarmTimer"
        self._control(e, span(e, "hour", 0, 23, hour), span(e, "minute", 0, 59, minute),
                      span(e, "second", 0, 59, second))

    def set_power_delays(self, *, off_seconds: int, off_enabled: bool, on_seconds: int, on_enabled: bool) -> None:
        """Sets delayed power-off and power-on; the seconds are one of
        morvane.POWER_OFF_DELAY_SECONDS and POWER_ON_DELAY_SECONDS (SetDelayTimeOption)."""
        e = "SetDelayTimeOption"
        self._control(e, choice(e, "off_seconds", POWER_OFF_DELAY_SECONDS, off_seconds),
                      switch(e, "off_enabled", off_enabled),
                      choice(e, "on_seconds", POWER_ON_DELAY_SECONDS, on_seconds), switch(e, "on_enabled", on_enabled))

    def set_protection_level(self, *, level: int) -> None:
        """Sets the low-battery protection level, 0-3 (SetStartupShutdownOption)."""
        self._control("SetStartupShutdownOption", span("SetStartupShutdownOption", "level", 0, 3, level))

    def set_wwan(self, *, wwan1: bool, wwan1_wakeup: bool, wwan2: bool) -> None:
        """Switches the WWAN modules (SetWWANControl)."""
        e = "SetWWANControl"
        self._control(e, switch(e, "wwan1", wwan1), switch(e, "wwan1_wakeup", wwan1_wakeup), switch(e, "wwan2", wwan2))

    def set_wifi(self, *, wifi1: bool, wifi2: bool, flag3: bool, flag4: bool) -> None:
        """Switches the WiFi modules (SetWiFiControl)."""
        e = "SetWiFiControl"
        self._control(e, switch(e, "wifi1", wifi1), switch(e, "wifi2", wifi2), switch(e, "flag3", flag3),
                      switch(e, "flag4", flag4))

    def set_bluetooth(self, *, on: bool) -> None:
        """Switches Bluetooth (SetBTControl)."""
        self._control("SetBTControl", switch("SetBTControl", "on", on))

    def set_gps(self, *, on: bool) -> None:
        """Switches GPS (SetGPSControl)."""
        self._control("SetGPSControl", switch("SetGPSControl", "on", on))

    def set_usb(self, *, flag1: bool, flag2: bool, flag3: bool) -> None:
        """Switches USB (SetUSBControl)."""
        e = "SetUSBControl"
        self._control(e, switch(e, "flag1", flag1), switch(e, "flag2", flag2), switch(e, "flag3", flag3))

    def set_rtc_wakeup(self, *, enabled: bool) -> None:
        """Lets the RTC alarm wake the computer (SetRTCControl)."""
        self._control("SetRTCControl", switch("SetRTCControl", "enabled", enabled))

    def set_digital_outputs(self, *, out1: bool, out2: bool, out3: bool, out4: bool) -> None:
        """Sets digital outputs 1-4: True is high (SetMDOControl)."""
        e = "SetMDOControl"
        self._control(e, switch(e, "out1", out1), switch(e, "out2", out2), switch(e, "out3", out3),
                      switch(e, "out4", out4))

    def set_leds(self, *, led1: bool, led2: bool, led3: bool, led4: bool) -> None:
        """Switches programmable LEDs 1-4 (SetProgramLEDControl)."""
        e = "SetProgramLEDControl"
        self._control(e, switch(e, "led1", led1), switch(e, "led2", led2), switch(e, "led3", led3),
                      switch(e, "led4", led4))

    def set_wake_on_lan(self, *, enabled: bool) -> None:
        """Enables wake-on-LAN (SetWakeOnLanControl)."""
        self._control("SetWakeOnLanControl", switch("SetWakeOnLanControl", "enabled", enabled))

    def set_external_12v(self, *, enabled: bool) -> None:
        """Switches the external 12 V output (SetExternal12VControl)."""
        self._control("SetExternal12VControl", switch("SetExternal12VControl", "enabled", enabled))

    def set_cn9_mode(self, *, mode: Cn9Mode) -> None:
        """Sets CN9's mode, a Cn9Mode (SetPCIE_SATA_Mode)."""
        self._control("SetPCIE_SATA_Mode", span("SetPCIE_SATA_Mode", "mode", 0, 1, mode))

    def select_sim(self, *, module: int, selection: int) -> None:
        """Routes SIM selection 0 or 1 to WWAN module 0 or 1 (SetSIMCardSelect)."""
        e = "SetSIMCardSelect"
        self._control(e, span(e, "module", 0, 1, module), span(e, "selection", 0, 1, selection))

    def write_gsensor(self, first_register: int, data: bytes) -> None:
        """Writes 1 to 64 bytes to G-sensor registers from ``first_register`` (1-57) (SetGsensorData)."""
        first = span("SetGsensorData", "first_register", 1, 57, first_register)
        if not 1 <= len(data) <= 64:
            raise bad_argument("SetGsensorData", f"data must be 1 to 64 bytes, not {len(data)}")
        buffer = (ctypes.c_uint8 * len(data)).from_buffer_copy(bytes(data))
        self._require_open("SetGsensorData")
        self._checked("SetGsensorData", _native.export("SetGsensorData")(first, buffer, len(data)))

    def load_defaults(self) -> None:
        """The MCU returns to its default settings (SetLoadDefault)."""
        self._control("SetLoadDefault")

    def save_settings(self) -> None:
        """The MCU stores its current settings in its flash (SetFlashUpdate)."""
        self._control("SetFlashUpdate")


@atexit.register
def _close_at_exit() -> None:
    """Closes the open Board before the interpreter goes, so that no event reaches it after."""
    board = _open_board
    if board is not None:
        board.close()


def _after_fork_in_child() -> None:
    """The child holds no connection: its copy of the open Board is closed here without
    Disconnect, which would act on the line the parent still uses."""
    global _open_lock, _open_board
    _open_lock = threading.Lock()
    board, _open_board = _open_board, None
    if board is not None:
        board._after_fork_in_child()


os.register_at_fork(after_in_child=_after_fork_in_child)


def library_dropped_events() -> Tuple[int, int, int]:
    """How many key presses, system alarms and battery events the library dropped since it
    was loaded, because 1024 of their kind waited for the binding's callback
    (GetDroppedEvents; no connection needed). A stream's own ``dropped`` counts apart."""
    counts = [ctypes.c_uint32() for _ in range(3)]
    _native.export("GetDroppedEvents")(*(ctypes.byref(count) for count in counts))
    return counts[0].value, counts[1].value, counts[2].value


def bios_version() -> Optional[str]:
    """The computer's BIOS version, or None when it cannot be read (Get_BIOS_Version: the
    SMBIOS table, or /sys/class/dmi/id/bios_version; no connection needed)."""
    buffer = ctypes.create_string_buffer(1000)
    if not _native.export("Get_BIOS_Version")(buffer, len(buffer)):
        return None
    return buffer.value.decode(errors="replace")


def library_version() -> Tuple[int, int]:
    """The library's version, major and minor (Get_DLL_Version; no connection needed)."""
    major, minor = ctypes.c_int32(), ctypes.c_int32()
    _native.export("Get_DLL_Version")(ctypes.byref(major), ctypes.byref(minor))
    return major.value, minor.value

