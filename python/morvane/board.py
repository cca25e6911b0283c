"""The board: one connection per process, its readings and its settings."""

from __future__ import annotations

import atexit
import ctypes
import threading
from typing import Dict, Optional, Tuple, Union

from . import _native
from .battery import Battery
from .errors import RC_NOT_CONNECTED, RC_SUCCESS, BoardInUseError, bad_argument, check, error_for
from .events import DEFAULT_QUEUE_BOUND, EventStream
from .members import Choice, Reading, Section, Setting, Span, Switch, board_value, install
from .poe import Poe
from .values import PowerDelays, TimeOfDay, UsbSwitches, WifiSwitches, WwanSwitches
from .vocabulary import (
    POWER_OFF_DELAY_SECONDS,
    POWER_ON_DELAY_SECONDS,
    Cn9Mode,
    PowerType,
    coded,
    revision_letter,
)
from .watchdog import Watchdog


def _switches(*values: int) -> Tuple[bool, ...]:
    return tuple(value != 0 for value in values)


def _delays(off: int, on: int, off_switch: int, on_switch: int) -> PowerDelays:
    def seconds(table: Tuple[int, ...], code: int) -> int:
        return table[code] if 0 <= code < len(table) else code

    return PowerDelays(seconds(POWER_OFF_DELAY_SECONDS, off), seconds(POWER_ON_DELAY_SECONDS, on),
                       off_switch != 0, on_switch != 0)


_open_lock = threading.Lock()
_open_board: Optional["Board"] = None


class Board(Section):
    """The in-vehicle computer's board, reached through libMorvane.so.1.

    ``with Board() as board:`` connects (Connect: MORVANE_SOCKET, MORVANE_PORT, the daemon's
    socket, then the board's own ports) and disconnects at the end; ``Board(port=...)``
    connects to that device or daemon socket only (ConnectPort).

    The library holds one connection per process, so only one Board can be open at a
    time: opening a second raises BoardInUseError. An open Board may be used from any
    number of threads; the library serves their calls one at a time.

    Readings are properties in real units (volts, watts, seconds) and enums for named
    states; settings are methods with keyword arguments, checked before anything is
    sent. Every failure raises a MorvaneError. ``board.poe``, ``board.battery`` and
    ``board.watchdog`` hold those parts' readings and settings; ``board.events()`` the
    board's events.
    """

    mcu_version: int
    hardware_revision: str
    dtp_version: int
    bootloader_version: int
    ignition: bool
    input_voltage: float
    power_type: Union[PowerType, int]
    input_frequency: int
    protection_level: int
    power_delays: PowerDelays
    alarm_time: TimeOfDay
    wwan: WwanSwitches
    wifi: WifiSwitches
    bluetooth: bool
    gps: bool
    usb: UsbSwitches
    rtc_wakeup: bool
    digital_outputs: Tuple[bool, bool, bool, bool]
    digital_inputs: Tuple[bool, bool, bool, bool]
    leds: Tuple[bool, bool, bool, bool]
    wake_on_lan: bool
    external_12v: bool
    cn9_mode: Union[Cn9Mode, int]

    def __init__(self, port: Optional[str] = None) -> None:
        super().__init__(self)
        self.port = port
        self.poe = Poe(self)
        self.battery = Battery(self)
        self.watchdog = Watchdog(self)
        self._streams: "set[EventStream]" = set()
        self._lock = threading.Lock()
        self._open = False

    def __repr__(self) -> str:
        return f"Board(port={self.port!r})"

    @property
    def is_open(self) -> bool:
        """True while this Board holds the process's connection."""
        return self._open

    def open(self) -> "Board":
        """Connects; raises NotConnectedError (with ``errno``) when that fails, or
        BoardInUseError when another Board of this process is open."""
        global _open_board
        with _open_lock:
            if _open_board is not None:
                raise BoardInUseError(RC_NOT_CONNECTED, "Connect", None,
                                      f"{_open_board!r} is open; the library has one connection per process")
            code, errno = _native.connect(self.port)
            if code != RC_SUCCESS:
                raise error_for(code, "Connect" if self.port is None else "ConnectPort", errno or None)
            _open_board = self
            self._open = True
        return self

    def close(self) -> None:
        """Disconnects and ends this Board's event streams. Harmless when not open."""
        global _open_board
        with self._lock:
            streams, self._streams = self._streams, set()
        for stream in streams:
            stream.close()
        with _open_lock:
            if _open_board is self:
                _native.disconnect()
                _open_board = None
            self._open = False

    def __enter__(self) -> "Board":
        return self.open()

    def __exit__(self, *exc_info: object) -> None:
        self.close()

    def events(self, timeout: Optional[float] = 30, bound: int = DEFAULT_QUEUE_BOUND) -> EventStream:
        """The board's events from now on: ``for event in board.events(timeout=30):`` or
        ``async for``. Iteration ends after ``timeout`` seconds without an event (``None``:
        never) or when the Board closes. At most ``bound`` events wait to be read; beyond
        that the oldest are dropped and counted in the stream's ``dropped``."""
        self._require_open("events")
        stream = EventStream(timeout, bound)
        with self._lock:
            self._streams.add(stream)
        return stream

    def sim_selection(self, module: int) -> int:
        """The SIM selection (0 or 1) of WWAN module 0 or 1 (GetSIMCardStatus)."""
        return self._query("GetSIMCardStatus", 1, (module,))[0]

    def read_gsensor(self, first_register: int, count: int) -> bytes:
        """``count`` (1-127) G-sensor registers from ``first_register`` (0-57) (GetGsensorData)."""
        first = board_value("GetGsensorData", Span("first_register", 0, 57), first_register)
        size = board_value("GetGsensorData", Span("count", 1, 127), count)
        buffer = (ctypes.c_uint8 * size)()
        self._require_open("GetGsensorData")
        check(_native.library().GetGsensorData(first, buffer, size), "GetGsensorData")
        return bytes(buffer)

    def write_gsensor(self, first_register: int, data: bytes) -> None:
        """Writes 1 to 64 bytes to G-sensor registers from ``first_register`` (1-57) (SetGsensorData)."""
        first = board_value("SetGsensorData", Span("first_register", 1, 57), first_register)
        if not 1 <= len(data) <= 64:
            raise bad_argument("SetGsensorData", f"data must be 1 to 64 bytes, not {len(data)}")
        buffer = (ctypes.c_uint8 * len(data)).from_buffer_copy(bytes(data))
        self._require_open("SetGsensorData")
        check(_native.library().SetGsensorData(first, buffer, len(data)), "SetGsensorData")

    def load_defaults(self) -> None:
        """The MCU returns to its default settings (SetLoadDefault)."""
        self._control("SetLoadDefault")

    def save_settings(self) -> None:
        """The MCU stores its current settings in its flash (SetFlashUpdate)."""
        self._control("SetFlashUpdate")

    def daemon_counters(self) -> Dict[Tuple[str, str], int]:
        """morvaned's counters, keyed by name and label ("outcome=answered" or "")
        (GetDaemonCounters; MorvaneError with RC_FAILED when connected to the port itself)."""
        buffer = ctypes.create_string_buffer(4096)
        self._require_open("GetDaemonCounters")
        check(_native.library().GetDaemonCounters(buffer, len(buffer)), "GetDaemonCounters")
        counters = {}
        for line in buffer.value.decode().splitlines():
            name, label, value = line.split("\t")
            counters[(name, label)] = int(value)
        return counters


