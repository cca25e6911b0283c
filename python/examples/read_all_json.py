#!/usr/bin/env python3
"""Prints every reading of the board as one JSON object, under the keys that
``morvane --json status`` uses; a reading that fails is null (a battery module that is
absent, say).

    python3 read_all_json.py [PORT]
"""
import json
import sys

import morvane


def main() -> int:
    try:
        with morvane.Board(port=sys.argv[1] if len(sys.argv) > 1 else None) as board:
            report = board.snapshot()
    except morvane.MorvaneError as failure:
        print(failure, file=sys.stderr)
        return 1
    print(json.dumps(report, indent=2))
    return 0


if __name__ == "__main__":
    sys.exit(main())
