"""Fixtures: morvane-sim on a private pseudo-terminal, morvaned on private sockets, and a
Board on either. The programs and the library come from the environment the ctest test
sets: MORVANE_SIM, MORVANED and MORVANE_LIBRARY (which the binding itself honours).
"""

from __future__ import annotations

import os
import subprocess
import sys
import time
from dataclasses import dataclass
from pathlib import Path
from typing import Callable, Iterator

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "python"))

import morvane  # noqa: E402
import morvane.testing  # noqa: E402
from morvane.testing import morvane_sim  # noqa: E402,F401  (the fixture, as integrators get it)


def wait_until(condition: Callable[[], bool], what: str, seconds: float = 20) -> None:
    """Waits for ``condition``, failing with ``what`` after a generous ``seconds``."""
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            pytest.fail(f"gave up waiting for {what}")
        time.sleep(0.02)


class Simulator(morvane.testing.Simulator):
    """The package's simulator, its console also as ``console()``."""

    console = morvane.testing.Simulator.send


class Daemon:
    """morvaned on the simulator's port, with a socket and a read-only socket of its own."""

    simulator: Simulator

    def __init__(self, directory: Path, port: str) -> None:
        self.directory = directory
        self.socket = str(directory / "morvane.sock")
        self.read_only_socket = str(directory / "read-only.sock")
        self.process = subprocess.Popen([os.environ["MORVANED"], "--port", port, "--socket", self.socket,
                                         "--read-only-socket", self.read_only_socket],
                                        stderr=(directory / "daemon.log").open("w"))
        wait_until(lambda: os.path.exists(self.socket) and os.path.exists(self.read_only_socket),
                   "the daemon's sockets")

    def stop(self) -> None:
        self.process.terminate()
        self.process.wait(timeout=20)


@pytest.fixture(scope="session")
def simulator(tmp_path_factory: pytest.TempPathFactory) -> Iterator[Simulator]:
    """A simulator for Boards on its port."""
    sim = Simulator(tmp_path_factory.mktemp("sim"))
    yield sim
    sim.stop()


@pytest.fixture(scope="session")
def daemon(tmp_path_factory: pytest.TempPathFactory) -> Iterator[Daemon]:
    """morvaned on a simulator of its own (it holds that port for as long as it runs)."""
    sim = Simulator(tmp_path_factory.mktemp("daemon_sim"))
    server = Daemon(tmp_path_factory.mktemp("daemon"), sim.port)
    server.simulator = sim
    yield server
    server.stop()
    sim.stop()


@dataclass
class Rig:
    board: morvane.Board
    simulator: Simulator


@pytest.fixture(params=["direct", "through_daemon"])
def rig(request: pytest.FixtureRequest) -> Iterator[Rig]:
    """An open Board on a simulator's port, and again through morvaned."""
    if request.param == "direct":
        sim = request.getfixturevalue("simulator")
        port = sim.port
    else:
        server = request.getfixturevalue("daemon")
        sim, port = server.simulator, server.socket
    with morvane.Board(port=port) as board:
        yield Rig(board, sim)
