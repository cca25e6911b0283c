#!/usr/bin/env python3
"""Start-up of the utility's window (utility_showcase --startup-report) against the
simulated board (unpaced): the time from launch until the window is shown and until
Config 1's staged load has finished, how late its last step starts against its schedule
(nine 100 ms spacings put it 0.9 s after the first; the step itself holds a 50 ms pause
between its two queries), and the peak memory.

Usage: bench/utility_startup.py BUILD_DIR [RUNS]
Prints the minimum, median and maximum of each figure over RUNS runs (default 10)."""
import os
import statistics
import subprocess
import sys
import tempfile
import time


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    sim_binary = os.path.join(build, "simulator", "morvane-sim")
    utility = os.path.join(build, "utility", "showcase", "utility_showcase")
    with tempfile.TemporaryDirectory() as work:
        port = os.path.join(work, "port")
        sim = subprocess.Popen([sim_binary, "--link", port, "--no-console"],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            for _ in range(200):
                if os.path.exists(port):
                    break
                time.sleep(0.05)
            shown, loaded, late, last_step, peak = [], [], [], [], []
            env = dict(os.environ, QT_QPA_PLATFORM=os.environ.get("QT_QPA_PLATFORM", "offscreen"))
            for _ in range(runs):
                rss_file = os.path.join(work, "rss")
                launched = time.time()
                out = subprocess.run(["/usr/bin/time", "-o", rss_file, "-f", "%M", utility, "--port", port,
                                      "--startup-report"], env=env, capture_output=True, text=True,
                                     timeout=60, check=True).stdout
                moments = dict(line.split() for line in out.splitlines() if line.strip())
                shown.append(float(moments["shown"]) - launched)
                loaded.append(float(moments["config1-loaded"]) - launched)
                late.append(float(moments["config1-last-step"]) - float(moments["config1-first-step"]) - 0.9)
                last_step.append(float(moments["config1-loaded"]) - float(moments["config1-last-step"]))
                with open(rss_file) as f:
                    peak.append(int(f.read().split()[-1]) / 1024)
        finally:
            sim.terminate()
            sim.wait()

    def row(name, values, unit, scale=1.0):
        print(f"{name:<38} min {min(values) * scale:8.1f}  median {statistics.median(values) * scale:8.1f}"
              f"  max {max(values) * scale:8.1f} {unit}")

    print(f"Morvane_Utility start-up, {runs} runs, simulator unpaced")
    row("window shown after launch", shown, "ms", 1000)
    row("Config 1 loaded after launch", loaded, "ms", 1000)
    row("Config 1 last step past its 0.9 s schedule", late, "ms", 1000)
    row("Config 1 last step's own duration", last_step, "ms", 1000)
    row("peak resident memory", peak, "MB")


if __name__ == "__main__":
    main()
