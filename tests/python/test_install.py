"""The package installs as its README says: offline, with Debian's setuptools, into a
virtual environment that sees the system's packages; the wheel carries py.typed."""

import os
import shutil
import subprocess
import sys
import zipfile
from pathlib import Path

SOURCE = Path(__file__).resolve().parents[2] / "python"


def run(*command: str, cwd: Path) -> str:
    environment = {"PATH": "/usr/bin:/bin", "HOME": str(cwd), "PIP_NO_INDEX": "1", "PIP_DISABLE_PIP_VERSION_CHECK": "1",
                   "MORVANE_LIBRARY": os.environ["MORVANE_LIBRARY"]}
    done = subprocess.run(command, cwd=cwd, env=environment, capture_output=True, text=True, timeout=240)
    assert done.returncode == 0, done.stdout + done.stderr
    return done.stdout


def test_offline_install_into_a_venv_with_system_packages(tmp_path: Path) -> None:
    source = tmp_path / "python"
    shutil.copytree(SOURCE, source, ignore=shutil.ignore_patterns("__pycache__", "build", "*.egg-info"))
    run(sys.executable, "-m", "venv", "--system-site-packages", str(tmp_path / "venv"), cwd=tmp_path)
    pip = str(tmp_path / "venv" / "bin" / "pip")
    run(pip, "wheel", "--no-build-isolation", "--no-index", "--no-deps", "-w", str(tmp_path / "wheels"), str(source),
        cwd=tmp_path)
    (wheel,) = (tmp_path / "wheels").glob("morvane-*.whl")
    names = zipfile.ZipFile(wheel).namelist()
    assert "morvane/py.typed" in names and "morvane/testing.py" in names
    run(pip, "install", "--no-build-isolation", "--no-index", str(source), cwd=tmp_path)
    where = run(str(tmp_path / "venv" / "bin" / "python"), "-c",
                "import morvane, pathlib; print(morvane.library_version());"
                " print((pathlib.Path(morvane.__file__).parent / 'py.typed').exists())", cwd=tmp_path)
    assert where.split() == ["(1,", "0)", "True"]
