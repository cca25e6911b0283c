"""Each kind of failure as its exception, with the library's code and text."""

from __future__ import annotations

import errno
from pathlib import Path
from typing import Callable, Tuple

import pytest

import morvane
from conftest import Daemon, Rig, Simulator


def test_not_connected_before_open() -> None:
    with pytest.raises(morvane.NotConnectedError) as failure:
        morvane.Board().mcu_version
    assert failure.value.code == -1 and failure.value.text == "Not connected"
    assert failure.value.export == "GetMCUVersion" and failure.value.errno is None


def test_connecting_to_a_missing_port_gives_its_errno(tmp_path: Path) -> None:
    with pytest.raises(morvane.NotConnectedError) as failure:
        morvane.Board(port=str(tmp_path / "missing")).open()
    assert (failure.value.code, failure.value.errno) == (-1, errno.ENOENT)


def test_a_second_open_board_is_refused(rig: Rig) -> None:
    with pytest.raises(morvane.BoardInUseError) as failure:
        morvane.Board(port=rig.simulator.port).open()
    assert failure.value.code == -1
    assert rig.board.mcu_version == 21  # the first Board keeps its connection


def test_a_board_that_is_not_open_does_not_borrow_the_open_ones_connection(rig: Rig) -> None:
    other = morvane.Board(port=rig.simulator.port)
    calls: Tuple[Callable[[], object], ...] = (lambda: other.mcu_version, lambda: other.poe.ports[1].powered, lambda: other.watchdog.timeout,
                 lambda: other.battery.set_outputs(out1=True, out2=True), lambda: other.events())
    for call in calls:
        with pytest.raises(morvane.NotConnectedError) as failure:
            call()
        assert failure.value.code == -1


def test_a_port_may_be_a_path(simulator: Simulator) -> None:
    with morvane.Board(port=Path(simulator.port)) as board:
        assert board.port == simulator.port and board.mcu_version == 21


def test_board_can_open_again_after_close(simulator: Simulator) -> None:
    board = morvane.Board(port=simulator.port)
    for _ in range(2):
        with board:
            assert board.mcu_version == 21
    with pytest.raises(morvane.NotConnectedError):
        board.mcu_version


# Arguments the binding refuses before calling the library: (call, export, what the message names).
BAD_ARGUMENTS = [
    (lambda board: board.watchdog.set(timeout=2), "SetWatchdogTimer", "timeout"),
    (lambda board: board.watchdog.set(enabled=True, timeout=256), "SetWatchdogTimer", "timeout"),
    (lambda board: board.set_clock(hour=24, minute=0, second=0), "SetRTCTimer", "hour"),
    (lambda board: board.set_alarm_time(hour=-1, minute=0, second=0), "SetAlarmTimer", "hour"),
    (lambda board: board.set_bluetooth(on=2), "SetBTControl", "on"),
    (lambda board: board.set_gps(on="yes"), "SetGPSControl", "on"),
    (lambda board: board.set_power_delays(off_seconds=21, off_enabled=True, on_seconds=10, on_enabled=True),
     "SetDelayTimeOption", "off_seconds"),
    (lambda board: board.set_protection_level(level=4), "SetStartupShutdownOption", "level"),
    (lambda board: board.battery.set_delay(seconds=299), "ExBat_SetDelayTimeControl", "seconds"),
    (lambda board: board.read_gsensor(58, 1), "GetGsensorData", "first_register"),
    (lambda board: board.write_gsensor(1, b""), "SetGsensorData", "data"),
]


@pytest.mark.parametrize("call,export,argument", BAD_ARGUMENTS)
def test_out_of_range_arguments_raise_bad_argument(rig: Rig, call: Callable[[morvane.Board], object], export: str, argument: str) -> None:
    before = rig.board.watchdog.timeout, rig.board.alarm_time
    with pytest.raises(morvane.BadArgumentError) as failure:
        call(rig.board)
    assert (failure.value.code, failure.value.export) == (-6, export)
    assert isinstance(failure.value, ValueError)
    assert f"{argument} must be" in str(failure.value) or f"{argument} are" in str(failure.value)
    assert (rig.board.watchdog.timeout, rig.board.alarm_time) == before


def test_library_checks_reach_python_as_bad_argument(rig: Rig) -> None:
    with pytest.raises(morvane.BadArgumentError) as failure:
        rig.board.sim_selection(5)
    assert failure.value.code == -6 and failure.value.text == "An argument is out of range"


def test_missing_keyword_is_a_type_error(rig: Rig) -> None:
    with pytest.raises(TypeError):
        rig.board.set_wwan(wwan1=True)  # type: ignore[call-arg]


def test_timeout(rig: Rig) -> None:
    rig.simulator.console("fault GetMCUVersion no-reply times 1")
    with pytest.raises(morvane.BoardTimeoutError) as failure:
        rig.board.mcu_version
    assert failure.value.code == -4 and isinstance(failure.value, TimeoutError)


def test_refusal_passes_the_boards_byte(rig: Rig) -> None:
    rig.simulator.console("fault SetBTControl refuse 3 times 1")
    with pytest.raises(morvane.MorvaneError) as failure:
        rig.board.set_bluetooth(on=True)
    assert failure.value.code == 3


def test_read_only_socket_refuses_settings(daemon: Daemon) -> None:
    with morvane.Board(port=daemon.read_only_socket) as board:
        assert board.mcu_version == 21
        with pytest.raises(morvane.ReadOnlyError) as failure:
            board.set_bluetooth(on=True)
    assert failure.value.code == -14 and isinstance(failure.value, PermissionError)


def test_poe_ports_are_indexed_by_their_board_numbers(rig: Rig) -> None:
    ports = rig.board.poe.ports
    assert [port.number for port in ports] == list(range(1, 9))
    assert (ports[1].number, ports[8].number, ports[-1].number, ports[-8].number) == (1, 8, 8, 1)
    assert [port.number for port in ports[2:4]] == [2, 3]
    assert [port.number for port in ports[-2:]] == [7, 8]
    for number in (0, 9, -9):
        with pytest.raises(IndexError, match="numbered 1 to 8"):
            ports[number]


def test_watchdog_set_needs_an_argument(rig: Rig) -> None:
    with pytest.raises(TypeError):
        rig.board.watchdog.set()


def test_board_in_use_says_so() -> None:
    failure = morvane.BoardInUseError(detail="Board(port='x') is open")
    assert "Another Board of this process is open" in str(failure) and "Not connected" not in str(failure)
