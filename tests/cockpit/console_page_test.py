#!/usr/bin/python3
"""The page "Morvane board" in the web console, driven in headless Chromium.

Starts the simulated board, morvaned on it, morvane-agent reading the board every second
through the daemon (its logind a mock on a private bus; with no --agent, a stand-in that
replaces the state file as the agent does; the stand-in also writes what the agent would
decide, and stands for an agent that stopped), and cockpit-ws
on 127.0.0.1 with a free port (--local-session: no login, no systemd), with the page of
this tree installed in a scratch data directory. Then checks in the browser that the page
shows the state file's readings and runs no program of its own on the board while the
agent writes it; a new input voltage within 1.5 s and events within 1 s; settings made on
the page (every group the command line has) read back from the board; refused values in
a person's words, checked before anything runs; arrow keys on a closed list send nothing;
the Load Default dialog cancelled by Enter; the health line and the page's status in the
console's menu; the agent stopped (the page reads the board itself, at most every 5 s);
a lost line and the daemon stopped (an empty state, and the page never opens the port);
360 px without horizontal scroll; the page opened with the agent stopped and the board
silent (a spinner, then the reason); axe-core without violations in both themes and in
each state; and no error in the browser's console. Then the same page for a user without
administrative access (cockpit-ws run as nobody).
Run by root (it starts a console for nobody); exits with 77 (skipped) otherwise.

  console_page_test.py --simulator PATH --daemon PATH --cli PATH --page DIR [--agent PATH] [--screenshots DIR]

With --screenshots, pictures of the page at 1400 and 360 px in the light and the dark
theme are saved there.
"""
import argparse
import json
import os
import pwd
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

from selenium import webdriver
from selenium.common.exceptions import TimeoutException
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

# How long a condition without a limit of the may take on a loaded machine.
GENEROUS_S = 60
COCKPIT_WS = "/usr/lib/cockpit/cockpit-ws"
HERE = os.path.dirname(os.path.abspath(__file__))
# The agent's PollSec= as the stand-in keeps it, and how old a state file is stale.
POLL_S = 1
STALE_S = 10

# The page's sections in the order `morvane status` prints them.
SECTIONS = ["versions", "system", "watchdog", "radios", "io", "power", "gsensor", "battery", "poe"]
# Items whose value changes from one reading to the next: their form is checked instead.
CHANGING = {("gsensor", "X"): r"-?\d+", ("gsensor", "Y"): r"-?\d+", ("gsensor", "Z"): r"-?\d+"}
SYSTEM_ALARM_0X1F = "system alarm 0x1F: over voltage, lower voltage, over temperature, lower temperature, fan error"
# What the page shows first for each event typed on the simulator: the board's events as
# `morvane events` prints them (no history), or the agent's entries in its history (one
# for each alarm raised, and its decision after the sleep key).
EVENT_TEXTS = {
    "board": {"alarm 0x1F": SYSTEM_ALARM_0X1F, "key sleep": "sleep key", "alarm 0x01": "system alarm 0x01: over voltage",
              "battery 0x05": "battery event 0x05: low backup battery, under temperature"},
    "history": {"alarm 0x1F": "Fan error", "key sleep": "Sleep key not acted on: SleepKey Action=ignore",
                "alarm 0x01": "Over voltage", "battery 0x05": "Under Temperature"},
}


class Failure(Exception):
    pass


def wait_until(what, condition, limit_s=GENEROUS_S, interval_s=0.05):
    """Polls condition until it gives something true; fails naming `what` after limit_s."""
    deadline = time.monotonic() + limit_s
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() > deadline:
            raise Failure(f"not within {limit_s} s: {what}")
        time.sleep(interval_s)


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Board:
    """morvane-sim behind morvaned, and morvane run against them as the oracle."""

    def __init__(self, scratch, simulator, daemon, cli):
        self.link = os.path.join(scratch, "port")
        self.socket = os.path.join(scratch, "morvane.sock")
        self.read_only_socket = os.path.join(scratch, "morvane-read-only.sock")
        self.cli = os.path.abspath(cli)
        self.test_pids = set()
        self.logs = {name: open(os.path.join(scratch, f"{name}.log"), "w+") for name in ("simulator", "daemon")}
        self.environment = dict(os.environ, MORVANE_SOCKET=self.socket, MORVANE_SMBIOS_TABLE=os.path.join(scratch, "no-smbios"))
        self.simulator = subprocess.Popen([simulator, "--link", self.link, "--pace-baud", "115200", "--processing-delay", "1"],
                                          stdin=subprocess.PIPE, stdout=self.logs["simulator"], stderr=subprocess.STDOUT)
        wait_until("the simulator's port", lambda: os.path.exists(self.link))
        self.daemon_program = daemon
        self.start_daemon()

    def type(self, command):
        self.simulator.stdin.write(f"{command}\n".encode())
        self.simulator.stdin.flush()

    def morvane(self, *args):
        run = subprocess.Popen([self.cli, *args], env=self.environment, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               text=True)
        self.test_pids.add(run.pid)
        stdout, stderr = run.communicate(timeout=GENEROUS_S)
        return subprocess.CompletedProcess(run.args, run.returncode, stdout, stderr)

    def status_text(self):
        """`morvane status` as {section: {label: text}}, without the G-sensor's registers."""
        sections, current = {}, None
        for line in self.morvane("status").stdout.splitlines():
            if not line.startswith(" "):
                current = SECTIONS[len(sections)]
                sections[current] = {}
                continue
            label, value = line.strip().split(":", 1)
            if current == "gsensor" and label.split(" ")[0].isdigit():
                continue
            sections[current][label] = value.strip()
        return sections

    def connected_pids(self):
        """The process ids of the programs that have connected to the daemon so far."""
        pids = []
        with open(self.logs["daemon"].name) as log:
            for line in log:
                words = line.split()
                if len(words) > 2 and words[1] == "pid" and line.rstrip().endswith(" connected"):
                    pids.append(int(words[2]))
        return pids

    def start_daemon(self):
        self.logs["daemon"].seek(0, os.SEEK_END)
        self.daemon = subprocess.Popen([self.daemon_program, "--port", self.link, "--socket", self.socket,
                                        "--read-only-socket", self.read_only_socket],
                                       stdout=self.logs["daemon"], stderr=subprocess.STDOUT)
        wait_until("the daemon's socket", lambda: os.path.exists(self.socket))

    def stop_daemon(self):
        self.daemon.terminate()
        self.daemon.wait(timeout=GENEROUS_S)

    def port_holders(self):
        """The processes other than the simulator that have the board's port open."""
        device = os.path.realpath(self.link)
        holders = []
        for pid in filter(str.isdigit, os.listdir("/proc")):
            if int(pid) == self.simulator.pid:
                continue
            try:
                fds = os.listdir(f"/proc/{pid}/fd")
                if any(os.path.realpath(f"/proc/{pid}/fd/{fd}") == device for fd in fds):
                    with open(f"/proc/{pid}/comm") as comm:
                        holders.append(f"{pid} ({comm.read().strip()})")
            except OSError:
                continue
        return holders

    def read_json(self, *args):
        return json.loads(self.morvane("--json", *args).stdout)

    def stop(self):
        for process in (self.daemon, self.simulator):
            process.terminate()
        for process in (self.daemon, self.simulator):
            process.wait(timeout=GENEROUS_S)


