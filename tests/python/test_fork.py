"""A process that forks while its Board is open: the child's Board is closed without
touching the parent's line, and the parent carries on calling and receiving events."""

import os
import subprocess
import sys
import textwrap
from pathlib import Path

import pytest

from conftest import Simulator

PARENT = textwrap.dedent("""
    import os, sys, threading
    import morvane

    with morvane.Board(port=sys.argv[1]) as board, board.events() as events:
        failures = []

        def call() -> None:
            for _ in range(400):
                try:
                    assert board.mcu_version == 21
                except Exception as failure:
                    failures.append(repr(failure))

        caller = threading.Thread(target=call)
        caller.start()
        for child in range(6):
            pid = os.fork()
            if pid == 0:
                # The child's copy of the Board is closed; it may open one of its own.
                try:
                    board.mcu_version
                    os._exit(3)
                except morvane.NotConnectedError:
                    pass
                if sys.argv[2] == "exit":
                    sys.exit(0)  # the interpreter's own exit: atexit, the library's own end
                os._exit(0)
            _, status = os.waitpid(pid, 0)
            assert os.waitstatus_to_exitcode(status) == 0, status
        caller.join()
        assert not failures, failures[:3]
        assert board.is_open and board.mcu_version == 21
    print("parent carried on")
""")


# A child that ends with os._exit, and one that ends with the interpreter's own exit
# (atexit, the library's own end of its connection).
@pytest.mark.parametrize("ending", ["_exit", "exit"])
def test_a_forked_child_leaves_the_parents_line_alone(tmp_path: Path, ending: str) -> None:
    sim = Simulator(tmp_path)
    try:
        script = tmp_path / "parent.py"
        script.write_text(PARENT)
        environment = {**os.environ, "PYTHONPATH": str(Path(__file__).resolve().parents[2] / "python")}
        run = subprocess.run([sys.executable, str(script), sim.port, ending], env=environment, capture_output=True,
                             text=True, timeout=30)
        assert run.returncode == 0 and "parent carried on" in run.stdout, run.stdout + run.stderr
    finally:
        sim.stop()
