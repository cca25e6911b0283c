"""The readings and settings of each part of the Board as coroutines, for AsyncBoard.

Written by python/tools/write_async_surface.py from the Board's own classes; do not edit.
"""

from typing import Dict, Optional, Tuple

from .battery import Battery
from .board import Board
from .poe import Poe, PoePort
from .values import PowerDelays, TimeOfDay, UsbSwitches, WifiSwitches, WwanSwitches
from .vocabulary import BatteryState, Cn9Mode, PoeClass, PoeDetection, PowerType
from .watchdog import Watchdog
from .worker import Worker


class AsyncBoardSurface:
    """The coroutines of Board."""

    def __init__(self, worker: Worker, section: Board) -> None:
        self._worker = worker
        self._section = section

    async def mcu_version(self) -> int:
        """MCU firmware release number (GetMCUVersion)."""
        return await self._worker.call(lambda: self._section.mcu_version)

    async def hardware_revision(self) -> str:
        """PCB revision letter, 'A' being 0 (GetHWVersion)."""
        return await self._worker.call(lambda: self._section.hardware_revision)

    async def dtp_version(self) -> int:
        """MCU DTP version number (GetDTPVersion)."""
        return await self._worker.call(lambda: self._section.dtp_version)

    async def bootloader_version(self) -> int:
        """MCU boot loader version number (GetBLVersion)."""
        return await self._worker.call(lambda: self._section.bootloader_version)

    async def ignition(self) -> bool:
        """True when the ignition is on (GetIgnitionStatus)."""
        return await self._worker.call(lambda: self._section.ignition)

    async def input_voltage(self) -> float:
        """Input supply voltage in volts (GetSupplyVoltage)."""
        return await self._worker.call(lambda: self._section.input_voltage)

    async def power_type(self) -> PowerType:
        """Power-input type (GetPowerType)."""
        return await self._worker.call(lambda: self._section.power_type)

    async def input_frequency(self) -> int:
        """Input frequency in hertz (GetInputFrequency)."""
        return await self._worker.call(lambda: self._section.input_frequency)

    async def protection_level(self) -> int:
        """Low-battery protection level 0-3, its voltages in morvane.PROTECTION_LEVELS
        (GetStartupShutdownOption)."""
        return await self._worker.call(lambda: self._section.protection_level)

    async def power_delays(self) -> PowerDelays:
        """Delayed power-off and power-on (GetDelayTimeOption)."""
        return await self._worker.call(lambda: self._section.power_delays)

    async def alarm_time(self) -> TimeOfDay:
        """RTC wake-up alarm time (GetAlarmTimer)."""
        return await self._worker.call(lambda: self._section.alarm_time)

    async def wwan(self) -> WwanSwitches:
        """WWAN switches (GetWWANStatus)."""
        return await self._worker.call(lambda: self._section.wwan)

    async def wifi(self) -> WifiSwitches:
        """WiFi switches (GetWiFiStatus)."""
        return await self._worker.call(lambda: self._section.wifi)

    async def bluetooth(self) -> bool:
        """True when Bluetooth is on (GetBTStatus)."""
        return await self._worker.call(lambda: self._section.bluetooth)

    async def gps(self) -> bool:
        """True when GPS is on (GetGPSStatus)."""
        return await self._worker.call(lambda: self._section.gps)

    async def usb(self) -> UsbSwitches:
        """USB switches (GetUSBStatus)."""
        return await self._worker.call(lambda: self._section.usb)

    async def rtc_wakeup(self) -> bool:
        """True when the RTC alarm wakes the computer (GetRTCStatus)."""
        return await self._worker.call(lambda: self._section.rtc_wakeup)

    async def digital_outputs(self) -> Tuple[bool, bool, bool, bool]:
        """Digital outputs 1-4: True is high (GetMDOStatus)."""
        return await self._worker.call(lambda: self._section.digital_outputs)

    async def digital_inputs(self) -> Tuple[bool, bool, bool, bool]:
        """Digital inputs 1-4: True is high (GetMDIStatus)."""
        return await self._worker.call(lambda: self._section.digital_inputs)

    async def leds(self) -> Tuple[bool, bool, bool, bool]:
        """Programmable LEDs 1-4: True is on (GetProgramLEDStatus)."""
        return await self._worker.call(lambda: self._section.leds)

    async def wake_on_lan(self) -> bool:
        """True when wake-on-LAN is enabled (GetWakeOnLanStatus)."""
        return await self._worker.call(lambda: self._section.wake_on_lan)

    async def external_12v(self) -> bool:
        """True when the external 12 V output is on (GetExternal12VStatus)."""
        return await self._worker.call(lambda: self._section.external_12v)

    async def cn9_mode(self) -> Cn9Mode:
        """Mode of the mini-PCIe slot CN9 (GetPCIE_SATA_Mode)."""
        return await self._worker.call(lambda: self._section.cn9_mode)

    async def sim_selection(self, module: int) -> int:
        """The SIM selection (0 or 1) of WWAN module 0 or 1 (GetSIMCardStatus)."""
        return await self._worker.call(lambda: self._section.sim_selection(module))

    async def read_gsensor(self, first_register: int, count: int) -> bytes:
        """``count`` (1-127) G-sensor registers from ``first_register`` (0-57) (GetGsensorData)."""
        return await self._worker.call(lambda: self._section.read_gsensor(first_register, count))

    async def daemon_counters(self) -> Dict[Tuple[str, str], int]:
        """morvaned's counters, keyed by name and label ("outcome=answered" or "")
        (GetDaemonCounters; MorvaneError with RC_FAILED when connected to the port itself)."""
        return await self._worker.call(lambda: self._section.daemon_counters())

    async def set_clock(self, *, hour: int, minute: int, second: int) -> None:
        """Sets the time of day of the MCU's clock: hour 0-23, minute and second 0-59 (SetRTCTimer)."""
        return await self._worker.call(lambda: self._section.set_clock(hour=hour, minute=minute, second=second))

    async def set_alarm_time(self, *, hour: int, minute: int, second: int) -> None:
        """Sets the RTC wake-up alarm time: hour 0-23, minute and second 0-59 (SetAlarmTimer)."""
        return await self._worker.call(lambda: self._section.set_alarm_time(hour=hour, minute=minute, second=second))

    async def set_power_delays(self, *, off_seconds: int, off_enabled: bool, on_seconds: int, on_enabled: bool) -> None:
        """Sets delayed power-off and power-on; the seconds are one of
        morvane.POWER_OFF_DELAY_SECONDS and POWER_ON_DELAY_SECONDS (SetDelayTimeOption)."""
        return await self._worker.call(
            lambda: self._section.set_power_delays(off_seconds=off_seconds, off_enabled=off_enabled, on_seconds=on_seconds, on_enabled=on_enabled))

    async def set_protection_level(self, *, level: int) -> None:
        """Sets the low-battery protection level, 0-3 (SetStartupShutdownOption)."""
        return await self._worker.call(lambda: self._section.set_protection_level(level=level))

    async def set_wwan(self, *, wwan1: bool, wwan1_wakeup: bool, wwan2: bool) -> None:
        """Switches the WWAN modules (SetWWANControl)."""
        return await self._worker.call(
            lambda: self._section.set_wwan(wwan1=wwan1, wwan1_wakeup=wwan1_wakeup, wwan2=wwan2))

    async def set_wifi(self, *, wifi1: bool, wifi2: bool, flag3: bool, flag4: bool) -> None:
        """Switches the WiFi modules (SetWiFiControl)."""
        return await self._worker.call(
            lambda: self._section.set_wifi(wifi1=wifi1, wifi2=wifi2, flag3=flag3, flag4=flag4))

    async def set_bluetooth(self, *, on: bool) -> None:
        """Switches Bluetooth (SetBTControl)."""
        return await self._worker.call(lambda: self._section.set_bluetooth(on=on))

    async def set_gps(self, *, on: bool) -> None:
        """Switches GPS (SetGPSControl)."""
        return await self._worker.call(lambda: self._section.set_gps(on=on))

    async def set_usb(self, *, flag1: bool, flag2: bool, flag3: bool) -> None:
        """Switches USB (SetUSBControl)."""
        return await self._worker.call(lambda: self._section.set_usb(flag1=flag1, flag2=flag2, flag3=flag3))

    async def set_rtc_wakeup(self, *, enabled: bool) -> None:
        """Lets the RTC alarm wake the computer (SetRTCControl)."""
        return await self._worker.call(lambda: self._section.set_rtc_wakeup(enabled=enabled))

    async def set_digital_outputs(self, *, out1: bool, out2: bool, out3: bool, out4: bool) -> None:
        """Sets digital outputs 1-4: True is high (SetMDOControl)."""
        return await self._worker.call(
            lambda: self._section.set_digital_outputs(out1=out1, out2=out2, out3=out3, out4=out4))

    async def set_leds(self, *, led1: bool, led2: bool, led3: bool, led4: bool) -> None:
        """Switches programmable LEDs 1-4 (SetProgramLEDControl)."""
        return await self._worker.call(lambda: self._section.set_leds(led1=led1, led2=led2, led3=led3, led4=led4))

    async def set_wake_on_lan(self, *, enabled: bool) -> None:
        """Enables wake-on-LAN (SetWakeOnLanControl)."""
        return await self._worker.call(lambda: self._section.set_wake_on_lan(enabled=enabled))

    async def set_external_12v(self, *, enabled: bool) -> None:
        """Switches the external 12 V output (SetExternal12VControl)."""
        return await self._worker.call(lambda: self._section.set_external_12v(enabled=enabled))

    async def set_cn9_mode(self, *, mode: Cn9Mode) -> None:
        """Sets CN9's mode, a Cn9Mode (SetPCIE_SATA_Mode)."""
        return await self._worker.call(lambda: self._section.set_cn9_mode(mode=mode))

    async def select_sim(self, *, module: int, selection: int) -> None:
        """Routes SIM selection 0 or 1 to WWAN module 0 or 1 (SetSIMCardSelect)."""
        return await self._worker.call(lambda: self._section.select_sim(module=module, selection=selection))

    async def write_gsensor(self, first_register: int, data: bytes) -> None:
        """Writes 1 to 64 bytes to G-sensor registers from ``first_register`` (1-57) (SetGsensorData)."""
        return await self._worker.call(lambda: self._section.write_gsensor(first_register, data))

    async def load_defaults(self) -> None:
        """The MCU returns to its default settings (SetLoadDefault)."""
        return await self._worker.call(lambda: self._section.load_defaults())

    async def save_settings(self) -> None:
        """The MCU stores its current settings in its flash (SetFlashUpdate)."""
        return await self._worker.call(lambda: self._section.save_settings())


