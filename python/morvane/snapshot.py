"""``board.snapshot()``: every reading at once as plain JSON values, under the keys that
``morvane --json status`` prints, so that a program's JSON and the command's agree."""

from __future__ import annotations

import struct
from typing import TYPE_CHECKING, Callable, Dict, List, Optional, Tuple, TypeVar

from .board import bios_version, library_version
from .errors import MorvaneError
from .vocabulary import (
    BATTERY_DELAY_SECONDS,
    BATTERY_FIRMWARE_PREFIX,
    BATTERY_POWER_MODE_VOLTS,
    BATTERY_STATE_NAMES,
    BATTERY_THRESHOLD_RANGES,
    GSENSOR_FIRST_AXIS_REGISTER,
    GSENSOR_REGISTERS,
    MCU_FIRMWARE_PREFIX,
    POE_CLASS_NAMES,
    POE_DETECTION_NAMES,
    POWER_OFF_DELAY_SECONDS,
    POWER_ON_DELAY_SECONDS,
    POWER_TYPE_NAMES,
    PROTECTION_LEVELS,
    SIM_CARDS,
)

if TYPE_CHECKING:
    from .board import Board

T = TypeVar("T")
Json = Dict[str, object]


def _or_none(read: Callable[[], T]) -> Optional[T]:
    try:
        return read()
    except MorvaneError:
        return None


def _name(names: Tuple[str, ...], code: Optional[int]) -> Optional[str]:
    return names[code] if code is not None and 0 <= code < len(names) and names[code] else None