class StandInAgent:
    """What morvane-agent does for the page: every POLL_S, `morvane --json status` through
    the daemon and the state file replaced atomically (temporary file, fsync, rename).
    The test sets what the agent would decide (a pending action, warnings, the watchdog's
    owner) and can stop it, as an agent that has stopped."""

    def __init__(self, scratch, board):
        self.board = board
        self.path = os.path.join(scratch, "run", "state.json")
        os.makedirs(os.path.dirname(self.path), exist_ok=True)
        os.chmod(os.path.dirname(self.path), 0o755)
        self.pids = set()
        self.agent = {"version": "1.0.0", "pid": os.getpid(), "started": time.time(), "board_reachable": True,
                      "ignition_seen_on": True, "pending": None, "warnings": [],
                      "watchdog": {"enabled": False, "owner": None, "timeout_s": None, "last_fed": None}}
        self.running = threading.Event()
        self.running.set()
        self.ended = False
        self.lock = threading.Lock()
        self.polling = threading.Lock()
        self.thread = threading.Thread(target=self.loop, daemon=True)
        self.thread.start()

    def poll(self):
        reading = subprocess.Popen([self.board.cli, "--json", "status"], env=self.board.environment,
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.pids.add(reading.pid)
        output, _ = reading.communicate(timeout=GENEROUS_S)
        try:
            board = json.loads(output) if reading.returncode == 0 else None
        except ValueError:
            board = None
        with self.lock:
            self.agent["board_reachable"] = board is not None
            state = {"time": time.time(), "board": board, "agent": json.loads(json.dumps(self.agent))}
        temporary = self.path + ".new"
        with open(temporary, "w") as file:
            json.dump(state, file)
            file.flush()
            os.fsync(file.fileno())
        os.chmod(temporary, 0o644)
        os.rename(temporary, self.path)

    def loop(self):
        while not self.ended:
            if self.running.wait(timeout=0.2):
                started = time.monotonic()
                with self.polling:
                    if self.running.is_set():
                        self.poll()
                time.sleep(max(0.0, POLL_S - (time.monotonic() - started)))

    def decide(self, **changes):
        with self.lock:
            self.agent.update(changes)

    def stop(self):
        """Once this returns, the file is not written again until resume()."""
        self.running.clear()
        with self.polling:
            pass

    def resume(self):
        self.running.set()

    def end(self):
        self.ended = True
        self.thread.join(timeout=GENEROUS_S)


BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path={socket}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
"""

# The agent as the test runs it: the live readings and the settings read every second,
# no action ever asked of logind (which is a mock on a private bus besides), and its
# samples committed every second unless told otherwise.
AGENT_CONFIG = """[Board]
PollSec=1
SettingsPollSec=1
[Ignition]
OffAction=ignore
[SleepKey]
Action=ignore
[Alarms]
LowerVoltageAction=ignore
OverTemperatureAction=ignore
[BatteryModule]
InputLostAction=ignore
LowBatteryAction=ignore
[History]
CommitSec={commit_s}
"""


class PrivateLogind:
    """python3-dbusmock's logind on a bus of the test's own: the agent never reaches the
    machine's system bus, its logind or its service manager."""

    def __init__(self, scratch):
        config = os.path.join(scratch, "bus.conf")
        with open(config, "w") as file:
            file.write(BUS_CONFIG.format(socket=os.path.join(scratch, "bus")))
        self.bus = subprocess.Popen(["dbus-daemon", f"--config-file={config}", "--print-address", "--nofork"],
                                    stdout=subprocess.PIPE, text=True)
        self.address = self.bus.stdout.readline().strip()
        if scratch not in self.address:
            raise Failure(f"refusing to run: the private bus's address is {self.address!r}")
        environment = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=self.address, DBUS_SESSION_BUS_ADDRESS=self.address)
        self.log = open(os.path.join(scratch, "logind-mock.log"), "w")
        self.mock = subprocess.Popen(["/usr/bin/python3", "-m", "dbusmock", "--system", "--template", "logind"],
                                     env=environment, stdout=self.log, stderr=subprocess.STDOUT)
        wait_until("the mock logind on the private bus", lambda: subprocess.run(
            ["busctl", f"--address={self.address}", "status", "org.freedesktop.login1"],
            capture_output=True).returncode == 0)

    def stop(self):
        for process in (self.mock, self.bus):
            process.terminate()
            process.wait(timeout=GENEROUS_S)


