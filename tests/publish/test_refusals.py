"""What the broker or the publisher itself refuses: a clear line in the log, said once; the
reason in the metrics; no spinning (the back-off holds); the backlog kept until it is
mended. The broker's address and the password never appear in the log."""
import json
import os
import subprocess
import threading
import time

from publish_fixture import History, Subscriber, VEHICLE_PASSWORD, wait_for


def wrong_password(publisher):
    with open(publisher.password_file, "w") as f:
        f.write("not-the-password\n")


def readable_password_file(publisher):
    os.chmod(publisher.password_file, 0o644)


def nothing(publisher):
    pass


# The line that says each reason.
LINES = {
    "tls": "the TLS handshake with the broker failed: error:0A000086:SSL routines::certificate verify failed",
    "bad_credentials": "the broker refused the user name or password (Username=, PasswordFile=)",
    "not_authorized": "the broker refused this client: not authorised (Username=, PasswordFile=, the client "
                      "certificate)",
    "password_file": "has mode 0644: others may read it; it must be 0600",
    "publish_refused": "does its ACL let this vehicle write its topics?",
}

CASES = [
    # name, settings, what is spoilt in its files, the reasons a broker may give
    ("wrong_ca", lambda c: {"Broker": {"CAFile": c.other_ca_file}}, nothing, ["tls"]),
    # The broker's certificate names localhost, not the address it is reached at.
    ("wrong_host", lambda c: {"Broker": {"Address": "127.0.0.1"}}, nothing, ["tls"]),
    # mosquitto says "not authorised" to a wrong password under MQTT 5.
    ("wrong_password", lambda c: {}, wrong_password, ["bad_credentials", "not_authorized"]),
    ("mode_0644", lambda c: {}, readable_password_file, ["password_file"]),
    # The topics of another vehicle than the user's: mosquitto refuses the last will's
    # topic at once, or else each message.
    ("acl", lambda c: {"Topics": {"VehicleId": "vehicle-2"}}, nothing, ["not_authorized", "publish_refused"]),
]
SECONDS = 7


def metrics(cli, publisher):
    environment = dict(os.environ, MORVANE_PUBLISH_STATUS=publisher.status_path, MORVANE_PORT="/nonexistent")
    return subprocess.run([cli, "metrics"], env=environment, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                          text=True).stdout


def test_each_refusal_is_said_once_counted_and_keeps_the_backlog(broker, certificates, publisher_in):
    subscriber = Subscriber(broker, certificates)
    publishers = {}
    for name, settings, spoil, reasons in CASES:
        publisher = publisher_in(f"publisher-{name}", settings=settings(certificates), start=False)
        spoil(publisher)
        History(publisher.history_path).add_many(5)
        publisher.start()
        publishers[name] = publisher
    time.sleep(SECONDS)

    cli = os.environ["MORVANE_CLI"]
    for name, settings, spoil, reasons in CASES:
        publisher = publishers[name]
        log = publisher.log_text()
        status = publisher.status()
        assert publisher.running(), name
        reason = status["down_reason"]
        assert reason in reasons and not status["connected"], (name, status, log)
        assert log.count(LINES[reason]) == 1, (name, log)
        assert "MESSAGE_ID=387dd8f44ef64d33bb5063dd52891384" in log and f"MORVANE_PUBLISH_REASON={reason}" in log
        # Tried again with a growing pause, not in a loop: 1, 1-2, 2-4 s.
        assert 1 <= status["failures"][reason] <= 4, (name, status)
        assert status["waiting"] == 5 and publisher.cursor() is None, name
        for secret in ("localhost", "127.0.0.1", str(broker.port) + " ", VEHICLE_PASSWORD):
            assert secret not in log, (name, secret, log)
        shown = metrics(cli, publisher)
        assert f'morvane_publish_down_reason{{reason="{reason}"}} 1' in shown, shown
        assert "morvane_publish_connected 0" in shown and "morvane_publish_waiting 5" in shown
        assert f'morvane_publish_connection_failures_total{{reason="{reason}"}}' in shown
        # As Prometheus reads them (Debian's promtool).
        assert subprocess.run(["promtool", "check", "metrics"], input=shown, text=True,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT).returncode == 0

    # Mended, the backlog goes out: the password file's mode at the next attempt, without a
    # restart; the others after a restart with the configuration mended.
    os.chmod(publishers["mode_0644"].password_file, 0o600)
    for name in ("wrong_ca", "wrong_host", "wrong_password", "acl"):
        publishers[name].stop()
        publishers[name] = publisher_in(f"publisher-{name}")
    for name, publisher in publishers.items():
        # The pause before the next attempt has grown to 4 to 16 s by now.
        assert wait_for(lambda: publisher.cursor() == "5\n", 30), (name, publisher.log_text())
    subscriber.drain(0.5)
    assert len({e["event_id"] for e in subscriber.events()}) == 5 * len(CASES)
