#!/usr/bin/env python3
"""The Python binding's overhead per call: GetMCUVersion against the unpaced simulator,
from C (mcu_version_calls), through bare ctypes, and as morvane's Board.mcu_version; and
the same calls unconnected, where the library returns at once, so that the figures are
the calls' own cost without the line (the binding's then includes raising its
NotConnectedError).

Usage: bench/python_overhead.py BUILD_DIR [CALLS]
Prints the mean time of one call (µs) for each, best of five runs of CALLS calls
(default 20000), and the binding's cost beyond the C call."""
import ctypes
import os
import subprocess
import sys
import tempfile
import time

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
CALLS = int(sys.argv[2]) if len(sys.argv) > 2 else 20000
RUNS = 5
os.environ["MORVANE_LIBRARY"] = os.path.join(BUILD, "library", "libMorvane.so.1")
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "python"))

import morvane  # noqa: E402
from morvane import _native  # noqa: E402


def per_call(loop) -> float:
    best = float("inf")
    for _ in range(RUNS):
        start = time.perf_counter()
        loop()
        best = min(best, (time.perf_counter() - start) / CALLS * 1e6)
    return best


def main() -> None:
    with tempfile.TemporaryDirectory() as work:
        port = os.path.join(work, "port")
        sim = subprocess.Popen([os.path.join(BUILD, "simulator", "morvane-sim"), "--link", port, "--no-console"],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            for _ in range(200):
                if os.path.exists(port):
                    break
                time.sleep(0.05)
            caller = os.path.join(BUILD, "bench", "mcu_version_calls")
            board = morvane.Board(port=port)
            function = _native.export("GetMCUVersion")
            version = ctypes.c_int32()

            def bare() -> None:
                for _ in range(CALLS):
                    function(ctypes.byref(version))

            def binding() -> None:
                for _ in range(CALLS):
                    try:
                        board.mcu_version
                    except morvane.NotConnectedError:
                        pass

            rows = []
            for connected, target in (("connected", port), ("not connected", "-")):
                c = min(float(subprocess.check_output([caller, target, str(CALLS)], text=True)) for _ in range(RUNS))
                if target != "-":
                    board.open()
                rows.append((connected, c, per_call(bare), per_call(binding)))
                board.close()
        finally:
            sim.terminate()
            sim.wait()
    print(f"GetMCUVersion, mean of {CALLS} calls, best of {RUNS} runs (µs per call):")
    for connected, c, raw, bound in rows:
        print(f"  {connected}:")
        print(f"    C caller              {c:8.2f}")
        print(f"    bare ctypes           {raw:8.2f}   ({raw - c:+.2f})")
        print(f"    Board.mcu_version     {bound:8.2f}   ({bound - c:+.2f})")


if __name__ == "__main__":
    main()