class RealAgent:
    """morvane-agent on the board behind the daemon, writing the state file the page reads."""

    def __init__(self, scratch, board, program, commit_s=1):
        self.board = board
        self.program = program
        self.path = os.path.join(scratch, "run", "state.json")
        os.makedirs(os.path.dirname(self.path))
        os.chmod(os.path.dirname(self.path), 0o755)
        self.config = os.path.join(scratch, "agent.conf")
        with open(self.config, "w") as file:
            file.write(AGENT_CONFIG.format(commit_s=commit_s))
        self.logind = PrivateLogind(scratch)
        # Only the daemon: with MORVANE_PORT naming nothing, the agent never goes to a port.
        self.environment = dict(board.environment, MORVANE_PORT=os.path.join(scratch, "no-port"),
                                DBUS_SYSTEM_BUS_ADDRESS=self.logind.address)
        self.environment.pop("JOURNAL_STREAM", None)
        self.log = open(os.path.join(scratch, "agent.log"), "w")
        self.pids = set()
        self.process = None
        self.resume()

    def resume(self):
        self.process = subprocess.Popen([self.program, "--config", self.config, "--state-file", self.path,
                                         "--history", os.path.join(os.path.dirname(self.path), "history.db")],
                                        env=self.environment, stdout=self.log, stderr=subprocess.STDOUT)
        self.pids.add(self.process.pid)
        wait_until("the agent's state file", lambda: os.path.exists(self.path) and os.path.getmtime(self.path) > time.time() - 2)

    def stop(self):
        if self.process:
            self.process.terminate()
            self.process.wait(timeout=GENEROUS_S)
            self.process = None

    def end(self):
        self.stop()
        self.logind.stop()


def page_pids(board, agent):
    """The programs that have connected to the daemon other than the agent's and the test's."""
    return [pid for pid in board.connected_pids() if pid not in agent.pids and pid not in board.test_pids]


def install_page(scratch, page, board):
    """The page in a data directory of the scratch tree, and the override of its
    configuration that names the daemon's read-only socket, as /etc/cockpit would."""
    share = os.path.join(scratch, "share", "cockpit")
    os.makedirs(share)
    os.symlink(os.path.abspath(page), os.path.join(share, "morvane"))
    config = os.path.join(scratch, "etc", "cockpit")
    os.makedirs(config)
    with open(os.path.join(config, "morvane.override.json"), "w") as override:
        json.dump({"config": {"socket": board.socket, "read_only_socket": board.read_only_socket,
                              "state_file": os.path.join(scratch, "run", "state.json"),
                              "history_database": os.path.join(scratch, "run", "history.db")}}, override)
    # Readable by the unprivileged user's console too.
    os.chmod(scratch, 0o755)


class Console:
    """cockpit-ws on 127.0.0.1 with the page of this tree, run as `user` (root: the one
    running the test), and Chromium on it."""

    def __init__(self, scratch, board, user="root", environ=None):
        self.port = free_port()
        home = os.path.join(scratch, f"home-{user}")
        os.makedirs(home)
        shutil.chown(home, user)
        environment = dict(board.environment, HOME=home,
                           XDG_DATA_DIRS=f"{os.path.join(scratch, 'share')}:/usr/local/share:/usr/share",
                           XDG_CONFIG_DIRS=os.path.join(scratch, "etc"),
                           PATH=f"{os.path.dirname(board.cli)}:{os.environ['PATH']}")
        # The page names the daemon's socket itself, from its configuration.
        environment.pop("MORVANE_SOCKET")
        environment.update(environ or {})
        command = [COCKPIT_WS, "--no-tls", "--address", "127.0.0.1", "--port", str(self.port), "--local-session=cockpit-bridge"]
        if user != "root":
            group = pwd.getpwnam(user).pw_gid
            command = ["setpriv", f"--reuid={user}", f"--regid={group}", "--clear-groups", "--reset-env", "env",
                       *(f"{name}={environment[name]}" for name in ("HOME", "XDG_DATA_DIRS", "XDG_CONFIG_DIRS", "PATH")),
                       *command]
        self.log = open(os.path.join(scratch, f"cockpit-ws-{user}.log"), "w+")
        # A session of its own, so that its bridge and the programs the page runs end with it.
        self.ws = subprocess.Popen(command, env=environment, stdout=self.log, stderr=subprocess.STDOUT, start_new_session=True)
        self.url = f"http://127.0.0.1:{self.port}"
        wait_until("cockpit-ws answering", self.answers)
        options = Options()
        for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                         "--window-size=1400,1000", f"--user-data-dir={os.path.join(scratch, 'chromium-' + user)}"):
            options.add_argument(argument)
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        self.browser = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        self.console_messages = []

    def answers(self):
        try:
            with urllib.request.urlopen(f"{self.url}/cockpit/login", timeout=5):
                return True
        except OSError:
            return False

    def in_page(self):
        self.browser.switch_to.default_content()
        frame = self.browser.find_element(By.CSS_SELECTOR, "iframe[name='cockpit1:localhost/morvane']")
        self.browser.switch_to.frame(frame)

    def run(self, script, *args):
        return self.browser.execute_script(script, *args)

    def text_of(self, element_id):
        return self.run("const e = document.getElementById(arguments[0]); return e && !e.closest('[hidden]') ? e.textContent : null",
                        element_id)

    def collect_console(self):
        self.console_messages += self.browser.get_log("browser")

    def stop(self):
        try:
            self.collect_console()
            with open(self.log.name.replace("cockpit-ws", "browser-console"), "w") as log:
                log.writelines(f"{m['level']} {m['message']}\n" for m in self.console_messages)
            self.browser.quit()
        finally:
            os.killpg(self.ws.pid, signal.SIGTERM)
            self.ws.wait(timeout=GENEROUS_S)


