#!/usr/bin/env python3
"""morvane-publish over a backlog of 10,000 events: against Debian's mosquitto on 127.0.0.1
with TLS and the fleet's ACL (the tests' set-up), one subscriber as the fleet, the
publisher started with the backlog already in its database. Its rate (events the broker
acknowledged per second, from start to the cursor on the last event), its CPU time (user
and system, from /proc) and its peak memory (VmHWM), unpaced and paced; then its CPU while
idle for 10 s, connected, nothing to send.

Usage: /usr/bin/python3 bench/publish_backlog.py BUILD_DIR [EVENTS]"""
import os
import pathlib
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "tests" / "publish"))
from publish_fixture import Broker, Certificates, History, Publisher, Subscriber, wait_for  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def peak_kib(pid):
    for line in open(f"/proc/{pid}/status"):
        if line.startswith("VmHWM:"):
            return int(line.split()[1])
    return 0


def run(program, work, broker, certificates, events, per_second):
    publisher = Publisher(program, f"{work}/{per_second}", broker, certificates,
                          settings={"Broker": {"BacklogPerSecond": str(per_second)}}, start=False)
    history = History(publisher.history_path)
    made = history.add_many(events)
    started = time.monotonic()
    publisher.start()
    done = wait_for(lambda: publisher.cursor() == f"{made[-1]['id']}\n", 3600, step=0.005)
    elapsed = time.monotonic() - started
    assert done, publisher.log_text()
    pid = publisher.process.pid
    cpu, peak = cpu_seconds(pid), peak_kib(pid)
    time.sleep(10)
    idle = cpu_seconds(pid) - cpu
    publisher.stop()
    print(f"BacklogPerSecond={per_second:>9}: {events} events in {elapsed:6.2f} s = {events / elapsed:8.0f} events/s; "
          f"CPU {cpu:5.2f} s ({100 * cpu / elapsed:4.1f} % of one core, {1e6 * cpu / events:5.1f} us/event); "
          f"peak memory {peak / 1024:5.1f} MiB; idle afterwards {1000 * idle / 10:4.1f} ms CPU per s")


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    events = int(sys.argv[2]) if len(sys.argv) > 2 else 10000
    program = os.path.join(build, "publish", "morvane-publish")
    with tempfile.TemporaryDirectory() as work:
        certificates = Certificates(work)
        broker = Broker(work, certificates)
        subscriber = Subscriber(broker, certificates, persistent=False)
        try:
            for per_second in (1000000, 1000):
                run(program, work, broker, certificates, events, per_second)
        finally:
            subscriber.stop()
            broker.stop()
    print(subprocess.run(["mosquitto", "-h"], stdout=subprocess.PIPE, text=True).stdout.splitlines()[0])


if __name__ == "__main__":
    main()
