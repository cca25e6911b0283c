"""Readings in their units and meanings: the simulator's console sets the board's state,
the binding reads it back."""

from __future__ import annotations

from typing import Any

import pytest

import morvane
from conftest import Daemon, Rig, wait_until


# (console command, the reading, the value it then reads)
READINGS = [
    ("voltage 12.3", lambda board: board.input_voltage, 12.3),
    ("voltage 27.6", lambda board: board.input_voltage, 27.6),
    ("ignition on", lambda board: board.ignition, True),
    ("ignition off", lambda board: board.ignition, False),
    ("frequency 50", lambda board: board.input_frequency, 50),
    ("input 2 high", lambda board: board.digital_inputs, (False, True, False, False)),
    ("input 2 low", lambda board: board.digital_inputs, (False, False, False, False)),
    ("poe 2 3 15", lambda board: board.poe.ports[2].power, 15.0),
    ("poe 2 3 15", lambda board: board.poe.ports[2].powered, True),
    ("poe 2 3 15", lambda board: board.poe.ports[2].power_class, morvane.PoeClass.CLASS_3),
    ("poe 2 3 15", lambda board: board.poe.ports[2].detection, morvane.PoeDetection.GOOD),
    ("poe 2 open", lambda board: board.poe.ports[2].powered, False),
    ("poe 2 open", lambda board: board.poe.ports[2].detection, morvane.PoeDetection.OPEN_CIRCUIT),
    ("exbat capacity 77", lambda board: board.battery.capacity, 77),
    ("exbat temperature -5", lambda board: board.battery.temperature, -5),
    ("exbat temperature 25", lambda board: board.battery.temperature, 25),
]


@pytest.mark.parametrize("command,reading,expected", READINGS)
def test_console_state_reads_in_units(rig: Rig, command: str, reading: Any, expected: object) -> None:
    rig.simulator.console(command)
    wait_until(lambda: bool(reading(rig.board) == expected), f"the reading to be {expected!r} after {command!r}")


def test_fixed_readings_have_their_types(rig: Rig) -> None:
    board = rig.board
    assert (board.mcu_version, board.hardware_revision) == (21, "B")
    assert isinstance(board.power_type, morvane.PowerType)
    assert isinstance(board.battery.state, morvane.BatteryState)
    assert isinstance(board.battery.voltage, float) and 0 < board.battery.voltage < 30
    assert isinstance(board.battery.current, float)
    assert board.battery.power_mode_volts in (12, 24)
    assert board.battery.hardware_revision.isalpha()
    assert len(board.poe.firmware_version) == 2 and len(board.poe.temperatures) == 2
    assert board.poe.total_power == sum(port.power for port in board.poe.ports)
    assert board.read_gsensor(0, 1) != b"\0"


def test_library_version() -> None:
    assert morvane.library_version() == (1, 0)


def test_daemon_counters_through_daemon(daemon: Daemon) -> None:
    with morvane.Board(port=daemon.socket) as board:
        board.mcu_version
        counters = board.daemon_counters()
    assert counters[("requests", "outcome=answered")] >= 1