def page_sections(console):
    return console.run("""
        const sections = {};
        for (const card of document.querySelectorAll('#sections > section')) {
            const rows = {};
            for (const dt of card.querySelectorAll('dl > dt')) rows[dt.textContent] = dt.nextElementSibling.textContent;
            sections[card.id.replace('section-', '')] = rows;
        }
        const ports = [...document.querySelectorAll('#poe-ports tbody tr')].map(
            tr => [...tr.children].slice(1).map(cell => cell.textContent).join(', '));
        return { sections, ports };""")


def differences(page, cli):
    """What the page shows otherwise than morvane prints it; empty when they agree."""
    found = []
    for section in SECTIONS:
        expected = dict(cli.get(section, {}))
        if section == "poe":
            for number, shown in enumerate(page["ports"], 1):
                if expected.pop(f"Port {number}", None) != shown:
                    found.append(f"PoE port {number}: page {shown!r}")
        shown = page["sections"].get(section, {})
        if set(shown) != set(expected):
            found.append(f"{section}: page labels {sorted(shown)}, morvane's {sorted(expected)}")
        for label, value in shown.items():
            form = CHANGING.get((section, label))
            if form is not None:
                if not re.fullmatch(form, value):
                    found.append(f"{section} {label}: {value!r} is not {form}")
            elif expected.get(label) != value:
                found.append(f"{section} {label}: page {value!r}, morvane {expected.get(label)!r}")
    return found


def check_sections(console, board):
    """Every section of the page shows what morvane prints of the same board."""
    last = []

    def agree():
        last[:] = differences(page_sections(console), board.status_text())
        return not last

    try:
        wait_until("the page's sections agreeing with morvane status", agree, interval_s=0.3)
    except Failure as failure:
        raise Failure(f"{failure}: " + "; ".join(last))


def setting(console, label):
    """The control of the setting `label`, found through its label as a user finds it."""
    control = console.run("""
        const label = [...document.querySelectorAll('#settings label, #settings button')]
            .find(e => e.textContent === arguments[0]);
        return !label ? null : label.tagName === 'BUTTON' ? label : document.getElementById(label.htmlFor);""", label)
    if control is None:
        raise Failure(f"no control labelled {label!r} among the settings")
    return control


def shown_setting(console, label):
    """What the control of a setting shows: a switch's state, a field's or list's text."""
    return console.run("""
        const c = arguments[0];
        return c.type === 'checkbox' ? c.checked : c.tagName === 'SELECT' ? c.selectedOptions[0]?.text ?? '' : c.value;""",
                       setting(console, label))


def setting_outcome(console, control):
    """The text beside a control: its outcome ("Done", or why it failed)."""
    return console.run("return document.getElementById(arguments[0].getAttribute('aria-describedby').split(' ')[0])"
                       ".textContent", control)


outcome = setting_outcome

# Texts of the command line that a person on the page must never see: its messages'
# prefix, options, result codes, environment variables, hints and usage.
COMMAND_LINE_TEXTS = re.compile(r"\bmorvane[: ]|--|\bRC_|MORVANE_|hint:|Run '|--help")


def check_web_words(text, where):
    found = COMMAND_LINE_TEXTS.findall(text)
    if found or not text.strip():
        raise Failure(f"{where}: {text!r} is not a sentence for a person ({found})")


def typed(console, label, text):
    control = setting(console, label)
    control.send_keys(Keys.CONTROL, "a")
    control.send_keys(text, Keys.ENTER)
    return control


