#!/usr/bin/env python3
"""Prints every reading of the board as one JSON object; a reading that fails shows its
error instead (a battery module that is absent, say).

    python3 read_all_json.py [PORT]
"""
import enum
import json
import sys

import morvane


def readings(section) -> dict:
    values = {}
    for name in sorted(dir(type(section))):
        if isinstance(getattr(type(section), name), property):
            try:
                value = getattr(section, name)
            except morvane.MorvaneError as failure:
                value = {"error": failure.text, "code": failure.code}
            if isinstance(value, enum.Enum):
                value = value.name
            elif hasattr(value, "_asdict"):
                value = value._asdict()
            values[name] = value
    return values


def main() -> int:
    try:
        with morvane.Board(port=sys.argv[1] if len(sys.argv) > 1 else None) as board:
            report = readings(board)
            report["poe"] = readings(board.poe)
            report["poe"]["ports"] = {port.number: readings(port) for port in board.poe.ports}
            report["battery"] = readings(board.battery)
            report["watchdog"] = readings(board.watchdog)
    except morvane.MorvaneError as failure:
        print(failure, file=sys.stderr)
        return 1
    print(json.dumps(report, indent=2))
    return 0


if __name__ == "__main__":
    sys.exit(main())
