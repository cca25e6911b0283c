"""The external battery module, reached through the MCU (its calls wait up to 2 s)."""

from typing import Tuple

from .section import Section, choice, switch, table_value
from .vocabulary import BATTERY_DELAY_SECONDS, BATTERY_POWER_MODE_VOLTS, BatteryState, revision_letter


def _signed16(value: int) -> int:
    return value - 0x10000 if value >= 0x8000 else value


class Battery(Section):
    """``board.battery``: the battery module's state, its smart battery and its settings."""

    @property
    def state(self) -> BatteryState:
        """Charging state (ExBat_GetBackupBatteryStatus)."""
        return BatteryState(self._query("ExBat_GetBackupBatteryStatus")[0])

    @property
    def voltage(self) -> float:
        """Battery voltage in volts (ExBat_GetSmartBatteryVoltage)."""
        return self._query("ExBat_GetSmartBatteryVoltage")[0] / 1000

    @property
    def temperature(self) -> int:
        """Battery temperature in °C (ExBat_GetSmartBatteryTemperature)."""
        return self._query("ExBat_GetSmartBatteryTemperature")[0]

    @property
    def capacity(self) -> int:
        """Charge in percent (ExBat_GetSmartBatteryCapacity)."""
        return self._query("ExBat_GetSmartBatteryCapacity")[0]

    @property
    def current(self) -> float:
        """Battery current in amperes, positive while it charges (ExBat_GetSmartBatteryCurrent)."""
        return _signed16(self._query("ExBat_GetSmartBatteryCurrent")[0]) / 1000

    @property
    def status_word(self) -> int:
        """The smart battery's 16-bit status word (ExBat_GetSmartBatteryStatus)."""
        return self._query("ExBat_GetSmartBatteryStatus")[0]

    @property
    def input_voltage(self) -> float:
        """Module's input voltage in volts (ExBat_GetSupplyVoltage)."""
        return self._query("ExBat_GetSupplyVoltage")[0] / 1000

    @property
    def ignition(self) -> bool:
        """True when the ignition is on (ExBat_GetIgnitionStatus)."""
        return self._query("ExBat_GetIgnitionStatus")[0] != 0

    @property
    def power_mode_volts(self) -> int:
        """The vehicle's system voltage the module is set for: 12 or 24 (V) (ExBat_GetPowerType)."""
        return table_value(BATTERY_POWER_MODE_VOLTS, self._query("ExBat_GetPowerType")[0])

    @property
    def thresholds(self) -> Tuple[float, float]:
        """The two input-voltage thresholds in volts (ExBat_GetThresholdSetting)."""
        first, second = self._query("ExBat_GetThresholdSetting")
        return first / 1000, second / 1000

    @property
    def threshold_range(self) -> int:
        """Which of morvane.BATTERY_THRESHOLD_RANGES the module uses, 0 or 1 (ExBat_GetPowerRange)."""
        return self._query("ExBat_GetPowerRange")[0]

    @property
    def outputs(self) -> Tuple[bool, bool]:
        """Digital outputs 1 and 2: True is high (ExBat_GetMDOStatus)."""
        first, second = self._query("ExBat_GetMDOStatus")
        return first != 0, second != 0

    @property
    def delay(self) -> int:
        """How long the module runs the computer after input power is lost, in seconds
        (ExBat_GetDelayTimeStatus)."""
        return table_value(BATTERY_DELAY_SECONDS, self._query("ExBat_GetDelayTimeStatus")[0])

    @property
    def delay_remaining(self) -> int:
        """The delay's count in seconds (ExBat_GetDelayTimeNow)."""
        return self._query("ExBat_GetDelayTimeNow")[0]

    @property
    def firmware_version(self) -> int:
        """The module's firmware release (ExBat_GetMCUVersion)."""
        return self._query("ExBat_GetMCUVersion")[0]

    @property
    def dtp_version(self) -> int:
        """The module's DTP version number (ExBat_GetDTPVersion)."""
        return self._query("ExBat_GetDTPVersion")[0]

    @property
    def bootloader_version(self) -> int:
        """The module's boot loader version number (ExBat_GetBLVersion)."""
        return self._query("ExBat_GetBLVersion")[0]

    @property
    def hardware_revision(self) -> str:
        """The module's PCB revision letter (ExBat_GetHWVersion)."""
        return revision_letter(self._query("ExBat_GetHWVersion")[0])

    def set_outputs(self, *, out1: bool, out2: bool) -> None:
        """Sets digital outputs 1 and 2: True is high (ExBat_SetMDOControl)."""
        e = "ExBat_SetMDOControl"
        self._control(e, switch(e, "out1", out1), switch(e, "out2", out2))

    def set_delay(self, *, seconds: int) -> None:
        """Sets how long the module runs the computer after input power is lost, one of
        morvane.BATTERY_DELAY_SECONDS (ExBat_SetDelayTimeControl)."""
        e = "ExBat_SetDelayTimeControl"
        self._control(e, choice(e, "seconds", BATTERY_DELAY_SECONDS, seconds))

    def save_settings(self) -> None:
        """The module stores its current settings in its flash (ExBat_SetFlashUpdate)."""
        self._control("ExBat_SetFlashUpdate")