def check_settings(console, board, agent):
    power = board.status_text()["power"]
    watchdog = board.read_json("watchdog", "show")
    board_values = {"Power-off delay": power["Delayed power-off"].split(", ")[1],
                    "Power-on delay": power["Delayed power-on"].split(", ")[1],
                    "Delayed power-off": power["Delayed power-off"].startswith("on"),
                    "Time-out (s)": str(watchdog["timeout_s"]), "Watchdog": watchdog["enabled"],
                    "LED 1": board.read_json("led", "show")["led1"]}
    wait_until(f"the settings showing the board's {board_values}",
               lambda: all(shown_setting(console, label) == value for label, value in board_values.items()))

    # Arrow keys move through a closed list without sending anything; Enter sends the one chosen.
    delay = setting(console, "Power-off delay")
    before = board.read_json("delay", "show")["power_off_delay_s"]
    connected = len(page_pids(board, agent))
    for _ in range(3):
        delay.send_keys(Keys.ARROW_DOWN)
    time.sleep(1)
    if board.read_json("delay", "show")["power_off_delay_s"] != before or outcome(console, delay) != "":
        raise Failure("arrow keys on the closed list of power-off delays changed the board")
    if len(page_pids(board, agent)) != connected:
        raise Failure("arrow keys on the closed list of power-off delays ran morvane")
    delay.send_keys(Keys.END, Keys.ENTER)
    wait_until("the power-off delay's outcome", lambda: outcome(console, delay) == "Done")
    if board.read_json("delay", "show")["power_off_delay_s"] != 18 * 3600:
        raise Failure("the power-off delay chosen on the page (18 h, the last) does not read back")
    wait_until("Done cleared after a few seconds", lambda: outcome(console, delay) == "", limit_s=10)

    # A switch, a field and a list of each group the command line has, read back from the board.
    for label, act, read, expected in (
            ("LED 2", Keys.SPACE, ("led", "show"), lambda d: d["led2"] is True),
            ("USB 2", Keys.SPACE, ("usb", "show"), lambda d: d["usb2"] is False),
            ("Wake-on-LAN", Keys.SPACE, ("wake-on-lan", "show"), lambda d: d["wake_on_lan"] is True),
            ("Battery GPO 1", Keys.SPACE, ("battery", "gpo", "show"), lambda d: d["mdo1"] is True),
            ("SIM of WWAN 1", (Keys.END, Keys.ENTER), ("sim", "show"), lambda d: d["sim_card_wwan1"] == 3),
            ("Low-battery protection", (Keys.END, Keys.ENTER), ("protection", "show"),
             lambda d: d["protection_level_code"] == 3),
            ("Mini-PCIe CN9", (Keys.END, Keys.ENTER), ("pcie-mode", "show"), lambda d: d["pcie_mode"] == "PCIE"),
            ("Battery delay time", (Keys.HOME, Keys.ENTER), ("battery", "delay", "show"),
             lambda d: d["delay_time_s"] == 300)):
        control = setting(console, label)
        control.send_keys(*act) if isinstance(act, tuple) else control.send_keys(act)
        wait_until(f"{label}'s outcome", lambda: outcome(console, control) == "Done")
        shown = board.read_json(*read)
        if not expected(shown):
            raise Failure(f"{label} set on the page: the board reads back {shown}")
    alarm = typed(console, "Alarm time", "07:15:30")
    wait_until("the alarm time's outcome", lambda: outcome(console, alarm) == "Done")
    if board.read_json("alarm", "show")["alarm"] != "07:15:30":
        raise Failure(f"the alarm time set on the page reads back as {board.read_json('alarm', 'show')}")
    unsaved = console.text_of("settings-unsaved") or ""
    if "not yet saved" not in unsaved:
        raise Failure(f"after changes, no notice that they are not saved to flash: {unsaved!r}")

    timeout = typed(console, "Time-out (s)", "45")
    wait_until("the watchdog time-out's outcome", lambda: outcome(console, timeout) == "Done")
    if board.read_json("watchdog", "show")["timeout_s"] != 45:
        raise Failure("the watchdog's time-out set to 45 s on the page does not read back")

    # Refused in the browser, in a person's words, before anything runs.
    connected = len(page_pids(board, agent))
    for text in ("2", "256", "4.5", ""):
        refused = typed(console, "Time-out (s)", text) if text else setting(console, "Time-out (s)")
        if not text:
            refused.send_keys(Keys.CONTROL, "a", Keys.DELETE, Keys.ENTER)
        wait_until(f"the refused time-out {text!r} said beside its control",
                   lambda: "from 3 to 255" in outcome(console, refused))
        check_web_words(outcome(console, refused), f"the refused time-out {text!r}")
    if len(page_pids(board, agent)) != connected or board.read_json("watchdog", "show")["timeout_s"] != 45:
        raise Failure("a refused time-out ran morvane")
    typed(console, "Time-out (s)", "45")

    for label in ("Save to flash", "Save the battery module's settings"):
        save = setting(console, label)
        save.send_keys(Keys.ENTER)
        wait_until(f"{label}'s outcome", lambda: outcome(console, save) == "Done")
    try:
        wait_until("the notice of unsaved settings gone", lambda: console.text_of("settings-unsaved") is None, limit_s=10)
    except Failure:
        raise Failure(f"saved to flash, the page still says {console.text_of('settings-unsaved')!r}; "
                      + str(console.run("return [...document.querySelectorAll('.morvane-outcome')].map(e => e.textContent)")))


def check_load_default(console, board, axe):
    defaults = setting(console, "Load Default")
    defaults.send_keys(Keys.ENTER)
    wait_until("the confirmation of Load Default", lambda: console.run("return document.getElementById('defaults-dialog').open"))
    focused = console.run("return document.activeElement.textContent")
    if focused != "Cancel":
        raise Failure(f"the Load Default dialog opens with {focused!r} focused, not Cancel")
    axe.check(console, "the Load Default dialog open")
    console.run("return document.activeElement").send_keys(Keys.ENTER)
    wait_until("the confirmation closed", lambda: not console.run("return document.getElementById('defaults-dialog').open"))
    if outcome(console, defaults) != "" or board.read_json("watchdog", "show")["timeout_s"] != 45:
        raise Failure("Load Default was run although its confirmation was cancelled by Enter")
    defaults.send_keys(Keys.ENTER)
    wait_until("the confirmation of Load Default", lambda: console.run("return document.getElementById('defaults-dialog').open"))
    console.browser.find_element(By.CSS_SELECTOR, "#defaults-dialog button[value='confirm']").click()
    wait_until("Load Default's outcome", lambda: outcome(console, defaults) == "Done")
    if board.read_json("watchdog", "show")["timeout_s"] == 45:
        raise Failure("Load Default confirmed, the watchdog's time-out is still 45 s")


class Axe:
    """axe-core (npm, pinned in package-lock.json) run in the page's frame: no violation."""

    def __init__(self):
        modules = subprocess.run([os.path.join(HERE, "npm_modules.sh")], check=True, capture_output=True, text=True)
        with open(os.path.join(modules.stdout.strip(), "axe-core", "axe.min.js")) as source:
            self.source = source.read()

    def check(self, console, state):
        console.run(self.source + "; window.axe = axe;")
        result = console.browser.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "axe.run(document, {resultTypes: ['violations']}).then(r => done(r.violations.map("
            "v => `${v.id} (${v.impact}): ${v.nodes.map(n => n.target.join(' ')).join(', ')}`)), e => done([String(e)]));")
        if result:
            raise Failure(f"axe-core in the state {state}: {result}")


