"""The whole road: an alarm typed on the simulated board's console, morvaned between the
board and morvane-agent, the agent recording it in its history database, morvane-publish
reading it there and the fleet's subscriber receiving it. logind is never reached: the
system bus is a path where nothing listens, and every action is "ignore"."""
import json
import os
import shutil
import signal
import subprocess
import tempfile

from publish_fixture import Publisher, Subscriber, wait_for

AGENT_CONFIG = """[Board]
PollSec=0.2
[Ignition]
OffAction=ignore
[SleepKey]
Action=ignore
[Alarms]
LowerVoltageAction=ignore
[BatteryModule]
InputLostAction=ignore
LowBatteryAction=ignore
[History]
CommitSec=1
"""


def test_an_alarm_on_the_board_reaches_the_fleet_within_a_second_of_the_agent_recording_it(
        tmp_path, broker, certificates, publisher_in):
    environment = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=f"unix:path={tmp_path}/no-bus")
    environment.pop("JOURNAL_STREAM", None)
    # A Unix socket's path is short: the daemon's goes where a path is.
    sockets = tempfile.mkdtemp(prefix="publish-", dir=os.environ.get("TEST_TMPDIR", "/tmp"))
    socket = f"{sockets}/morvane.sock"
    logs = open(tmp_path / "board.log", "w")
    simulator = subprocess.Popen([os.environ["MORVANE_SIM"], "--link", str(tmp_path / "port")], stdin=subprocess.PIPE,
                                 stdout=logs, stderr=logs, text=True)
    processes = [simulator]
    try:
        assert wait_for(lambda: (tmp_path / "port").exists(), 10)
        daemon = subprocess.Popen([os.environ["MORVANED"], "--port", str(tmp_path / "port"), "--socket",
                                   socket], stdout=logs, stderr=logs)
        processes.append(daemon)
        assert wait_for(lambda: os.path.exists(socket), 10)
        publisher = publisher_in(start=False)
        (tmp_path / "agent.conf").write_text(AGENT_CONFIG)
        agent = subprocess.Popen([os.environ["MORVANE_AGENT"], "--config", str(tmp_path / "agent.conf"),
                                  "--state-file", publisher.state_path, "--history", publisher.history_path],
                                 env=dict(environment, MORVANE_SOCKET=socket),
                                 stdout=logs, stderr=logs)
        processes.append(agent)
        assert wait_for(lambda: os.path.exists(publisher.history_path), 10), (tmp_path / "board.log").read_text()
        subscriber = Subscriber(broker, certificates)
        publisher.start()
        # The agent's state comes first, retained, once the agent has read the board.
        state = subscriber.take(lambda m: m[0] == "morvane/vehicle-1/state", 10)
        assert state and json.loads(state[1])["agent"]["board_reachable"] is True, publisher.log_text()

        simulator.stdin.write("alarm 0x02\n")
        simulator.stdin.flush()
        message = subscriber.take(lambda m: m[0] == "morvane/vehicle-1/event/alarm", 10)
        assert message, (publisher.log_text(), (tmp_path / "board.log").read_text())
        topic, payload, retained, received = message
        event = json.loads(payload)
        assert event["text"] == "Lower voltage" and event["name"] == "alarm_lower_voltage"
        assert event["event_id"] == f"{event['boot_id']}-{event['seq']}"
        assert received - event["time"] < 1.0  # within a second of the agent recording it
    finally:
        for process in reversed(processes):
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
                process.wait(10)
        logs.close()
        shutil.rmtree(sockets, ignore_errors=True)
