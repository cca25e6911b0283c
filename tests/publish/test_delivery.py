"""Events reach the fleet: live within a second, in order, after an outage of the broker,
at least once across kills, paced with live events first, and an old backlog skipped."""
import json
import os
import random
import re
import signal
import threading
import time

from publish_fixture import History, Subscriber, wait_for, write_state

AVAILABILITY = "morvane/vehicle-1/availability"


def online(subscriber, timeout=10):
    return subscriber.take(lambda m: m[0] == AVAILABILITY and json.loads(m[1]) == {"state": "online"}, timeout)


def arrived_ids(subscriber):
    return [event["event_id"] for event in subscriber.events()]


def test_an_alarm_reaches_the_fleet_within_a_second_with_its_text_and_id(broker, certificates, publisher_in):
    subscriber = Subscriber(broker, certificates)
    publisher = publisher_in(start=False)
    history = History(publisher.history_path)
    write_state(publisher.state_path)
    publisher.start()
    assert online(subscriber)
    time.sleep(0.5)
    recorded = time.time()
    alarm = history.add("alarm", "alarm_over_voltage", "Over voltage", {"flags": 1}, at=recorded)
    message = subscriber.take(lambda m: m[0] == "morvane/vehicle-1/event/alarm", 5)
    assert message, publisher.log_text()
    topic, payload, retained, received = message
    event = json.loads(payload)
    assert received - recorded < 1.0
    assert not retained
    assert event["event_id"] == alarm["event_id"] == f"{history.boot_id}-{event['seq']}"
    assert event["text"] == "Over voltage"
    assert event["time"] == recorded  # when the agent saw it, not when it was sent
    assert event["data"] == {"flags": 1}
    assert wait_for(lambda: publisher.cursor() == f"{alarm['id']}\n", 3)


def test_an_outage_of_the_broker_loses_nothing_and_keeps_the_order(broker, certificates, publisher_in):
    subscriber = Subscriber(broker, certificates, client_id="fleet-outage")
    publisher = publisher_in()
    history = History(publisher.history_path)
    assert online(subscriber)
    before = history.add_many(5)
    assert wait_for(lambda: len(subscriber.drain(0.1) and subscriber.events()) >= 5, 5)

    broker.stop()
    stopped, cpu_before = time.monotonic(), publisher.cpu_seconds()
    made = history.add_many(200)
    # The publisher counts what waits, and says it is out of reach.
    assert wait_for(lambda: (publisher.status() or {}).get("waiting") == 200, 5), publisher.status()
    assert publisher.status()["connected"] is False
    assert wait_for(lambda: any(re.fullmatch(r"Out of reach for \d+ s; 200 events waiting", line)
                                for line in publisher.statuses()), 5), publisher.statuses()
    # Out of reach, it waits between attempts (each refused connection included).
    time.sleep(2)
    assert publisher.cpu_seconds() - cpu_before < 0.2 * (time.monotonic() - stopped)
    assert publisher.status()["failures"].get("unreachable", 0) >= 1
    broker.start()

    expected = [e["event_id"] for e in before + made]
    assert wait_for(lambda: set(expected) <= set(arrived_ids(subscriber.drain(0.2) and subscriber)), 30), \
        publisher.log_text()
    arrived = arrived_ids(subscriber)
    # In order: each event's first arrival after the one before it; a duplicate is the same
    # event again with the same id and payload.
    first = [arrived.index(event_id) for event_id in expected]
    assert first == sorted(first)
    by_id = {}
    for event in subscriber.events():
        assert by_id.setdefault(event["event_id"], event) == event
    assert wait_for(lambda: publisher.cursor() == f"{made[-1]['id']}\n", 5)
    assert wait_for(lambda: publisher.statuses()[-1:] == [f"Connected to broker:{broker.port}; 0 waiting"], 5), \
        publisher.statuses()
    assert "READY=1" in publisher.notices[0]
    assert "MESSAGE_ID=edf8e96f8d5c42fc8d64cc46d5d29021" in publisher.log_text()  # the disconnection
    assert publisher.log_text().count("MESSAGE_ID=2a26c716c1f345b68f6cae30c35ad78c") == 2  # connected twice


def test_killed_twenty_times_during_a_backlog_every_event_arrives(broker, certificates, publisher_in):
    subscriber = Subscriber(broker, certificates, client_id="fleet-kills")
    publisher = publisher_in(settings={"Broker": {"BacklogPerSecond": "400"}}, start=False)
    history = History(publisher.history_path)
    made = history.add_many(600)

    # The cursor file is read all along: it is always a whole number and a newline.
    seen, stop = [], threading.Event()

    def watch():
        while not stop.is_set():
            text = publisher.cursor()
            if text is not None:
                seen.append(text)
            time.sleep(0.001)
    watcher = threading.Thread(target=watch)
    watcher.start()
    randomness = random.Random(20)
    try:
        for _ in range(20):
            publisher.start()
            time.sleep(randomness.uniform(0.05, 0.5))
            assert publisher.kill(signal.SIGKILL) == -signal.SIGKILL
        publisher.start()
        assert wait_for(lambda: publisher.cursor() == f"{made[-1]['id']}\n", 30), publisher.log_text()
    finally:
        stop.set()
        watcher.join()
    assert seen and all(re.fullmatch(r"\d+\n", text) for text in seen), set(seen) - {t for t in seen if re.fullmatch(r"\d+\n", t)}
    cursors = [int(text) for text in seen]
    assert cursors == sorted(cursors)  # never back: each run starts where the last one was acknowledged
    subscriber.drain(1)
    assert {e["event_id"] for e in made} <= set(arrived_ids(subscriber))