def check_fits(console, width):
    """No horizontal scroll at `width`: nothing reaches past the page's right edge, other than
    inside the PoE table's own scroller."""
    console.browser.switch_to.default_content()
    console.browser.set_window_size(width, 900)
    console.in_page()
    wait_until(f"the page laid out {width} px wide", lambda: console.run("return window.innerWidth") <= width)
    overflow = console.run("""
        const width = document.documentElement.clientWidth;
        const past = [...document.querySelectorAll('body *')].filter(e => {
            if (e.closest('.morvane-table-scroller') && !e.classList.contains('morvane-table-scroller')) return false;
            if (e.closest('[hidden]') || e.closest('dialog:not([open])')) return false;
            return e.getBoundingClientRect().right > width + 0.5;
        }).map(e => `${e.tagName.toLowerCase()}#${e.id}.${e.className}`);
        return { scroll: document.documentElement.scrollWidth - width, past: past.slice(0, 10) };""")
    if overflow["scroll"] > 0 or overflow["past"]:
        raise Failure(f"at {width} px the page scrolls sideways by {overflow['scroll']} px: {overflow['past']}")


def page_status(console):
    """The page's status in the console's menu, as the shell keeps it."""
    console.browser.switch_to.default_content()
    status = json.loads(console.run("return sessionStorage.getItem('cockpit:page_status') || '{}'"))
    console.in_page()
    return status.get("localhost", {}).get("morvane")


def health(console):
    return console.text_of("health-text") or ""


def check_reads_nothing_itself(console, board, agent):
    """While the agent writes its state, the page runs no program on the board: with the
    agent's history no program of the page's ever connects to the daemon; without it, its
    one event stream."""
    time.sleep(2)
    before = page_pids(board, agent)
    time.sleep(4)
    after = page_pids(board, agent)
    if after != before:
        raise Failure(f"the page ran {len(after) - len(before)} programs on the board in 4 s while the agent wrote its state")
    allowed = 0 if isinstance(agent, RealAgent) else 1
    if len(after) > allowed:
        raise Failure(f"the page has connected {len(after)} programs to the daemon; {allowed} expected")


def check_accessible_names(console):
    unnamed = [f"{e.tag_name}#{e.get_attribute('id')}" for e in console.browser.find_elements(
        By.CSS_SELECTOR, "input, select, button, table, section, fieldset") if e.is_displayed() and not e.accessible_name.strip()]
    if unnamed:
        raise Failure(f"without an accessible name: {unnamed}")


def set_theme(console, style):
    console.browser.switch_to.default_content()
    console.run("localStorage.setItem('shell:style', arguments[0]);"
                "window.dispatchEvent(new CustomEvent('cockpit-style', { detail: { style: arguments[0] } }));", style)
    console.in_page()
    wait_until(f"the page in the {style} theme", lambda: console.run(
        "return document.documentElement.classList.contains('pf-theme-dark')") == (style == "dark"))


def save_screenshots(console, directory):
    """The page at 1400 and 360 px wide, light and dark, whole: cockpit-<theme>.png and
    cockpit-<theme>-360.png."""
    for width, suffix in ((1400, ""), (360, "-360")):
        console.browser.switch_to.default_content()
        console.browser.set_window_size(width, 1000)
        console.in_page()
        console.run("document.activeElement.blur(); window.scrollTo(0, 0)")
        time.sleep(0.5)
        height = console.run("return document.documentElement.scrollHeight")
        console.browser.switch_to.default_content()
        console.browser.set_window_size(width, height + 240)
        for style in ("light", "dark"):
            set_theme(console, style)
            time.sleep(0.5)
            console.browser.save_screenshot(os.path.join(directory, f"cockpit-{style}{suffix}.png"))
    set_theme(console, "light")
    console.browser.switch_to.default_content()
    console.browser.set_window_size(1400, 1000)
    console.in_page()


def check_console_errors(console):
    console.collect_console()
    errors = [m for m in console.console_messages if m["level"] == "SEVERE"]
    if errors:
        raise Failure(f"errors in the browser's console: {errors}")


def raise_until_shown(console, board, command, texts):
    """Types `command` on the simulator every second until the page shows one of `texts`
    first among its events: until its event stream is connected, an event reaches no one."""
    last = [0.0]

    def shown():
        if time.monotonic() - last[0] > 1:
            board.type(command)
            last[0] = time.monotonic()
        return console.run("const e = document.querySelector('#events .morvane-event-text'); return e && e.textContent") in texts
    wait_until(f"one of {texts} first among the events", shown)


def open_page(console):
    console.browser.get(f"{console.url}/morvane")
    wait_until("the shell's menu entry", lambda: console.browser.find_elements(By.LINK_TEXT, "Morvane board"))
    wait_until("the page's frame", lambda: console.browser.find_elements(
        By.CSS_SELECTOR, "iframe[name='cockpit1:localhost/morvane']"))
    console.in_page()
    wait_until("the page's heading", lambda: console.text_of("page-title") == "Morvane board")


def check_limited_access(console, board, axe):
    open_page(console)
    wait_until("the limited access said", lambda: (console.text_of("access") or "").startswith("Limited access"))
    reason = console.text_of("settings-reason") or ""
    if "administrative access" not in reason:
        raise Failure(f"the settings' reason: {reason!r}")
    enabled = console.run("return [...document.querySelectorAll('#settings input, #settings select, #settings button')]"
                          ".filter(e => !e.disabled).map(e => e.id)")
    if enabled:
        raise Failure(f"settings enabled without administrative access: {enabled}")
    # nobody reads the agent's state file, and may not use the daemon's own socket nor the
    # port: events come through the read-only socket.
    check_sections(console, board)
    raise_until_shown(console, board, "battery 0x05", {texts["battery 0x05"] for texts in EVENT_TEXTS.values()})
    axe.check(console, "limited access")


