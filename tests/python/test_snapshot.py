"""board.snapshot(): plain JSON values under the keys of `morvane --json status`, which
the real command prints for the same board."""

import json
import os
import subprocess
from typing import Any

import morvane
from conftest import Simulator


def shape(value: Any) -> Any:
    """The keys of a document, nested, with lists by their first item's shape and length."""
    if isinstance(value, dict):
        return {key: shape(item) for key, item in value.items()}
    if isinstance(value, list):
        return [len(value), shape(value[0]) if value else None]
    return None


def test_snapshot_has_the_keys_of_morvane_json_status(simulator: Simulator) -> None:
    with morvane.Board(port=simulator.port) as board:
        snapshot = board.snapshot()
    text = json.dumps(snapshot)  # plain values: no enum, no named tuple needs a helper
    printed = subprocess.run([os.environ["MORVANE_CLI"], "--json", "status"],
                             env={**os.environ, "MORVANE_PORT": simulator.port,
                                  "LD_LIBRARY_PATH": os.path.dirname(os.environ["MORVANE_LIBRARY"])},
                             capture_output=True, text=True, timeout=60, check=True).stdout
    status = json.loads(printed)
    assert shape(json.loads(text)) == shape(status)
    # The values the board gives are the command's too.
    for section, key in [("versions", "bios"), ("versions", "mcu_firmware"), ("versions", "pcb_revision"),
                         ("system", "input_voltage_mv"),
                         ("system", "power_type"), ("watchdog", "timeout_s"), ("radios", "sim_card_wwan1"),
                         ("io", "pcie_mode"), ("power", "protection_level"), ("power", "alarm"),
                         ("battery", "state"), ("battery", "firmware"), ("battery", "threshold_range"),
                         ("battery", "dtp"), ("power", "power_off_delay_code"), ("battery", "battery_current_ma"),
                         ("poe", "firmware"), ("poe", "total_output_w")]:
        assert snapshot[section][key] == status[section][key], (section, key)  # type: ignore[index]
    assert snapshot["poe"]["ports"] == status["poe"]["ports"]  # type: ignore[index]
    # The samples move between two reads; the registers' names and access do not.
    assert [(r["register"], r["name"], r["access"]) for r in snapshot["gsensor"]["registers"]] == [  # type: ignore
        (r["register"], r["name"], r["access"]) for r in status["gsensor"]["registers"]]


def test_a_reading_that_fails_is_null(rig: Any) -> None:
    rig.simulator.console("fault GetBTStatus no-reply times 1")
    snapshot = rig.board.snapshot()
    assert snapshot["radios"]["bluetooth"] is None and snapshot["radios"]["gps"] is not None
