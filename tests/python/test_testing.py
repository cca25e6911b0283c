"""morvane.testing as an integrator uses it: the morvane_sim fixture in a sample test of
their own, run by pytest as they run it, and errors and mocks without the library."""

import os
import subprocess
import sys
import textwrap
from pathlib import Path

import morvane
from morvane.testing import SimulatedBoard

PACKAGE = Path(__file__).resolve().parents[2] / "python"

SAMPLE = textwrap.dedent('''
    import morvane

    pytest_plugins = ["morvane.testing"]


    def test_the_alarm_reaches_my_service(morvane_sim):
        board, sim = morvane_sim
        with board.events() as events:
            sim.send("alarm 0x02")
            assert next(events).flags == morvane.SystemAlarm.LOWER_VOLTAGE


    def test_my_service_sees_the_line_go(morvane_sim):
        board, sim = morvane_sim
        with board.events() as events:
            sim.hangup()
            try:
                next(events)
            except morvane.LineLostError:
                return
        raise AssertionError("no LineLostError")
''')


def test_a_user_test_with_the_fixture(tmp_path: Path) -> None:
    (tmp_path / "test_sample.py").write_text(SAMPLE)
    environment = {**os.environ, "PYTHONPATH": str(PACKAGE)}
    run = subprocess.run([sys.executable, "-m", "pytest", "-q", "-p", "no:cacheprovider", str(tmp_path)],
                         cwd=tmp_path, env=environment, capture_output=True, text=True, timeout=60)
    assert run.returncode == 0 and "2 passed" in run.stdout, run.stdout + run.stderr


def test_the_fixture_yields_an_open_board_and_its_console(morvane_sim: SimulatedBoard) -> None:
    board, sim = morvane_sim
    sim.send("voltage 11.7")
    assert board.is_open and board.input_voltage == 11.7


CHECKS_WITHOUT_LIBRARY = textwrap.dedent('''
    import morvane, morvane.testing
    errors = [morvane.MorvaneError(3, "SetBTControl"), morvane.LineLostError(morvane.RC_WRITE_FAILED, "GetMCUVersion"),
              morvane.BoardTimeoutError(morvane.RC_TIMEOUT, "GetMCUVersion"), morvane.BoardInUseError()]
    assert str(errors[1]) == "GetMCUVersion: result code -2 (-2)", str(errors[1])
    board = morvane.testing.mock_board()
    board.battery.state.return_value = morvane.BatteryState.CHARGING
    board.poe.ports
    board.watchdog.feed()
    try:
        board.set_bluetoth(on=True)
        raise SystemExit("a misspelt name passed")
    except AttributeError:
        pass
    try:
        morvane.library_version()
    except morvane.LibraryMissingError as missing:
        assert "libmorvane1" in str(missing), missing
        assert isinstance(missing, OSError)
        print("ok")
''')


def test_errors_and_mocks_without_the_library(tmp_path: Path) -> None:
    environment = {**os.environ, "PYTHONPATH": str(PACKAGE), "MORVANE_LIBRARY": str(tmp_path / "libMorvane.so.1")}
    run = subprocess.run([sys.executable, "-c", CHECKS_WITHOUT_LIBRARY], env=environment, capture_output=True,
                         text=True, timeout=60)
    assert run.returncode == 0 and run.stdout == "ok\n", run.stdout + run.stderr
    # With the library, the same error has the library's text.
    assert morvane.MorvaneError(3, "SetBTControl").text == "The device refused the command"
