"""The pieces the publisher's tests are made of: certificates made with openssl, Debian's
mosquitto on 127.0.0.1 with TLS, passwords and an ACL, a subscriber (mosquitto_sub), a
history database written as the agent writes it, the agent's state file, and
morvane-publish itself as a process."""
import json
import os
import pathlib
import queue
import shutil
import signal
import socket
import sqlite3
import subprocess
import tempfile
import threading
import time
import uuid

BOOT_ID = open("/proc/sys/kernel/random/boot_id").read().strip()
FLEET_PASSWORD = "fleet-secret"
VEHICLE = "vehicle-1"
VEHICLE_PASSWORD = "vehicle-secret-17"


def run(*command, **kwargs):
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kwargs)


def make_authority(directory, name):
    key, cert = f"{directory}/{name}.key", f"{directory}/{name}.crt"
    run("openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
        "-keyout", key, "-out", cert, "-days", "2", "-subj", f"/CN={name}")
    return key, cert


def make_certificate(directory, name, authority, alt_names=None):
    key, request, cert = (f"{directory}/{name}.key", f"{directory}/{name}.csr", f"{directory}/{name}.crt")
    run("openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
        "-keyout", key, "-out", request, "-subj", f"/CN={name}")
    extensions = f"{directory}/{name}.ext"
    with open(extensions, "w") as f:
        if alt_names:
            f.write(f"subjectAltName={alt_names}\n")
    run("openssl", "x509", "-req", "-in", request, "-CA", authority[1], "-CAkey", authority[0],
        "-CAcreateserial", "-out", cert, "-days", "2", "-extfile", extensions)
    os.chmod(key, 0o600)
    return key, cert


class Certificates:
    def __init__(self, directory):
        self.authority = make_authority(directory, "fleet-ca")
        self.other_authority = make_authority(directory, "other-ca")
        self.server = make_certificate(directory, "broker", self.authority, "DNS:localhost")
        self.vehicle = make_certificate(directory, VEHICLE, self.authority)
        self.ca_file = self.authority[1]
        self.other_ca_file = self.other_authority[1]


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(condition, timeout, step=0.02):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(step)
    return condition()


