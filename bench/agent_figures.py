#!/usr/bin/env python3
"""morvane-agent's figures against morvane-sim paced like the real line (115200 baud) behind
morvaned: the agent's share of the line's time at the defaults (from the daemon's request
counters and the time a request takes on this line), its processor time per hour, the time
from the ignition going off to the power-off request against OffDelaySec=, and how long
a restart of the daemon keeps the agent from the board.

    agent_figures.py MORVANE_SIM MORVANED MORVANE_AGENT MORVANE [SECONDS]

No logind is reached: the system bus is pointed at a path where none listens, so the
request is the agent's attempt (logged), and nothing acts on this machine."""
import os
import re
import subprocess
import sys
import tempfile
import threading
import time


def counters(morvane, socket):
    out = subprocess.run([morvane, "--port", socket, "metrics"], capture_output=True, text=True).stdout
    answered = re.search(r'morvaned_requests_total\{outcome="answered"\} (\d+)', out)
    return int(answered.group(1)) if answered else 0


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class Agent:
    def __init__(self, binary, work, socket, config):
        path = os.path.join(work, "agent.conf")
        with open(path, "w") as file:
            file.write(config)
        env = dict(os.environ, MORVANE_PORT=socket, DBUS_SYSTEM_BUS_ADDRESS="unix:path=" + work + "/no-bus")
        env.pop("JOURNAL_STREAM", None)
        self.lines = []
        self.process = subprocess.Popen([binary, "--config", path, "--state-file", os.path.join(work, "state.json")],
                                        env=env, stderr=subprocess.PIPE, text=True)
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stderr:
            self.lines.append((time.monotonic(), line))

    def wait_for(self, text, limit):
        end = time.monotonic() + limit
        while time.monotonic() < end:
            for when, line in self.lines:
                if text in line:
                    return when
            time.sleep(0.02)
        return None

    def stop(self):
        self.process.terminate()
        self.process.wait()


def main(sim, daemon, agent_binary, morvane, seconds=120):
    work = tempfile.mkdtemp(prefix="agent-figures-")
    port, socket = os.path.join(work, "port"), os.path.join(work, "morvane.sock")
    board = subprocess.Popen([sim, "--pace-baud", "115200", "--link", port], stdin=subprocess.PIPE,
                             stdout=subprocess.DEVNULL, text=True)
    time.sleep(0.5)
    start_daemon = lambda: subprocess.Popen([daemon, "--port", port, "--socket", socket], stderr=subprocess.DEVNULL)
    relay = start_daemon()
    time.sleep(0.5)

    # What one request costs on this line: the whole status, timed, over its requests.
    before = counters(morvane, socket)
    began = time.monotonic()
    for _ in range(3):
        subprocess.run([morvane, "--port", socket, "status"], capture_output=True)
    took = time.monotonic() - began
    requests = counters(morvane, socket) - before
    per_request = took / requests
    print(f"a request on the paced line: {per_request * 1000:.2f} ms ({requests} requests in {took:.2f} s)")

    agent = Agent(agent_binary, work, socket, "")
    time.sleep(3)
    before, cpu_before, began = counters(morvane, socket), cpu_seconds(agent.process.pid), time.monotonic()
    time.sleep(seconds)
    elapsed = time.monotonic() - began
    # The second counters call is not the agent's: one metrics run's requests, counted above.
    agent_requests = counters(morvane, socket) - before - requests / 3
    rate = agent_requests / elapsed
    print(f"the agent at the defaults: {rate:.2f} requests/s, {rate * per_request * 100:.1f} % of the line's time; "
          f"{(cpu_seconds(agent.process.pid) - cpu_before) / elapsed * 3600:.1f} s of processor time per hour")

    # The daemon restarted: how long until the agent reads the board again.
    relay.terminate()
    relay.wait()
    restarted = time.monotonic()
    relay = start_daemon()
    back = agent.wait_for("can be reached again", 30)
    print(f"a daemon restart: the agent reads the board again {back - restarted:.2f} s after the daemon is started"
          if back else "a daemon restart: the agent did not come back in 30 s")
    agent.stop()

    # Ignition off to the power-off request, at the defaults (OffDelaySec=30) and at 10 s.
    for delay in (30, 10, 10):
        agent = Agent(agent_binary, work, socket, f"[Ignition]\nOffDelaySec={delay}\n")
        board.stdin.write("ignition on\n")
        board.stdin.flush()
        time.sleep(4)
        board.stdin.write("ignition off\n")
        board.stdin.flush()
        off = time.monotonic()
        asked = agent.wait_for("Requesting poweroff", delay + 10)
        print(f"OffDelaySec={delay}: the power-off requested {asked - off:.2f} s after the ignition went off"
              if asked else f"OffDelaySec={delay}: no request")
        agent.stop()
        board.stdin.write("ignition on\nreplug\n")
        board.stdin.flush()
        relay.terminate()
        relay.wait()
        time.sleep(0.5)
        relay = start_daemon()
        time.sleep(0.5)
    relay.terminate()
    board.stdin.write("quit\n")
    board.stdin.flush()
    board.wait()


if __name__ == "__main__":
    main(*sys.argv[1:5], *(int(a) for a in sys.argv[5:6]))
