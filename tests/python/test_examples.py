"""The examples in python/examples run as a user runs them, against the simulator."""

from __future__ import annotations

import json
import os
import signal
import subprocess
import sys
from pathlib import Path

import morvane
from conftest import Simulator, wait_until

EXAMPLES = Path(__file__).resolve().parents[2] / "python" / "examples"
ENVIRONMENT = {**os.environ, "PYTHONPATH": str(EXAMPLES.parent)}


def test_read_all_json(simulator: Simulator) -> None:
    output = subprocess.run([sys.executable, EXAMPLES / "read_all_json.py", simulator.port], env=ENVIRONMENT,
                            capture_output=True, text=True, timeout=60, check=True).stdout
    report = json.loads(output)
    assert report["versions"]["mcu_firmware_release"] == 21 and report["versions"]["pcb_revision"] == "B"
    assert len(report["poe"]["ports"]) == 8
    assert set(report["watchdog"]) == {"enabled", "timeout_s"}
    assert report["battery"]["state"] == "Charge Now"


def test_feed_watchdog_stops_cleanly_on_sigterm(simulator: Simulator, tmp_path: Path) -> None:
    log = tmp_path / "out"
    with log.open("w") as out:
        service = subprocess.Popen([sys.executable, EXAMPLES / "feed_watchdog.py", simulator.port, "3"],
                                   env=ENVIRONMENT, stdout=out, stderr=subprocess.STDOUT)
    try:
        wait_until(lambda: "watchdog enabled: 3 s" in log.read_text(), "the watchdog to be enabled")
        service.send_signal(signal.SIGTERM)
        assert service.wait(timeout=30) == 0, log.read_text()
    finally:
        service.kill()
    assert "stopped, watchdog disabled" in log.read_text()
    with morvane.Board(port=simulator.port) as board:
        assert (board.watchdog.enabled, board.watchdog.timeout) == (False, 3)


def test_watch_events_prints_an_alarm_and_leaves_on_ctrl_c(simulator: Simulator, tmp_path: Path) -> None:
    log = tmp_path / "out"
    with log.open("w") as out:
        service = subprocess.Popen([sys.executable, EXAMPLES / "watch_events.py", simulator.port], env=ENVIRONMENT,
                                   stdout=out, stderr=subprocess.STDOUT)
    try:
        wait_until(lambda: "input 12.40 V" in log.read_text(), "the service's first reading")
        simulator.console("alarm 0x04")
        wait_until(lambda: "system_alarm SystemAlarm.OVER_TEMPERATURE" in log.read_text(), "the alarm's line")
        service.send_signal(signal.SIGINT)
        assert service.wait(timeout=30) == 130, log.read_text()
    finally:
        service.kill()