class Broker:
    """mosquitto on 127.0.0.1: TLS with the fleet's authority, user names and passwords, a
    client certificate's name as the user when one is given, and the fleet's ACL. It keeps
    its sessions on disk, so that a subscriber misses nothing across its restarts."""

    def __init__(self, directory, certificates):
        self.directory = directory
        self.port = free_port()
        self.certificate_port = free_port()  # where a vehicle's client certificate is its user name
        self.log = f"{directory}/mosquitto.log"
        passwords = f"{directory}/passwords"
        run("mosquitto_passwd", "-c", "-b", passwords, "fleet", FLEET_PASSWORD)
        run("mosquitto_passwd", "-b", passwords, VEHICLE, VEHICLE_PASSWORD)
        run("mosquitto_passwd", "-b", passwords, "vehicle-2", "vehicle-2-secret")
        acl = f"{directory}/acl"
        with open(acl, "w") as f:
            f.write("user fleet\ntopic read morvane/#\n\npattern write morvane/%u/#\n")
        self.config = f"{directory}/mosquitto.conf"
        with open(self.config, "w") as f:
            f.write(f"""user root
per_listener_settings false
allow_anonymous false
password_file {passwords}
acl_file {acl}
persistence true
persistence_location {directory}/
autosave_interval 1
log_dest file {self.log}
log_type all
connection_messages true
listener {self.port} 127.0.0.1
cafile {certificates.ca_file}
certfile {certificates.server[1]}
keyfile {certificates.server[0]}
require_certificate false
listener {self.certificate_port} 127.0.0.1
cafile {certificates.ca_file}
certfile {certificates.server[1]}
keyfile {certificates.server[0]}
require_certificate true
use_identity_as_username true
""")
        self.process = None
        self.start()

    def start(self):
        self.process = subprocess.Popen(["mosquitto", "-c", self.config], stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)

        def listening():
            try:
                with socket.create_connection(("127.0.0.1", self.port), timeout=0.2):
                    return True
            except OSError:
                return False
        assert wait_for(listening, 10), "mosquitto did not start"

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            self.process.wait(10)
        self.process = None

    def log_text(self):
        try:
            with open(self.log, errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""


DOCS = pathlib.Path(__file__).resolve().parent.parent.parent / "docs"


def schema_problems(messages):
    """The messages whose payload is not as docs/publish-*.schema.json says, with why."""
    import jsonschema
    schemas = {name: json.loads((DOCS / f"publish-{name}.schema.json").read_text())
               for name in ("availability", "state", "event")}
    problems = []
    for topic, payload, retained, at in messages:
        name = "event" if "/event/" in topic else topic.rsplit("/", 1)[-1]
        try:
            jsonschema.validate(json.loads(payload), schemas[name])
            if name == "event":
                assert topic.endswith("/event/" + json.loads(payload)["kind"]), "the topic is not its kind's"
        except (jsonschema.ValidationError, json.JSONDecodeError, AssertionError, KeyError) as error:
            problems.append((topic, payload, str(error).splitlines()[0]))
    return problems


class Subscriber:
    """mosquitto_sub as the fleet: every message under morvane/, with its retained flag.
    Every subscriber of a test is in made; each message it got is checked against its
    schema when the test ends."""
    made = []

    def __init__(self, broker, certificates, topic="morvane/#", client_id=None, persistent=True):
        Subscriber.made.append(self)
        self.everything = []
        self.messages = queue.Queue()
        self.received = []
        command = ["mosquitto_sub", "-h", "localhost", "-p", str(broker.port), "--cafile", certificates.ca_file,
                   "-u", "fleet", "-P", FLEET_PASSWORD, "-t", topic, "-q", "1", "-F", "%r %t %p", "-V", "mqttv5"]
        if persistent:
            command += ["-c", "-i", client_id or f"fleet-{uuid.uuid4().hex[:8]}", "-x", "600"]
        self.process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        # Subscribed once a retained message or a probe of its own comes through: there is
        # no other sign; a short pause serves for a fresh broker.
        time.sleep(0.5)

    def _read(self):
        for line in self.process.stdout:
            retained, topic, payload = line.rstrip("\n").split(" ", 2)
            self.messages.put((topic, payload, retained == "1", time.time()))

    def take(self, predicate, timeout):
        """The first message (topic, payload, retained, time received) that satisfies
        predicate, waiting at most timeout seconds; the ones before it are kept in
        received."""
        deadline = time.monotonic() + timeout
        while True:
            for message in self.received:
                if predicate(message):
                    return message
            remaining = deadline - time.monotonic()
            try:
                # What has come already is taken even when the time is up.
                message = self.messages.get(timeout=remaining) if remaining > 0 else self.messages.get_nowait()
                self.received.append(message)
                self.everything.append(message)
            except queue.Empty:
                return None

    def drain(self, seconds):
        """Everything that arrives within seconds more."""
        self.take(lambda m: False, seconds)
        return self.received

    def events(self):
        return [json.loads(payload) for topic, payload, retained, at in self.received if "/event/" in topic]

    def stop(self):
        self.process.terminate()
        self.process.wait(5)


def retained(broker, certificates, topic):
    """The retained message of topic, as a new subscriber sees it (None when there is none)."""
    result = subprocess.run(["mosquitto_sub", "-h", "localhost", "-p", str(broker.port), "--cafile",
                             certificates.ca_file, "-u", "fleet", "-P", FLEET_PASSWORD, "-t", topic,
                             "--retained-only", "-C", "1", "-W", "2", "-F", "%p"],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    return result.stdout.strip() or None


SCHEMA = """
CREATE TABLE samples (
  time   REAL NOT NULL,
  series TEXT NOT NULL,
  value  REAL,
  PRIMARY KEY (time, series)
) WITHOUT ROWID;
CREATE TABLE events (
  id      INTEGER PRIMARY KEY AUTOINCREMENT,
  time    REAL    NOT NULL,
  boot_id TEXT    NOT NULL,
  seq     INTEGER NOT NULL,
  kind    TEXT    NOT NULL CHECK (kind IN ('key', 'alarm', 'battery', 'ignition', 'action')),
  name    TEXT    NOT NULL,
  text    TEXT    NOT NULL,
  data    TEXT    NOT NULL CHECK (json_type(data) = 'object'),
  UNIQUE (boot_id, seq)
);
CREATE INDEX events_by_time ON events(time);
CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);
INSERT INTO meta VALUES ('schema_version', '1'), ('sample_sec', '300');
"""

# Events as the agent records them, each kind with one of its texts.
EVENT_KINDS = [
    ("alarm", "alarm_lower_voltage", "Lower voltage", {"event": "alarm_lower_voltage", "flags": 2}),
    ("key", "sleep_key", "Sleep Key", {"event": "sleep_key", "action": "suspend"}),
    ("battery", "battery_vin_lost", "Vin lost", {"event": "battery_vin_lost", "value": 1}),
    ("ignition", "ignition_off", "Ignition off", {"event": "ignition_off"}),
]


class History:
    """The agent's history database, written as the agent writes it: WAL, each event
    committed at once."""

    def __init__(self, path, boot_id=None):
        self.path = path
        self.boot_id = boot_id or str(uuid.uuid4())
        self.db = sqlite3.connect(path, isolation_level=None, check_same_thread=False)
        self.db.execute("PRAGMA journal_mode=WAL")
        if not self.db.execute("SELECT name FROM sqlite_master WHERE name='events'").fetchone():
            self.db.executescript(SCHEMA)
        self.seq = self.db.execute("SELECT coalesce(max(seq), 0) FROM events WHERE boot_id=?",
                                   (self.boot_id,)).fetchone()[0]
        self.lock = threading.Lock()

    def add(self, kind="alarm", name="alarm_lower_voltage", text="Lower voltage", data=None, at=None, boot_id=None):
        with self.lock:
            self.seq += 1
            boot = boot_id or self.boot_id
            cursor = self.db.execute(
                "INSERT INTO events (time, boot_id, seq, kind, name, text, data) VALUES (?,?,?,?,?,?,?)",
                (time.time() if at is None else at, boot, self.seq, kind, name, text, json.dumps(data or {})))
            return {"id": cursor.lastrowid, "event_id": f"{boot}-{self.seq}", "kind": kind, "name": name,
                    "text": text}

    def add_many(self, count, at=None):
        added = []
        for i in range(count):
            kind, name, text, data = EVENT_KINDS[i % len(EVENT_KINDS)]
            added.append(self.add(kind, name, text, data, at))
        return added


def write_state(path, ignition=True, pending=None, at=None):
    state = {"time": time.time() if at is None else at,
             "board": {"system": {"ignition": ignition, "input_voltage_mv": 12000, "input_frequency_hz": 0,
                                  "power_type": "12V", "power_type_code": 3}},
             "agent": {"version": "1.0.0", "pid": 1, "started": time.time() - 60, "board_reachable": True,
                       "ignition_seen_on": True, "pending": pending, "warnings": [],
                       "watchdog": {"enabled": False, "owner": None, "timeout_s": None, "last_fed": None}}}
    temporary = f"{path}.tmp"
    with open(temporary, "w") as f:
        json.dump(state, f)
    os.rename(temporary, path)
    return state


class Publisher:
    """morvane-publish with its configuration, database, state file and cursor in one
    directory."""

    def __init__(self, program, directory, broker, certificates, settings=None, extra_files=None, start=True):
        self.program = program
        self.directory = directory
        os.makedirs(directory, exist_ok=True)
        self.history_path = f"{directory}/history.db"
        self.state_path = f"{directory}/state.json"
        self.cursor_path = f"{directory}/publish.cursor"
        self.status_path = f"{directory}/publish.status"
        self.log_path = f"{directory}/publish.log"
        password_file = f"{directory}/password"
        with open(password_file, "w") as f:
            f.write(VEHICLE_PASSWORD + "\n")
        os.chmod(password_file, 0o600)
        self.password_file = password_file
        values = {
            "Broker": {"Address": "localhost", "Port": str(broker.port), "CAFile": certificates.ca_file,
                       "Username": VEHICLE, "PasswordFile": password_file, "KeepAliveSec": "5",
                       "BacklogPerSecond": "1000"},
            "Topics": {"VehicleId": VEHICLE},
            "State": {"IntervalSec": "3600"},
        }
        for section, keys in (settings or {}).items():
            values.setdefault(section, {}).update(keys)
        self.config_path = f"{directory}/publish.conf"
        with open(self.config_path, "w") as f:
            for section, keys in values.items():
                f.write(f"[{section}]\n")
                for key, value in keys.items():
                    if value is not None:
                        f.write(f"{key}={value}\n")
        self.process = None
        self.log = None
        # What it tells systemd, through a socket of the test's as NOTIFY_SOCKET (whose path
        # must be short).
        self.notices = []
        self.notify_directory = tempfile.mkdtemp(prefix="notify-", dir=os.environ.get("TEST_TMPDIR", "/tmp"))
        self.notify = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        self.notify.bind(f"{self.notify_directory}/notify")
        self.notify.settimeout(0.2)
        self.listening = True
        self.listener = threading.Thread(target=self._listen, daemon=True)
        self.listener.start()
        if start:
            self.start()

    def _listen(self):
        while self.listening:
            try:
                self.notices.append(self.notify.recv(4096).decode())
            except (socket.timeout, OSError):
                pass

    def statuses(self):
        """The STATUS= lines it told systemd, in order."""
        return [line[len("STATUS="):] for notice in list(self.notices) for line in notice.splitlines()
                if line.startswith("STATUS=")]

    def start(self):
        self.log = open(self.log_path, "a")
        environment = {k: v for k, v in os.environ.items() if k != "JOURNAL_STREAM"}
        environment["NOTIFY_SOCKET"] = f"{self.notify_directory}/notify"
        self.process = subprocess.Popen(
            [self.program, "--config", self.config_path, "--history", self.history_path, "--state-file",
             self.state_path, "--cursor", self.cursor_path],
            stdout=self.log, stderr=self.log, env=environment)

    def kill(self, sig=signal.SIGKILL):
        self.process.send_signal(sig)
        status = self.process.wait(15)
        self.log.close()
        return status

    def cpu_seconds(self):
        """The CPU time it has used, user and system."""
        fields = open(f"/proc/{self.process.pid}/stat").read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def running(self):
        return self.process is not None and self.process.poll() is None

    def log_text(self):
        with open(self.log_path, errors="replace") as f:
            return f.read()

    def status(self):
        try:
            with open(self.status_path) as f:
                return json.load(f)
        except (FileNotFoundError, json.JSONDecodeError):
            return None

    def cursor(self):
        try:
            with open(self.cursor_path) as f:
                return f.read()
        except FileNotFoundError:
            return None

    def stop(self):
        if self.running():
            self.kill(signal.SIGTERM)
        self.listening = False
        self.listener.join()
        self.notify.close()
        shutil.rmtree(self.notify_directory, ignore_errors=True)
