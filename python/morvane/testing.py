"""A board to test with: ``morvane-sim`` on a private pseudo-terminal, and a pytest fixture.

In a project's ``conftest.py``::

    pytest_plugins = ["morvane.testing"]

and then in a test::

    def test_alarm_is_seen(morvane_sim):
        board, sim = morvane_sim
        with board.events() as events:
            sim.send("alarm 0x02")
            assert next(events).flags == morvane.SystemAlarm.LOWER_VOLTAGE

The simulator is the package morvane-sim's ``morvane-sim``, or the program that
``MORVANE_SIM`` names. It needs no root: its port is a pseudo-terminal with a link in a
temporary directory.
"""

from __future__ import annotations

import os
import shutil
import subprocess
import tempfile
import time
from pathlib import Path
from typing import Any, Callable, Iterator, NamedTuple, Optional

from .board import Board


def _wait_until(condition: Callable[[], bool], what: str, seconds: float) -> None:
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            raise TimeoutError(f"gave up waiting for {what}")
        time.sleep(0.02)


class Simulator:
    """``morvane-sim`` running with its port at ``port``; its console through ``send``.

    ``Simulator(directory)`` starts it (a temporary directory of its own when none is
    given); ``stop()`` ends it (also when used as a context manager).
    """

    def __init__(self, directory: Optional[Path] = None, *arguments: str, program: Optional[str] = None) -> None:
        self._temporary = None if directory is not None else tempfile.TemporaryDirectory(prefix="morvane-sim-")
        self.directory = Path(directory if directory is not None else self._temporary.name)  # type: ignore[union-attr]
        self.port = str(self.directory / "port")
        self.log = self.directory / "sim.log"
        self._marks = 0
        found = program or os.environ.get("MORVANE_SIM") or shutil.which("morvane-sim")
        if not found:
            raise FileNotFoundError("morvane-sim not found: install the package morvane-sim or set MORVANE_SIM")
        with self.log.open("w") as log:
            self.process = subprocess.Popen([found, "--link", self.port, *arguments], stdin=subprocess.PIPE,
                                            stdout=log, stderr=subprocess.STDOUT, text=True)
        # Ready once it has printed its port (MORVANE_PORT=...), which it does after making it.
        _wait_until(lambda: "MORVANE_PORT=" in self.log.read_text() or self.process.poll() is not None,
                    "the simulator's port", 20)
        if self.process.poll() is not None:
            raise RuntimeError(f"morvane-sim ended at once: {self.log.read_text()}")

    def send(self, *commands: str, seconds: float = 20) -> None:
        """Runs console commands (``"alarm 0x02"``, ``"key sleep"``, ``"voltage 11.2"`` ...);
        returns once the simulator has run them all."""
        assert self.process.stdin is not None
        self._marks += 1
        marker = f"mark-{self._marks}"
        self.process.stdin.write("".join(command + "\n" for command in (*commands, marker)))
        self.process.stdin.flush()
        _wait_until(lambda: f"unknown command: {marker} " in self.log.read_text(), f"the console to run {commands}",
                    seconds)

    def hangup(self) -> None:
        """Drops the line, as an unplugged cable would."""
        self.send("hangup")

    def replug(self) -> None:
        """Opens a new line; ``port`` names it again."""
        self.send("replug")
        _wait_until(lambda: os.path.exists(self.port), "the new line", 20)

    def stop(self) -> None:
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=20)
        if self.process.stdin is not None:
            self.process.stdin.close()
        if self._temporary is not None:
            self._temporary.cleanup()

    def __enter__(self) -> "Simulator":
        return self

    def __exit__(self, *exc_info: object) -> None:
        self.stop()


def mock_board() -> Any:
    """A ``unittest.mock`` stand-in for an open Board, its sections included, that refuses
    names the Board does not have (``create_autospec``); no library or simulator needed."""
    from unittest import mock

    from .battery import Battery
    from .poe import Poe
    from .watchdog import Watchdog

    board = mock.create_autospec(Board, instance=True)
    board.poe = mock.create_autospec(Poe, instance=True)
    board.battery = mock.create_autospec(Battery, instance=True)
    board.watchdog = mock.create_autospec(Watchdog, instance=True)
    board.is_open = True
    return board


class SimulatedBoard(NamedTuple):
    """What ``morvane_sim`` yields: an open Board on a simulator, and that simulator."""

    board: Board
    sim: Simulator


def _fixture(function: Any) -> Any:
    try:
        import pytest
    except ImportError:  # without pytest the module still gives Simulator
        return function
    return pytest.fixture(function)


@_fixture
def morvane_sim() -> Iterator[SimulatedBoard]:
    """An open Board on a fresh morvane-sim of its own, and its console; both end after."""
    with Simulator() as sim, Board(port=sim.port) as board:
        yield SimulatedBoard(board, sim)
