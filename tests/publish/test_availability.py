"""The fleet can tell a vehicle parked from one that crashed: online on connecting, the last
will when the publisher dies, a clean offline before a shutdown the agent asked for; and
the state, retained, on a change of what matters."""
import json
import os
import signal
import subprocess
import time

from publish_fixture import BOOT_ID, History, Subscriber, retained, wait_for, write_state

AVAILABILITY = "morvane/vehicle-1/availability"
STATE = "morvane/vehicle-1/state"


def on(topic, payload=None):
    return lambda m: m[0] == topic and (payload is None or json.loads(m[1]) == payload)


def test_killed_the_last_will_says_offline(broker, certificates, publisher_in):
    subscriber = Subscriber(broker, certificates)
    publisher = publisher_in()
    assert subscriber.take(on(AVAILABILITY, {"state": "online"}), 10)
    assert wait_for(lambda: (publisher.status() or {}).get("connected") is True, 5)
    publisher.kill(signal.SIGKILL)
    assert subscriber.take(on(AVAILABILITY, {"state": "offline"}), 5)
    assert json.loads(retained(broker, certificates, AVAILABILITY)) == {"state": "offline"}
    # Its status file still says connected; the metrics know better.
    environment = dict(os.environ, MORVANE_PUBLISH_STATUS=publisher.status_path, MORVANE_PORT="/nonexistent")
    shown = subprocess.run([os.environ["MORVANE_CLI"], "metrics"], env=environment, stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL, text=True).stdout
    assert "morvane_publish_connected 0" in shown
    assert 'morvane_publish_down_reason{reason="not_running"} 1' in shown


def test_stopped_it_says_so_and_the_will_stays_unsaid(broker, certificates, publisher_in):
    subscriber = Subscriber(broker, certificates)
    publisher = publisher_in()
    assert subscriber.take(on(AVAILABILITY, {"state": "online"}), 10)
    assert publisher.kill(signal.SIGTERM) == 0
    assert subscriber.take(on(AVAILABILITY, {"state": "offline", "reason": "stopped"}), 5)
    assert json.loads(retained(broker, certificates, AVAILABILITY)) == {"state": "offline", "reason": "stopped"}
    assert publisher.status()["down_reason"] == "stopped"


PENDING = {"action": "poweroff", "reason": "lower_voltage", "at": time.time(), "deadline": None, "requested": True}


def ask_in_state_file(publisher, history):
    write_state(publisher.state_path, ignition=False, pending=PENDING)
    return "lower_voltage"


def ask_in_history(publisher, history):
    history.add("action", "action_requested", "Requesting poweroff (ignition_off)",
                {"action": "poweroff", "reason": "ignition_off", "at_usec": 0},
                boot_id=BOOT_ID)
    return "ignition_off"


def test_a_shutdown_the_agent_asked_for_goes_offline_cleanly(broker, certificates, publisher_in):
    subscriber = Subscriber(broker, certificates)
    for name, ask in [("state_file", ask_in_state_file), ("history", ask_in_history)]:
        publisher = publisher_in(name, settings={"Topics": {"VehicleId": "vehicle-1"}})
        history = History(publisher.history_path)
        assert subscriber.take(on(AVAILABILITY, {"state": "online"}), 10), name
        before = history.add("ignition", "ignition_off", "Ignition off")
        reason = ask(publisher, history)
        clean = {"state": "offline", "reason": reason}
        message = subscriber.take(on(AVAILABILITY, clean), 5)
        assert message, (name, publisher.log_text())
        # What the agent recorded before went first.
        ids = [json.loads(m[1]).get("event_id") for m in subscriber.received[:subscriber.received.index(message)]]
        assert before["event_id"] in ids, name
        time.sleep(0.5)
        assert publisher.running() and publisher.status()["down_reason"] == "parked", name
        assert publisher.kill(signal.SIGTERM) == 0
        # Stopped by the shutdown: the clean message stays, neither the will nor "stopped".
        assert json.loads(retained(broker, certificates, AVAILABILITY)) == clean, name
        assert "offline: the agent asked for poweroff" in publisher.log_text()
        subscriber.received.clear()


def test_the_state_is_retained_and_sent_again_when_the_ignition_changes(broker, certificates, publisher_in):
    subscriber = Subscriber(broker, certificates)
    publisher = publisher_in(start=False)
    first = write_state(publisher.state_path, ignition=True)
    publisher.start()
    message = subscriber.take(on(STATE), 10)
    assert message and json.loads(message[1]) == first
    assert json.loads(retained(broker, certificates, STATE)) == first
    # The agent's polls that change nothing of note are not sent before IntervalSec.
    for _ in range(3):
        time.sleep(0.3)
        write_state(publisher.state_path, ignition=True)
    subscriber.drain(0.5)
    assert [m for m in subscriber.received if m[0] == STATE] == [message]
    changed = write_state(publisher.state_path, ignition=False)
    message = subscriber.take(lambda m: m[0] == STATE and json.loads(m[1]) == changed, 3)
    assert message
