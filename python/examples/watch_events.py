#!/usr/bin/env python3
"""Prints the board's events as they come, with asyncio, until none has come for a minute.

    python3 watch_events.py [PORT]
"""
import asyncio
import sys
import time

import morvane


async def watch(board: morvane.Board) -> None:
    stream = board.events(timeout=60)
    async for event in stream:
        stamp = time.strftime("%H:%M:%S", time.localtime(event.time))
        flags = "" if event.flags is None else f" {event.flags!r}"
        print(f"{stamp} {event.kind.value}{flags}", flush=True)
    if stream.dropped:
        print(f"{stream.dropped} events dropped: read too slowly")


def main() -> int:
    with morvane.Board(port=sys.argv[1] if len(sys.argv) > 1 else None) as board:
        asyncio.run(watch(board))
    return 0


if __name__ == "__main__":
    sys.exit(main())