def snapshot(board: "Board") -> Json:
    """See Board.snapshot."""
    b, bat, poe = board, board.battery, board.poe
    mcu = _or_none(lambda: b.mcu_version)
    power_type = _or_none(lambda: int(b.power_type))
    wwan = _or_none(lambda: b.wwan)
    wifi = _or_none(lambda: b.wifi)
    outputs = _or_none(lambda: b.digital_outputs)
    inputs = _or_none(lambda: b.digital_inputs)
    leds = _or_none(lambda: b.leds)
    usb = _or_none(lambda: b.usb)
    cn9 = _or_none(lambda: b.cn9_mode)
    level = _or_none(lambda: b.protection_level)
    delays = _or_none(lambda: b.power_delays)
    alarm = _or_none(lambda: b.alarm_time)
    sims = [_or_none(lambda: b.sim_selection(module)) for module in (0, 1)]
    registers = _or_none(lambda: b.read_gsensor(0, 1) + bytes(28) + b.read_gsensor(29, 29))
    state = _or_none(lambda: int(bat.state))
    battery_firmware = _or_none(lambda: bat.firmware_version)
    power_mode = _or_none(lambda: bat.power_mode_volts)
    thresholds = _or_none(lambda: bat.thresholds)
    battery_outputs = _or_none(lambda: bat.outputs)
    delay = _or_none(lambda: bat.delay)
    threshold_range = _or_none(lambda: bat.threshold_range)
    firmware = _or_none(lambda: poe.firmware_version)
    temperatures = _or_none(lambda: poe.temperatures)

    def bit(values: Optional[Tuple[bool, ...]], index: int) -> Optional[bool]:
        return None if values is None else bool(values[index])

    def axis(index: int) -> Optional[int]:
        if registers is None:
            return None
        at = GSENSOR_FIRST_AXIS_REGISTER + 2 * index
        value: int = struct.unpack("<h", registers[at:at + 2])[0]
        return value

    def port(number: int) -> Json:
        p = poe.ports[number]
        detection = _or_none(lambda: int(p.detection))
        power_class = _or_none(lambda: int(p.power_class))
        watts = _or_none(lambda: p.power)
        return {"powered": _or_none(lambda: p.powered), "output_w": None if watts is None else int(watts),
                "detection": _name(POE_DETECTION_NAMES, detection), "detection_code": detection,
                "class": _name(POE_CLASS_NAMES, power_class), "class_code": power_class}

    levels = None if level is None or not 0 <= level < len(PROTECTION_LEVELS) else PROTECTION_LEVELS[level]
    major, minor = library_version()
    gsensor_registers: List[Json] = [
        {"register": number, "name": name, "access": "R/W" if writable else "R",
         "value": None if registers is None else registers[number]}
        for number, name, writable in GSENSOR_REGISTERS]
    voltage = _or_none(lambda: b.input_voltage)
    battery_voltage = _or_none(lambda: bat.voltage)
    battery_input = _or_none(lambda: bat.input_voltage)
    current = _or_none(lambda: bat.current)

    def millis(value: Optional[float]) -> Optional[int]:
        return None if value is None else round(value * 1000)

    return {
        "versions": {
            "library": f"{major}.{minor}",
            "bios": bios_version(),
            "mcu_firmware": None if mcu is None else f"{MCU_FIRMWARE_PREFIX}{mcu:02d}",
            "mcu_firmware_release": mcu,
            "pcb_revision": _or_none(lambda: b.hardware_revision),
            "mcu_dtp": _or_none(lambda: b.dtp_version),
            "mcu_boot_loader": _or_none(lambda: b.bootloader_version),
        },
        "system": {
            "ignition": _or_none(lambda: b.ignition),
            "input_voltage_mv": millis(voltage),
            "input_frequency_hz": _or_none(lambda: b.input_frequency),
            "power_type": _name(POWER_TYPE_NAMES, power_type),
            "power_type_code": power_type,
        },
        "watchdog": {"enabled": _or_none(lambda: b.watchdog.enabled),
                     "timeout_s": _or_none(lambda: b.watchdog.timeout)},
        "radios": {
            "wwan1": bit(wwan, 0), "wwan1_wakeup": bit(wwan, 1), "wwan2": bit(wwan, 2),
            "wifi1": bit(wifi, 0), "wifi2": bit(wifi, 1),
            "bluetooth": _or_none(lambda: b.bluetooth), "gps": _or_none(lambda: b.gps),
            "sim_card_wwan1": _card(0, sims[0]), "sim_card_wwan1_code": sims[0],
            "sim_card_wwan2": _card(1, sims[1]), "sim_card_wwan2_code": sims[1],
        },
        "io": {
            **{f"gpo{n + 1}": bit(outputs, n) for n in range(4)},
            **{f"gpi{n + 1}": bit(inputs, n) for n in range(4)},
            **{f"led{n + 1}": bit(leds, n) for n in range(4)},
            **{f"usb{n + 1}": bit(usb, n) for n in range(3)},
            "wake_on_lan": _or_none(lambda: b.wake_on_lan),
            "external_12v": _or_none(lambda: b.external_12v),
            "pcie_mode": None if cn9 is None else cn9.name,
            "pcie_mode_code": None if cn9 is None else int(cn9),
        },
        "power": {
            "protection_level": None if levels is None else (
                f"level {level}: start-up {levels.startup_12v:.1f} V, shut-down {levels.shutdown_12v:.1f} V"
                f" (24 V system: {levels.startup_24v:.1f} V, {levels.shutdown_24v:.1f} V)"),
            "protection_level_code": level,
            "delay_off": None if delays is None else delays.off_enabled,
            "power_off_delay_s": None if delays is None else delays.off_seconds,
            "power_off_delay_code": None if delays is None else _code(POWER_OFF_DELAY_SECONDS, delays.off_seconds),
            "delay_on": None if delays is None else delays.on_enabled,
            "power_on_delay_s": None if delays is None else delays.on_seconds,
            "power_on_delay_code": None if delays is None else _code(POWER_ON_DELAY_SECONDS, delays.on_seconds),
            "alarm": None if alarm is None else f"{alarm.hour:02d}:{alarm.minute:02d}:{alarm.second:02d}",
            "alarm_enabled": _or_none(lambda: b.rtc_wakeup),
        },
        "gsensor": {"x": axis(0), "y": axis(1), "z": axis(2), "registers": gsensor_registers},
        "battery": {
            "state": _name(BATTERY_STATE_NAMES, state), "state_code": state,
            "firmware": None if battery_firmware is None else f"{BATTERY_FIRMWARE_PREFIX}{battery_firmware:02d}",
            "firmware_release": battery_firmware,
            "hw_revision": _or_none(lambda: bat.hardware_revision),
            "dtp": _or_none(lambda: bat.dtp_version),
            "boot_loader": _or_none(lambda: bat.bootloader_version),
            "ignition": _or_none(lambda: bat.ignition),
            "input_voltage_mv": millis(battery_input),
            "power_mode": None if power_mode is None else f"{power_mode} V",
            "power_mode_code": None if power_mode is None else _code(BATTERY_POWER_MODE_VOLTS, power_mode),
            "threshold_range": _threshold_text(threshold_range), "threshold_range_code": threshold_range,
            "threshold1_mv": None if thresholds is None else round(thresholds[0] * 1000),
            "threshold2_mv": None if thresholds is None else round(thresholds[1] * 1000),
            "mdo1": bit(battery_outputs, 0), "mdo2": bit(battery_outputs, 1),
            "battery_voltage_mv": millis(battery_voltage), "battery_current_ma": millis(current),
            "temperature_c": _or_none(lambda: bat.temperature),
            "capacity_percent": _or_none(lambda: bat.capacity),
            "status_word": _or_none(lambda: bat.status_word),
            "delay_time_s": delay, "delay_time_code": None if delay is None else _code(BATTERY_DELAY_SECONDS, delay),
            "delay_count_s": _or_none(lambda: bat.delay_remaining),
        },
        "poe": {
            "firmware": None if firmware is None else f"{firmware[0]}.{firmware[1]}",
            "temperature1_c": None if temperatures is None else temperatures[0],
            "temperature2_c": None if temperatures is None else temperatures[1],
            "total_output_w": _or_none(lambda: int(poe.total_power)),
            "ports": [port(number) for number in range(1, len(poe.ports) + 1)],
        },
    }


def _card(module: int, selection: Optional[int]) -> Optional[int]:
    return None if selection is None or not 0 <= selection <= 1 else SIM_CARDS[module][selection]


def _threshold_text(code: Optional[int]) -> Optional[str]:
    if code is None or not 0 <= code < len(BATTERY_THRESHOLD_RANGES):
        return None
    high, low, high_24, low_24 = BATTERY_THRESHOLD_RANGES[code]
    return f"high {high:.1f} V, low {low:.1f} V (24 V system: {high_24:.1f} V, {low_24:.1f} V)"


def _code(table: Tuple[int, ...], value: int) -> Optional[int]:
    return table.index(value) if value in table else None