class AsyncPoeSurface:
    """The coroutines of Poe."""

    def __init__(self, worker: Worker, section: Poe) -> None:
        self._worker = worker
        self._section = section

    async def firmware_version(self) -> Tuple[int, int]:
        """The controller's two version bytes (GetPSEFWVersion)."""
        return await self._worker.call(lambda: self._section.firmware_version)

    async def temperatures(self) -> Tuple[int, int]:
        """The controller's two temperatures in °C (GetPSETemperature)."""
        return await self._worker.call(lambda: self._section.temperatures)

    async def total_power(self) -> float:
        """Output power of all ports together, in watts (GetTotalConsumption)."""
        return await self._worker.call(lambda: self._section.total_power)


class AsyncPoePortSurface:
    """The coroutines of PoePort."""

    def __init__(self, worker: Worker, section: PoePort) -> None:
        self._worker = worker
        self._section = section

    async def power(self) -> float:
        """The port's output power in watts (GetPortPowerConsumption)."""
        return await self._worker.call(lambda: self._section.power)

    async def powered(self) -> bool:
        """True when the port supplies power (GetPOEStatus)."""
        return await self._worker.call(lambda: self._section.powered)

    async def detection(self) -> PoeDetection:
        """What the port detected on its line (GetAllPortLinkStatus, bits 0-2)."""
        return await self._worker.call(lambda: self._section.detection)

    async def power_class(self) -> PoeClass:
        """The power class of the port's device (GetAllPortLinkStatus, bits 4-6)."""
        return await self._worker.call(lambda: self._section.power_class)