@atexit.register
def _close_at_exit() -> None:
    """Closes the open Board before the interpreter goes, so that no event reaches it after."""
    board = _open_board
    if board is not None:
        board.close()


def library_version() -> Tuple[int, int]:
    """The library's version, major and minor (Get_DLL_Version; no connection needed)."""
    major, minor = ctypes.c_int32(), ctypes.c_int32()
    _native.library().Get_DLL_Version(ctypes.byref(major), ctypes.byref(minor))
    return major.value, minor.value


install(
    Board,
    readings=[
        Reading("mcu_version", "GetMCUVersion", 1, int, "MCU firmware release number"),
        Reading("hardware_revision", "GetHWVersion", 1, revision_letter, "PCB revision letter ('A' is 0)"),
        Reading("dtp_version", "GetDTPVersion", 1, int, "MCU DTP version number"),
        Reading("bootloader_version", "GetBLVersion", 1, int, "MCU boot loader version number"),
        Reading("ignition", "GetIgnitionStatus", 1, bool, "True when the ignition is on"),
        Reading("input_voltage", "GetSupplyVoltage", 1, lambda mv: mv / 1000, "Input supply voltage in volts"),
        Reading("power_type", "GetPowerType", 1, lambda c: coded(PowerType, c), "Power-input type"),
        Reading("input_frequency", "GetInputFrequency", 1, int, "Input frequency in hertz"),
        Reading("protection_level", "GetStartupShutdownOption", 1, int,
                "Low-battery protection level 0-3 (its voltages: morvane.PROTECTION_LEVELS)"),
        Reading("power_delays", "GetDelayTimeOption", 4, _delays, "Delayed power-off and power-on"),
        Reading("alarm_time", "GetAlarmTimer", 3, TimeOfDay, "RTC wake-up alarm time"),
        Reading("wwan", "GetWWANStatus", 3, lambda *v: WwanSwitches(*_switches(*v)), "WWAN switches"),
        Reading("wifi", "GetWiFiStatus", 4, lambda *v: WifiSwitches(*_switches(*v)), "WiFi switches"),
        Reading("bluetooth", "GetBTStatus", 1, bool, "True when Bluetooth is on"),
        Reading("gps", "GetGPSStatus", 1, bool, "True when GPS is on"),
        Reading("usb", "GetUSBStatus", 3, lambda *v: UsbSwitches(*_switches(*v)), "USB switches"),
        Reading("rtc_wakeup", "GetRTCStatus", 1, bool, "True when the RTC alarm wakes the computer"),
        Reading("digital_outputs", "GetMDOStatus", 4, _switches, "Digital outputs 1-4: True is high"),
        Reading("digital_inputs", "GetMDIStatus", 4, _switches, "Digital inputs 1-4: True is high"),
        Reading("leds", "GetProgramLEDStatus", 4, _switches, "Programmable LEDs 1-4: True is on"),
        Reading("wake_on_lan", "GetWakeOnLanStatus", 1, bool, "True when wake-on-LAN is enabled"),
        Reading("external_12v", "GetExternal12VStatus", 1, bool, "True when the external 12 V output is on"),
        Reading("cn9_mode", "GetPCIE_SATA_Mode", 1, lambda c: coded(Cn9Mode, c), "Mode of the mini-PCIe slot CN9"),
    ],
    settings=[
        Setting("set_clock", "SetRTCTimer", (Span("hour", 0, 23), Span("minute", 0, 59), Span("second", 0, 59)),
                "Sets the time of day of the MCU's clock."),
        Setting("set_alarm_time", "SetAlarmTimer",
                (Span("hour", 0, 23), Span("minute", 0, 59), Span("second", 0, 59)),
                "Sets the RTC wake-up alarm time."),
        Setting("set_power_delays", "SetDelayTimeOption",
                (Choice("off_seconds", POWER_OFF_DELAY_SECONDS), Switch("off_enabled"),
                 Choice("on_seconds", POWER_ON_DELAY_SECONDS), Switch("on_enabled")),
                "Sets delayed power-off and power-on."),
        Setting("set_protection_level", "SetStartupShutdownOption", (Span("level", 0, 3),),
                "Sets the low-battery protection level."),
        Setting("set_wwan", "SetWWANControl", (Switch("wwan1"), Switch("wwan1_wakeup"), Switch("wwan2")),
                "Switches the WWAN modules."),
        Setting("set_wifi", "SetWiFiControl", (Switch("wifi1"), Switch("wifi2"), Switch("flag3"), Switch("flag4")),
                "Switches the WiFi modules."),
        Setting("set_bluetooth", "SetBTControl", (Switch("on"),), "Switches Bluetooth."),
        Setting("set_gps", "SetGPSControl", (Switch("on"),), "Switches GPS."),
        Setting("set_usb", "SetUSBControl", (Switch("flag1"), Switch("flag2"), Switch("flag3")), "Switches USB."),
        Setting("set_rtc_wakeup", "SetRTCControl", (Switch("enabled"),), "Lets the RTC alarm wake the computer."),
        Setting("set_digital_outputs", "SetMDOControl", tuple(Switch(f"out{n}") for n in range(1, 5)),
                "Sets digital outputs 1-4: True is high."),
        Setting("set_leds", "SetProgramLEDControl", tuple(Switch(f"led{n}") for n in range(1, 5)),
                "Switches programmable LEDs 1-4."),
        Setting("set_wake_on_lan", "SetWakeOnLanControl", (Switch("enabled"),), "Enables wake-on-LAN."),
        Setting("set_external_12v", "SetExternal12VControl", (Switch("enabled"),), "Switches the external 12 V output."),
        Setting("set_cn9_mode", "SetPCIE_SATA_Mode", (Span("mode", 0, 1),), "Sets CN9's mode (a Cn9Mode)."),
        Setting("select_sim", "SetSIMCardSelect", (Span("module", 0, 1), Span("selection", 0, 1)),
                "Routes SIM selection 0 or 1 to WWAN module 0 or 1."),
    ],
)