def check_agent_stopped(console, board, agent):
    """The agent stopped: the page says so once its state is stale and reads the board
    itself, at most once every 5 s."""
    agent.stop()
    stopped = time.monotonic()
    wait_until("the page saying the agent stopped", lambda: "morvane-agent" in (console.text_of("stale-notice") or ""),
               limit_s=STALE_S + 5)
    if time.monotonic() - stopped < STALE_S - 1:
        raise Failure("the page took the agent's state for stale before it was")
    before = len(page_pids(board, agent))
    board.type("voltage 11.9")
    wait_until("the page's own reading showing 11.9 V", lambda: console.run(
        "const e = document.querySelector(\"#section-system dd[data-label='Input voltage']\"); return e && e.textContent")
        == "11.9 V", limit_s=12)
    time.sleep(10.5)
    readings = len(page_pids(board, agent)) - before
    if readings > 4:
        raise Failure(f"the page read the board {readings} times in about 12 s; at most once every 5 s was expected")
    agent.resume()
    wait_until("the stale notice gone with the agent back", lambda: console.text_of("stale-notice") is None)


def check_history(console):
    console.browser.refresh()
    console.in_page()
    wait_until("the alarm among the events after a reload", lambda: any(
        "over voltage" in text.lower() for text in console.run(
            "return [...document.querySelectorAll('#events .morvane-event-text')].map(e => e.textContent)")))
    console.browser.find_element(By.XPATH, "//div[@id='history-ranges']/button[text()='1 hour']").click()
    wait_until("a graph of the input voltage recorded", lambda: "now 11.2 V" in (console.text_of("chart-voltage") or "")
               and console.run("return !!document.querySelector('#chart-voltage canvas')"))


def check_agent_decisions(console, agent):
    """The health line and the page's status in the console's menu from the agent's pending
    action; the watchdog's owner in a line of its own."""
    agent.decide(pending={"action": "poweroff", "reason": "ignition_off", "at": time.time() + 120, "deadline": None,
                          "requested": False},
                 watchdog={"enabled": True, "owner": "agent", "timeout_s": 60, "last_fed": time.time()})
    wait_until("the pending power-off in the health line", lambda: health(console).startswith("Power-off pending in"))
    wait_until("the page's status in the console's menu", lambda: (page_status(console) or {}).get("title", "")
               .startswith("Power-off pending in"))
    if page_status(console).get("type") != "error":
        raise Failure(f"the page's status: {page_status(console)}")
    wait_until("the watchdog's owner said", lambda: "morvane-agent feeds the board's watchdog every 30 s (time-out 60 s)"
               in (console.text_of("watchdog-owner") or ""))
    agent.decide(pending=None)
    # The alarm raised a while ago shows again.
    wait_until("the health line without the power-off", lambda: health(console).startswith("Alarm raised"))
    wait_until("the page's status without the power-off", lambda: (page_status(console) or {}).get("type") == "warning")


def check_line_lost(console, board, agent, axe, texts):
    board.type("hangup")
    wait_until("the page saying the board cannot be reached",
               lambda: console.text_of("board-empty-title") == "The board cannot be reached")
    check_web_words(console.text_of("board-empty-text"), "the lost board's empty state")
    wait_until("the settings disabled with the reason", lambda: "once the board can be reached" in
               (console.text_of("settings-reason") or ""))
    wait_until("the event stream's notice", lambda: "No event can reach the page" in (console.text_of("events-notice") or ""))
    check_web_words(console.text_of("events-notice").replace("the page", ""), "the events' notice")
    axe.check(console, "board unreachable")
    board.type("replug")
    wait_until("the page showing the board again", lambda: console.text_of("board-empty") is None
               and console.text_of("sections") is not None)
    wait_until("the event stream's notice gone", lambda: console.text_of("events-notice") is None)
    raise_until_shown(console, board, "alarm 0x01", {texts["alarm 0x01"]})


def check_daemon_stopped(console, board, agent, axe):
    board.stop_daemon()
    wait_until("the empty state of morvaned not running", lambda: console.text_of("board-empty-title")
               == "The board is shared through morvaned, which is not running")
    command = console.text_of("board-empty-command") or ""
    if "systemctl enable --now morvaned" not in command or console.text_of("start-daemon") != "Start morvaned":
        raise Failure(f"the empty state gives {command!r} and no Start button for administrators")
    if health(console) != "morvaned is stopped":
        raise Failure(f"the health line with morvaned stopped: {health(console)!r}")
    axe.check(console, "morvaned stopped")
    # Its readings and its event stream go on trying, through the socket only.
    for _ in range(20):
        holders = board.port_holders()
        if holders:
            raise Failure(f"with morvaned stopped the port is held by {holders}")
        time.sleep(0.25)
    board.start_daemon()
    wait_until("the page reading the board again through the daemon", lambda: console.text_of("board-empty") is None
               and console.text_of("sections") is not None)


def check_silent_board(console, board, agent, axe):
    """The page opened with the agent stopped and the board silent: a spinner while the
    page's own reading waits, then an empty state with the reason; all back once the
    board answers."""
    agent.stop()
    if os.path.exists(agent.path):
        os.remove(agent.path)
    os.kill(board.simulator.pid, signal.SIGSTOP)
    try:
        console.browser.refresh()
        console.in_page()
        wait_until("the spinner while the first reading is awaited", lambda: console.text_of("board-loading") is not None)
        if console.text_of("sections") is not None:
            raise Failure("the readings are shown before any came")
        axe.check(console, "loading")
        wait_until("the silent board's empty state", lambda: console.text_of("board-empty-title") == "The board does not answer")
        axe.check(console, "the board silent")
    finally:
        os.kill(board.simulator.pid, signal.SIGCONT)
    agent.resume()
    wait_until("the readings back", lambda: console.text_of("sections") is not None and console.text_of("board-empty") is None)


