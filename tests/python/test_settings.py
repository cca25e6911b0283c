"""Every setting written and read back, on the port and through the daemon."""

from __future__ import annotations

from typing import Any, Dict, Tuple

import pytest

import morvane
from conftest import Rig


# (setting, its keyword arguments, the reading, what it reads afterwards); each setting
# appears with two different values so that a write that does nothing cannot pass.
ROUND_TRIPS = [
    ("set_clock", dict(hour=23, minute=59, second=58), None, None),
    ("set_alarm_time", dict(hour=6, minute=30, second=15), "alarm_time", morvane.TimeOfDay(6, 30, 15)),
    ("set_alarm_time", dict(hour=0, minute=0, second=59), "alarm_time", morvane.TimeOfDay(0, 0, 59)),
    ("set_power_delays", dict(off_seconds=64800, off_enabled=True, on_seconds=10, on_enabled=False),
     "power_delays", morvane.PowerDelays(64800, 10, True, False)),
    ("set_power_delays", dict(off_seconds=20, off_enabled=False, on_seconds=3600, on_enabled=True),
     "power_delays", morvane.PowerDelays(20, 3600, False, True)),
    ("set_protection_level", dict(level=3), "protection_level", 3),
    ("set_protection_level", dict(level=0), "protection_level", 0),
    ("set_wwan", dict(wwan1=True, wwan1_wakeup=False, wwan2=True), "wwan", (True, False, True)),
    ("set_wwan", dict(wwan1=False, wwan1_wakeup=True, wwan2=False), "wwan", (False, True, False)),
    ("set_wifi", dict(wifi1=True, wifi2=False, flag3=False, flag4=True), "wifi", (True, False, False, True)),
    ("set_wifi", dict(wifi1=False, wifi2=True, flag3=True, flag4=False), "wifi", (False, True, True, False)),
    ("set_bluetooth", dict(on=True), "bluetooth", True),
    ("set_bluetooth", dict(on=False), "bluetooth", False),
    ("set_gps", dict(on=True), "gps", True),
    ("set_gps", dict(on=False), "gps", False),
    ("set_usb", dict(flag1=True, flag2=False, flag3=True), "usb", (True, False, True)),
    ("set_usb", dict(flag1=False, flag2=True, flag3=False), "usb", (False, True, False)),
    ("set_rtc_wakeup", dict(enabled=True), "rtc_wakeup", True),
    ("set_rtc_wakeup", dict(enabled=False), "rtc_wakeup", False),
    ("set_digital_outputs", dict(out1=True, out2=False, out3=True, out4=False), "digital_outputs",
     (True, False, True, False)),
    ("set_digital_outputs", dict(out1=False, out2=True, out3=False, out4=True), "digital_outputs",
     (False, True, False, True)),
    ("set_leds", dict(led1=False, led2=False, led3=True, led4=True), "leds", (False, False, True, True)),
    ("set_leds", dict(led1=True, led2=True, led3=False, led4=False), "leds", (True, True, False, False)),
    ("set_wake_on_lan", dict(enabled=True), "wake_on_lan", True),
    ("set_wake_on_lan", dict(enabled=False), "wake_on_lan", False),
    ("set_external_12v", dict(enabled=True), "external_12v", True),
    ("set_external_12v", dict(enabled=False), "external_12v", False),
    ("set_cn9_mode", dict(mode=morvane.Cn9Mode.PCIE), "cn9_mode", morvane.Cn9Mode.PCIE),
    ("set_cn9_mode", dict(mode=morvane.Cn9Mode.SATA), "cn9_mode", morvane.Cn9Mode.SATA),
]


@pytest.mark.parametrize("setting,arguments,reading,expected", ROUND_TRIPS)
def test_setting_reads_back(rig: Rig, setting: str, arguments: Dict[str, Any], reading: Any, expected: object) -> None:
    getattr(rig.board, setting)(**arguments)
    if reading is not None:
        assert getattr(rig.board, reading) == expected


@pytest.mark.parametrize("module,selection", [(0, 1), (1, 0), (0, 0), (1, 1)])
def test_sim_selection_reads_back(rig: Rig, module: int, selection: int) -> None:
    rig.board.select_sim(module=module, selection=selection)
    assert rig.board.sim_selection(module) == selection


@pytest.mark.parametrize("enabled,timeout", [(True, 60), (False, 3), (True, 255)])
def test_watchdog_reads_back(rig: Rig, enabled: bool, timeout: int) -> None:
    rig.board.watchdog.set(enabled=enabled, timeout=timeout)
    assert (rig.board.watchdog.enabled, rig.board.watchdog.timeout) == (enabled, timeout)
    rig.board.watchdog.set(enabled=False)
    assert (rig.board.watchdog.enabled, rig.board.watchdog.timeout) == (False, timeout)


@pytest.mark.parametrize("outputs", [(True, False), (False, True)])
def test_battery_outputs_read_back(rig: Rig, outputs: Tuple[bool, bool]) -> None:
    rig.board.battery.set_outputs(out1=outputs[0], out2=outputs[1])
    assert rig.board.battery.outputs == outputs


@pytest.mark.parametrize("seconds", [2700, 300])
def test_battery_delay_reads_back(rig: Rig, seconds: int) -> None:
    rig.board.battery.set_delay(seconds=seconds)
    assert rig.board.battery.delay == seconds


def test_gsensor_registers_read_back(rig: Rig) -> None:
    rig.board.write_gsensor(0x20, b"\x5a\xa5")
    assert rig.board.read_gsensor(0x20, 2) == b"\x5a\xa5"


# (the section's flash save, the console command that restarts it from its flash, a
# setting and its reading with two values: the saved one, then the one lost at restart)
FLASH_SAVES = [
    (lambda board: board, "reset", lambda board, level: board.set_protection_level(level=level),
     lambda board: board.protection_level, (2, 1)),
    (lambda board: board.battery, "exbat reset", lambda board, seconds: board.battery.set_delay(seconds=seconds),
     lambda board: board.battery.delay, (1200, 600)),
]


@pytest.mark.parametrize("section,restart,write,read,values", FLASH_SAVES)
def test_saved_settings_survive_a_restart(rig: Rig, section: Any, restart: str, write: Any, read: Any, values: Any) -> None:
    saved, unsaved = values
    write(rig.board, saved)
    section(rig.board).save_settings()
    write(rig.board, unsaved)
    assert read(rig.board) == unsaved
    rig.simulator.console(restart)
    assert read(rig.board) == saved
