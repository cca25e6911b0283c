#!/usr/bin/env python3
"""Prints the board's events as they come, with asyncio, while reading the input voltage
every ten seconds, until Ctrl-C or a lost line.

    python3 watch_events.py [PORT]
"""
import asyncio
import sys
import time

import morvane


async def watch(board: morvane.AsyncBoard) -> None:
    async with board.events() as events:
        async for event in events:
            stamp = time.strftime("%H:%M:%S", time.localtime(event.time))
            flags = "" if event.flags is None else f" {event.flags}"
            print(f"{stamp} {event.kind.value}{flags}", flush=True)


async def poll(board: morvane.AsyncBoard) -> None:
    while True:
        volts = await board.input_voltage()
        print(f"input {volts:.2f} V", flush=True)
        await asyncio.sleep(10)


async def main(port: "str | None") -> int:
    async with morvane.AsyncBoard(port) as board:
        try:
            await asyncio.gather(watch(board), poll(board))
        except morvane.LineLostError as failure:
            print(failure, file=sys.stderr)
            return 1
    return 0


if __name__ == "__main__":
    try:
        sys.exit(asyncio.run(main(sys.argv[1] if len(sys.argv) > 1 else None)))
    except KeyboardInterrupt:
        sys.exit(130)
