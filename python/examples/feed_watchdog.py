#!/usr/bin/env python3
"""Enables the board's watchdog and feeds it until SIGTERM or Ctrl-C, then disables it.

    python3 feed_watchdog.py [PORT] [TIMEOUT_SECONDS]
"""
import signal
import sys
import threading

import morvane


def main() -> int:
    port = sys.argv[1] if len(sys.argv) > 1 else None
    timeout = int(sys.argv[2]) if len(sys.argv) > 2 else 60
    stop = threading.Event()
    for signum in (signal.SIGTERM, signal.SIGINT):
        signal.signal(signum, lambda *_: stop.set())
    with morvane.Board(port=port) as board:
        board.watchdog.set(enabled=True, timeout=timeout)
        print(f"watchdog enabled: {timeout} s, fed every {max(1, timeout // 3)} s", flush=True)
        while not stop.wait(max(1, timeout // 3)):
            board.watchdog.feed()
        board.watchdog.set(enabled=False)
        print("stopped, watchdog disabled")
    return 0


if __name__ == "__main__":
    sys.exit(main())
