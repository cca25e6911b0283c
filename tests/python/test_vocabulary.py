"""The binding's names and tables of codes against the kit's board vocabulary, the one
place they are written for the C++ side."""

from __future__ import annotations

import re
from pathlib import Path
from typing import Any, List, Tuple

import pytest

from morvane import vocabulary as v


VOCABULARY = Path(__file__).resolve().parents[2] / "board_vocabulary"


def header_text(header: str) -> str:
    (path,) = VOCABULARY.rglob(header)
    return path.read_text()


def table(header: str, name: str) -> List[Any]:
    """The values of the array ``name`` in ``header``: strings, numbers, or rows of them."""
    text = header_text(header)
    body = re.search(name + r"\s*\{\{?(.*?)\}\}?;", text, re.S)
    assert body, f"{name} not in {header}"
    content = body.group(1)
    if "{" in content:
        return [tuple(int(x) for x in re.findall(r"-?\d+", row)) for row in re.findall(r"\{([^{}]*)\}", content)]
    strings = re.findall(r'"([^"]*)"', content)
    return strings or [int(x) for x in re.findall(r"-?\d+", content)]


def bits(header: str, name: str) -> List[Tuple[int, str]]:
    text = header_text(header)
    found = re.search(name + r"\{\{(.*?)\}\};", text, re.S)
    assert found, f"{name} not in {header}"
    body = found.group(1)
    return [(int(mask, 16), ident.upper()) for mask, ident in re.findall(r'\{(0x[0-9A-Fa-f]+), "[^"]*", "([^"]*)"\}', body)]


@pytest.mark.parametrize("ours,header,name", [
    (v.POWER_TYPE_NAMES, "power.h", "kPowerTypes"),
    (v.BATTERY_STATE_NAMES, "battery_module.h", "kBatteryStates"),
    (v.POE_DETECTION_NAMES, "poe.h", "kPoeDetections"),
    (v.POE_CLASS_NAMES, "poe.h", "kPoeClasses"),
    (v.POWER_OFF_DELAY_SECONDS, "power.h", "kPowerOffDelaySeconds"),
    (v.POWER_ON_DELAY_SECONDS, "power.h", "kPowerOnDelaySeconds"),
    (v.BATTERY_DELAY_SECONDS, "battery_module.h", "kBatteryDelaySeconds"),
    (v.BATTERY_POWER_MODE_VOLTS, "battery_module.h", "kBatteryPowerModeVolts"),
    (tuple(tuple(int(volts * 1000) for volts in level) for level in v.PROTECTION_LEVELS), "power.h", "kProtectionLevels"),
    (v.WATCHDOG_TIMEOUT_SECONDS, "limits.h", "kWatchdogTimeoutSeconds"),
    (tuple(tuple(round(volts * 1000) for volts in row) for row in v.BATTERY_THRESHOLD_RANGES), "battery_module.h",
     "kBatteryThresholdRanges"),
])
def test_tables_match_the_vocabulary(ours: Any, header: str, name: str) -> None:
    assert list(ours) == table(header, name)


@pytest.mark.parametrize("enum,names", [
    (v.PowerType, v.POWER_TYPE_NAMES),
    (v.BatteryState, v.BATTERY_STATE_NAMES),
    (v.PoeDetection, v.POE_DETECTION_NAMES),
    (v.PoeClass, v.POE_CLASS_NAMES),
])
def test_each_enum_has_a_member_for_each_named_code(enum: Any, names: Any) -> None:
    assert sorted(member.value for member in enum) == [code for code, name in enumerate(names) if name]


@pytest.mark.parametrize("flags,header,name", [
    (v.SystemAlarm, "system_events.h", "kSystemAlarmBits"),
    (v.BatteryEvent, "battery_module.h", "kBatteryEventBits"),
])
def test_event_bits_match_the_vocabulary(flags: Any, header: str, name: str) -> None:
    assert [(member.value, member.name) for member in flags] == bits(header, name)


@pytest.mark.parametrize("ours,header,pattern", [
    (v.POE_PORTS, "poe.h", r"kPoePorts = (\d+)"),
    (v.DIGITAL_OUTPUTS, "io.h", r"kDigitalOutputs = (\d+)"),
    (v.DIGITAL_INPUTS, "io.h", r"kDigitalInputs = (\d+)"),
    (v.PROGRAMMABLE_LEDS, "io.h", r"kProgrammableLeds = (\d+)"),
    (v.BATTERY_OUTPUTS, "battery_module.h", r"kBatteryOutputs = (\d+)"),
])
def test_counts_match_the_vocabulary(ours: Any, header: str, pattern: str) -> None:
    found = re.search(pattern, header_text(header))
    assert found, f"{pattern} not in {header}"
    assert ours == int(found.group(1))


def test_cn9_modes_match_the_vocabulary() -> None:
    assert [mode.name for mode in v.Cn9Mode] == table("io.h", "kCn9Modes")


def test_gsensor_registers_match_the_vocabulary() -> None:
    rows = re.findall(r'\{(\d+), "(\w+)", RegisterAccess::k(ReadOnly|ReadWrite)', header_text("gsensor.h"))
    assert [(int(number), name, access == "ReadWrite") for number, name, access in rows] == list(v.GSENSOR_REGISTERS)
    found = re.search(r"kFirstAxisRegister = (\d+)", header_text("gsensor.h"))
    assert found and int(found.group(1)) == v.GSENSOR_FIRST_AXIS_REGISTER


def test_sim_routing_and_firmware_prefixes_match_the_vocabulary() -> None:
    rows = re.findall(r'\{(\d), "CN\d+", \{(\d), (\d)\}\}', header_text("sim_routing.h"))
    assert [(int(a), int(b)) for _, a, b in rows] == [tuple(cards) for cards in v.SIM_CARDS]
    versions = header_text("versions.h")
    assert f'kMcuFirmwarePrefix = "{v.MCU_FIRMWARE_PREFIX}"' in versions
    assert f'kBatteryFirmwarePrefix = "{v.BATTERY_FIRMWARE_PREFIX}"' in versions


@pytest.mark.parametrize("value,text", [
    (v.BatteryState.CHARGING, "BatteryState.CHARGING"),
    (v.PowerType(9), "PowerType.UNKNOWN_9"),
    (v.SystemAlarm(0x12), "SystemAlarm.LOWER_VOLTAGE|FAN_ERROR"),
    (v.SystemAlarm(0x41), "SystemAlarm.OVER_VOLTAGE|0x40"),
    (v.BatteryEvent(0), "BatteryEvent.0"),
])
def test_enums_print_their_names(value: Any, text: str) -> None:
    assert str(value) == text and f"{value}" == text and f"{value:>40}" == text.rjust(40)


def test_an_unknown_code_is_still_a_member_of_its_enum() -> None:
    unknown = v.PoeClass(5)
    assert isinstance(unknown, v.PoeClass) and unknown == 5 and unknown.name == "UNKNOWN_5"
    with pytest.raises(ValueError):
        v.PoeClass("5")  # type: ignore[arg-type]
