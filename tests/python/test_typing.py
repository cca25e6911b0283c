"""What mypy sees is what there is: Debian's mypy --strict passes over the package, its
examples, these tests and a user's program that touches every public name, and fails a
program with a misspelt setting or a reading used as the wrong type."""

import subprocess
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
PYTHON = ROOT / "python"


def mypy(tmp_path: Path, *paths: Path) -> "subprocess.CompletedProcess[str]":
    return subprocess.run(["/usr/bin/mypy", "--strict", "--cache-dir", str(tmp_path / "cache"), *map(str, paths)],
                          cwd=tmp_path, env={"MYPYPATH": str(PYTHON), "PATH": "/usr/bin:/bin"},
                          capture_output=True, text=True, timeout=240)


def test_package_examples_tests_and_a_user_program_pass(tmp_path: Path) -> None:
    checked = mypy(tmp_path, PYTHON / "morvane", PYTHON / "examples", PYTHON / "tools", Path(__file__).parent)
    assert checked.returncode == 0, checked.stdout + checked.stderr
    assert "Success: no issues found" in checked.stdout


@pytest.mark.parametrize("line,error", [
    ("board.set_bluetoth(on=True)", '"Board" has no attribute "set_bluetoth"'),
    ("board.set_wwan(wwan1=True, wwan2=True)", 'Missing named argument "wwan1_wakeup"'),
    ("board.battery.set_delay(second=300)", 'Unexpected keyword argument "second"'),
    ("print(board.input_voltage.name)", '"float" has no attribute "name"'),
    ("board.poe.ports['1']", "No overload variant"),
])
def test_a_mistake_fails(tmp_path: Path, line: str, error: str) -> None:
    program = tmp_path / "mistake.py"
    program.write_text(f"import morvane\n\n\ndef main(board: morvane.Board) -> None:\n    {line}\n")
    checked = mypy(tmp_path, program)
    assert checked.returncode == 1 and error in checked.stdout, checked.stdout + checked.stderr