class AsyncBatterySurface:
    """The coroutines of Battery."""

    def __init__(self, worker: Worker, section: Battery) -> None:
        self._worker = worker
        self._section = section

    async def state(self) -> BatteryState:
        """Charging state (ExBat_GetBackupBatteryStatus)."""
        return await self._worker.call(lambda: self._section.state)

    async def voltage(self) -> float:
        """Battery voltage in volts (ExBat_GetSmartBatteryVoltage)."""
        return await self._worker.call(lambda: self._section.voltage)

    async def temperature(self) -> int:
        """Battery temperature in °C (ExBat_GetSmartBatteryTemperature)."""
        return await self._worker.call(lambda: self._section.temperature)

    async def capacity(self) -> int:
        """Charge in percent (ExBat_GetSmartBatteryCapacity)."""
        return await self._worker.call(lambda: self._section.capacity)

    async def current(self) -> float:
        """Battery current in amperes, positive while it charges (ExBat_GetSmartBatteryCurrent)."""
        return await self._worker.call(lambda: self._section.current)

    async def status_word(self) -> int:
        """The smart battery's 16-bit status word (ExBat_GetSmartBatteryStatus)."""
        return await self._worker.call(lambda: self._section.status_word)

    async def input_voltage(self) -> float:
        """Module's input voltage in volts (ExBat_GetSupplyVoltage)."""
        return await self._worker.call(lambda: self._section.input_voltage)

    async def ignition(self) -> bool:
        """True when the ignition is on (ExBat_GetIgnitionStatus)."""
        return await self._worker.call(lambda: self._section.ignition)

    async def power_mode_volts(self) -> int:
        """The vehicle's system voltage the module is set for: 12 or 24 (V) (ExBat_GetPowerType)."""
        return await self._worker.call(lambda: self._section.power_mode_volts)

    async def thresholds(self) -> Tuple[float, float]:
        """The two input-voltage thresholds in volts (ExBat_GetThresholdSetting)."""
        return await self._worker.call(lambda: self._section.thresholds)

    async def threshold_range(self) -> int:
        """Which of morvane.BATTERY_THRESHOLD_RANGES the module uses, 0 or 1 (ExBat_GetPowerRange)."""
        return await self._worker.call(lambda: self._section.threshold_range)

    async def outputs(self) -> Tuple[bool, bool]:
        """Digital outputs 1 and 2: True is high (ExBat_GetMDOStatus)."""
        return await self._worker.call(lambda: self._section.outputs)

    async def delay(self) -> int:
        """How long the module runs the computer after input power is lost, in seconds
        (ExBat_GetDelayTimeStatus)."""
        return await self._worker.call(lambda: self._section.delay)

    async def delay_remaining(self) -> int:
        """The delay's count in seconds (ExBat_GetDelayTimeNow)."""
        return await self._worker.call(lambda: self._section.delay_remaining)

    async def firmware_version(self) -> int:
        """The module's firmware release (ExBat_GetMCUVersion)."""
        return await self._worker.call(lambda: self._section.firmware_version)

    async def dtp_version(self) -> int:
        """The module's DTP version number (ExBat_GetDTPVersion)."""
        return await self._worker.call(lambda: self._section.dtp_version)

    async def bootloader_version(self) -> int:
        """The module's boot loader version number (ExBat_GetBLVersion)."""
        return await self._worker.call(lambda: self._section.bootloader_version)

    async def hardware_revision(self) -> str:
        """The module's PCB revision letter (ExBat_GetHWVersion)."""
        return await self._worker.call(lambda: self._section.hardware_revision)

    async def set_outputs(self, *, out1: bool, out2: bool) -> None:
        """Sets digital outputs 1 and 2: True is high (ExBat_SetMDOControl)."""
        return await self._worker.call(lambda: self._section.set_outputs(out1=out1, out2=out2))

    async def set_delay(self, *, seconds: int) -> None:
        """Sets how long the module runs the computer after input power is lost, one of
        morvane.BATTERY_DELAY_SECONDS (ExBat_SetDelayTimeControl)."""
        return await self._worker.call(lambda: self._section.set_delay(seconds=seconds))

    async def save_settings(self) -> None:
        """The module stores its current settings in its flash (ExBat_SetFlashUpdate)."""
        return await self._worker.call(lambda: self._section.save_settings())


class AsyncWatchdogSurface:
    """The coroutines of Watchdog."""

    def __init__(self, worker: Worker, section: Watchdog) -> None:
        self._worker = worker
        self._section = section

    async def enabled(self) -> bool:
        """True when the watchdog runs (GetWatchdogConfig)."""
        return await self._worker.call(lambda: self._section.enabled)

    async def timeout(self) -> int:
        """The time-out in seconds (GetWatchdogConfig)."""
        return await self._worker.call(lambda: self._section.timeout)

    async def set(self, *, enabled: Optional[bool] = None, timeout: Optional[int] = None) -> None:
        """Sets the time-out in seconds (3 to 255) and then switches the watchdog on or off;
        an argument left out is left as it is, and one of them must be given. Both are
        checked before anything is sent (SetWatchdogTimer, SetWatchdogControl)."""
        return await self._worker.call(lambda: self._section.set(enabled=enabled, timeout=timeout))

    async def feed(self, timeout: Optional[int] = None) -> None:
        """Restarts the count-down (SetWatchdogTimer): at ``timeout`` seconds when given,
        else at the time-out last set or read through this Board (read from the board the
        first time)."""
        return await self._worker.call(lambda: self._section.feed(timeout))
