"""The external battery module, reached through the MCU (its calls wait up to 2 s)."""

from __future__ import annotations

from typing import Tuple, Union

from .members import Choice, Reading, Section, Setting, Switch, install
from .vocabulary import BATTERY_DELAY_SECONDS, BATTERY_POWER_MODE_VOLTS, BatteryState, coded, revision_letter


def _signed16(value: int) -> int:
    return value - 0x10000 if value >= 0x8000 else value


def _table_value(table: Tuple[int, ...]):
    return lambda code: table[code] if 0 <= code < len(table) else code


class Battery(Section):
    """``board.battery``: the battery module's state, its smart battery and its settings."""

    state: Union[BatteryState, int]
    voltage: float
    temperature: int
    capacity: int
    current: float
    status_word: int
    input_voltage: float
    ignition: bool
    power_mode_volts: int
    thresholds: Tuple[float, float]
    outputs: Tuple[bool, bool]
    delay: int
    delay_remaining: int
    firmware_version: int
    hardware_revision: str

    def save_settings(self) -> None:
        """The module stores its current settings in its flash (ExBat_SetFlashUpdate)."""
        self._control("ExBat_SetFlashUpdate")


install(
    Battery,
    readings=[
        Reading("state", "ExBat_GetBackupBatteryStatus", 1, lambda c: coded(BatteryState, c), "Charging state"),
        Reading("voltage", "ExBat_GetSmartBatteryVoltage", 1, lambda mv: mv / 1000, "Battery voltage in volts"),
        Reading("temperature", "ExBat_GetSmartBatteryTemperature", 1, int, "Battery temperature in °C"),
        Reading("capacity", "ExBat_GetSmartBatteryCapacity", 1, int, "Charge in percent"),
        Reading("current", "ExBat_GetSmartBatteryCurrent", 1, lambda ma: _signed16(ma) / 1000,
                "Battery current in amperes, positive while it charges"),
        Reading("status_word", "ExBat_GetSmartBatteryStatus", 1, int, "The smart battery's 16-bit status word"),
        Reading("input_voltage", "ExBat_GetSupplyVoltage", 1, lambda mv: mv / 1000, "Module's input voltage in volts"),
        Reading("ignition", "ExBat_GetIgnitionStatus", 1, bool, "True when the ignition is on"),
        Reading("power_mode_volts", "ExBat_GetPowerType", 1, _table_value(BATTERY_POWER_MODE_VOLTS),
                "The vehicle's system voltage the module is set for: 12 or 24 (V)"),
        Reading("thresholds", "ExBat_GetThresholdSetting", 2, lambda a, b: (a / 1000, b / 1000),
                "The two input-voltage thresholds in volts"),
        Reading("outputs", "ExBat_GetMDOStatus", 2, lambda a, b: (bool(a), bool(b)),
                "Digital outputs 1 and 2: True is high"),
        Reading("delay", "ExBat_GetDelayTimeStatus", 1, _table_value(BATTERY_DELAY_SECONDS),
                "How long the module runs the computer after input power is lost, in seconds"),
        Reading("delay_remaining", "ExBat_GetDelayTimeNow", 1, int, "The delay's count in seconds"),
        Reading("firmware_version", "ExBat_GetMCUVersion", 1, int, "The module's firmware release"),
        Reading("hardware_revision", "ExBat_GetHWVersion", 1, revision_letter, "The module's PCB revision letter"),
    ],
    settings=[
        Setting("set_outputs", "ExBat_SetMDOControl", (Switch("out1"), Switch("out2")),
                "Sets digital outputs 1 and 2: True is high."),
        Setting("set_delay", "ExBat_SetDelayTimeControl", (Choice("seconds", BATTERY_DELAY_SECONDS),),
                "Sets how long the module runs the computer after input power is lost."),
    ],
)