def test_a_backlog_is_paced_and_live_events_go_first(broker, certificates, publisher_in):
    subscriber = Subscriber(broker, certificates)
    publisher = publisher_in(settings={"Broker": {"BacklogPerSecond": "50"}}, start=False)
    history = History(publisher.history_path)
    backlog = history.add_many(200)  # four seconds of backlog at 50 a second
    publisher.start()
    assert online(subscriber)
    time.sleep(1)
    live = history.add("key", "sleep_key", "Sleep Key")
    message = subscriber.take(lambda m: json.loads(m[1]).get("event_id") == live["event_id"], 3)
    assert message, publisher.log_text()
    sent_before_live = [e["event_id"] for e in subscriber.events()].index(live["event_id"])
    assert 10 < sent_before_live < 150  # paced: neither all of it at once nor held back
    assert wait_for(lambda: publisher.cursor() == f"{live['id']}\n", 10)
    subscriber.drain(0.5)
    backlog_ids = [e["event_id"] for e in subscriber.events() if e["event_id"] != live["event_id"]]
    assert backlog_ids == [e["event_id"] for e in backlog]


def test_a_backlog_older_than_max_age_is_skipped_with_one_event_saying_how_many(broker, certificates,
                                                                                publisher_in):
    subscriber = Subscriber(broker, certificates)
    publisher = publisher_in(settings={"Broker": {"MaxAgeDays": "7"}}, start=False)
    history = History(publisher.history_path)
    history.add_many(30, at=time.time() - 10 * 86400)
    fresh = history.add_many(3)
    publisher.start()
    assert wait_for(lambda: publisher.cursor() == f"{fresh[-1]['id']}\n", 10), publisher.log_text()
    subscriber.drain(0.5)
    events = subscriber.events()
    assert [e["event_id"] for e in events[1:]] == [e["event_id"] for e in fresh]
    skipped = events[0]
    assert skipped["kind"] == "publish" and skipped["name"] == "backlog_skipped"
    assert skipped["data"]["count"] == 30
    assert skipped["text"] == "30 events older than 7 days were not sent"
    assert "30 events older than 7 days were not sent MESSAGE_ID=8eae3fb6888b45d1a1d94856a6828b96" in \
        publisher.log_text()


def test_a_client_certificate_of_the_vehicle_is_its_name_at_the_broker(broker, certificates, publisher_in):
    subscriber = Subscriber(broker, certificates)
    by_certificate = {"Port": str(broker.certificate_port), "CertFile": certificates.vehicle[1],
                      "KeyFile": certificates.vehicle[0], "Username": None, "PasswordFile": None}
    publisher = publisher_in(settings={"Broker": by_certificate}, start=False)
    made = History(publisher.history_path).add_many(3)
    publisher.start()
    assert wait_for(lambda: publisher.cursor() == f"{made[-1]['id']}\n", 10), publisher.log_text()
    subscriber.drain(0.3)
    assert [e["event_id"] for e in subscriber.events()] == [e["event_id"] for e in made]
    # The certificate names vehicle-1: the topics of another vehicle are refused.
    other = publisher_in("other", settings={"Broker": by_certificate, "Topics": {"VehicleId": "vehicle-2"}},
                         start=False)
    History(other.history_path).add_many(1)
    other.start()
    assert wait_for(lambda: (other.status() or {}).get("down_reason") in ("not_authorized", "publish_refused"), 10), \
        other.log_text()
    assert other.cursor() is None


def test_a_database_made_after_the_publisher_started_is_a_backlog(broker, certificates, publisher_in):
    subscriber = Subscriber(broker, certificates)
    publisher = publisher_in(settings={"Broker": {"BacklogPerSecond": "50"}})
    assert online(subscriber)
    # Made elsewhere and moved into place, as a database restored from a backup.
    elsewhere = History(f"{publisher.directory}/elsewhere.db")
    made = elsewhere.add_many(100)
    elsewhere.db.close()
    os.rename(f"{publisher.directory}/elsewhere.db", publisher.history_path)
    time.sleep(1)
    subscriber.drain(0)
    assert 10 < len(subscriber.events()) < 90, (publisher.log_text(), publisher.status())  # paced, not live
    assert wait_for(lambda: publisher.cursor() == f"{made[-1]['id']}\n", 10), publisher.log_text()
    subscriber.drain(0.3)
    assert [e["event_id"] for e in subscriber.events()] == [e["event_id"] for e in made]