def run(arguments, scratch):
    board = Board(scratch, arguments.simulator, arguments.daemon, arguments.cli)
    agent = RealAgent(scratch, board, arguments.agent) if arguments.agent else StandInAgent(scratch, board)
    install_page(scratch, arguments.page, board)
    axe = Axe()
    console = None
    try:
        console = Console(scratch, board)
        browser = console.browser
        print("--- the page loads in the console's shell, its entry in the menu")
        open_page(console)

        print("--- every section shows what morvane status prints, from the agent's state file")
        check_sections(console, board)
        wait_until("the health line OK", lambda: health(console) == "OK")

        print("--- the page runs nothing on the board while the agent writes its state")
        check_reads_nothing_itself(console, board, agent)

        print("--- voltage 11.2 on the simulator shows within 1.5 s (the agent polls every second)")
        board.type("voltage 11.2")
        input_voltage = "#section-system dd[data-label='Input voltage']"
        try:
            WebDriverWait(browser, 1.5, poll_frequency=0.05).until(
                lambda b: b.find_element(By.CSS_SELECTOR, input_voltage).text == "11.2 V")
        except TimeoutException:
            raise Failure("voltage 11.2 not shown within 1.5 s: " + browser.find_element(By.CSS_SELECTOR, input_voltage).text)

        print("--- alarm 0x1F and key sleep appear in the events, newest first, within 1 s each, with their time zone")
        texts = EVENT_TEXTS["history" if isinstance(agent, RealAgent) else "board"]
        for command, text in ((command, texts[command]) for command in ("alarm 0x1F", "key sleep")):
            board.type(command)
            try:
                WebDriverWait(browser, 1, poll_frequency=0.05).until(lambda b: b.execute_script(
                    "const e = document.querySelector('#events .morvane-event-text'); return e && e.textContent") == text)
            except TimeoutException:
                raise Failure(f"{command}: {text!r} not first in the events within 1 s")
        shown = [e.text for e in browser.find_elements(By.CSS_SELECTOR, "#events .morvane-event-text")]
        if shown[0] != texts["key sleep"] or texts["alarm 0x1F"] not in shown[1:]:
            raise Failure(f"events shown: {shown}")
        stamp = browser.find_element(By.CSS_SELECTOR, "#events time").text
        if not re.search(r"[+-]\d\d:\d\d$", stamp):
            raise Failure(f"an event's time without its time zone: {stamp!r}")
        wait_until("the alarm in the health line", lambda: health(console).startswith("Alarm raised: "))
        if isinstance(agent, RealAgent):
            print("--- the history: the alarm still among the events after a reload; a graph of the recorded voltage")
            check_history(console)
        axe.check(console, "readings, light theme")

        print("--- settings of every group: they show the board's and read back; lists move by keyboard without sending;"
              " refused values in a person's words; Load Default cancelled by Enter")
        check_settings(console, board, agent)
        axe.check(console, "a refused value")
        check_load_default(console, board, axe)
        check_accessible_names(console)

        print("--- a battery module that is not plugged in shows as not present, not as zeros")
        board.type("exbat absent")
        wait_until("the battery module not present", lambda: console.text_of("section-battery-absent") == "Battery module: not present")
        board.type("exbat present")
        wait_until("the battery module back", lambda: console.text_of("section-battery-absent") is None)

        print("--- the agent's decisions: the health line, the page's status in the menu, the watchdog's owner")
        if isinstance(agent, RealAgent):
            # What the agent decides, written by the stand-in in its place for a while.
            agent.stop()
            stand_in = StandInAgent(scratch, board)
            try:
                check_agent_decisions(console, stand_in)
            finally:
                stand_in.end()
                agent.pids |= stand_in.pids
            agent.resume()
        else:
            check_agent_decisions(console, agent)

        print("--- the dark theme of the console; 1400 and 360 px wide without horizontal scroll")
        for style in ("dark", "light"):
            set_theme(console, style)
            axe.check(console, f"readings, {style} theme")
            check_fits(console, 360)
            axe.check(console, f"360 px, {style} theme")
            check_fits(console, 1400)
        if arguments.screenshots:
            save_screenshots(console, arguments.screenshots)

        print("--- the agent stopped: the page says so and reads the board itself, at most every 5 s")
        check_agent_stopped(console, board, agent)

        print("--- the board's line lost: an empty state with the reason, settings disabled; all back when the line is")
        check_line_lost(console, board, agent, axe, texts)

        print("--- morvaned stopped: an empty state with the command to enable it; the page never opens the port")
        check_daemon_stopped(console, board, agent, axe)

        print("--- opened with the agent stopped and the board silent: a spinner, then the reason")
        check_silent_board(console, board, agent, axe)

        print("--- the browser's console shows no error")
        check_console_errors(console)
        console.stop()
        console = None

        print("--- without administrative access: settings disabled with the reason; readings from the state file,"
              " events through the daemon's read-only socket")
        console = Console(scratch, board, user="nobody")
        check_limited_access(console, board, axe)
        check_console_errors(console)
    finally:
        if console:
            console.stop()
        agent.end()
        board.stop()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    for option in ("--simulator", "--daemon", "--cli", "--page"):
        parser.add_argument(option, required=True)
    parser.add_argument("--agent", help="morvane-agent; without it a stand-in writes the state file")
    parser.add_argument("--screenshots")
    arguments = parser.parse_args()
    if os.geteuid() != 0:
        print("skipped: run by root only (it starts a console for the user nobody)")
        return 77
    scratch = tempfile.mkdtemp(prefix="console-page-test-")
    started = time.monotonic()
    try:
        run(arguments, scratch)
    except Failure as failure:
        print(f"FAILED: {failure}")
        for log in sorted(os.listdir(scratch)):
            if log.endswith(".log") and log != "daemon.log":
                with open(os.path.join(scratch, log)) as text:
                    print(f"--- {log}\n{text.read()[-4000:]}")
        return 1
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    print(f"--- passed in {time.monotonic() - started:.1f} s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
