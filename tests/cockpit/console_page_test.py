#!/usr/bin/python3
"""The page "Morvane board" in the web console, driven in headless Chromium.

Starts the simulated board, morvaned on it, and cockpit-ws on 127.0.0.1 with a free port
(--local-session: no login, no systemd), with the page of this tree installed in a
scratch data directory; then checks in the browser that the page loads in the console's
shell, that every section shows what `morvane status` prints of the same board, that a new
input voltage shows within 2 s and events within 1 s, that settings made on the page read
back from the board, that a lost line is shown and recovered from, that the page follows
the console's dark theme, and that the browser's console shows no error. Then the same
page for a user without administrative access (cockpit-ws run as nobody): settings
disabled with the reason, readings and events through the daemon's read-only socket.
Run by root (it starts a console for nobody); exits with 77 (skipped) otherwise.

  console_page_test.py --simulator PATH --daemon PATH --cli PATH --page DIR [--screenshots DIR]

With --screenshots, pictures of the page in the light and the dark theme are saved there.
"""
import argparse
import json
import os
import pwd
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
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

# The page's sections in the order `morvane status` prints them.
SECTIONS = ["versions", "system", "watchdog", "radios", "io", "power", "gsensor", "battery", "poe"]
# Items whose value changes from one reading to the next: their form is checked instead.
CHANGING = {("gsensor", "X"): r"-?\d+", ("gsensor", "Y"): r"-?\d+", ("gsensor", "Z"): r"-?\d+"}
SYSTEM_ALARM_0X1F = "system alarm 0x1F: over voltage, lower voltage, over temperature, lower temperature, fan error"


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
        self.logs = {name: open(os.path.join(scratch, f"{name}.log"), "w+") for name in ("simulator", "daemon")}
        self.environment = dict(os.environ, MORVANE_SOCKET=self.socket, MORVANE_SMBIOS_TABLE=os.path.join(scratch, "no-smbios"))
        self.simulator = subprocess.Popen([simulator, "--link", self.link, "--pace-baud", "115200", "--processing-delay", "1"],
                                          stdin=subprocess.PIPE, stdout=self.logs["simulator"], stderr=subprocess.STDOUT)
        wait_until("the simulator's port", lambda: os.path.exists(self.link))
        self.daemon = subprocess.Popen([daemon, "--port", self.link, "--socket", self.socket,
                                        "--read-only-socket", self.read_only_socket],
                                       stdout=self.logs["daemon"], stderr=subprocess.STDOUT)
        wait_until("the daemon's socket", lambda: os.path.exists(self.socket))

    def type(self, command):
        self.simulator.stdin.write(f"{command}\n".encode())
        self.simulator.stdin.flush()

    def morvane(self, *args):
        return subprocess.run([self.cli, *args], env=self.environment, capture_output=True, text=True, timeout=GENEROUS_S)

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

    def programs_connected(self):
        """How many programs have connected to the daemon so far."""
        with open(self.logs["daemon"].name) as log:
            return log.read().count(" connected")

    def read_json(self, *args):
        return json.loads(self.morvane("--json", *args).stdout)

    def stop(self):
        for process in (self.daemon, self.simulator):
            process.terminate()
        for process in (self.daemon, self.simulator):
            process.wait(timeout=GENEROUS_S)


def install_page(scratch, page, board):
    """The page in a data directory of the scratch tree, and the override of its
    configuration that names the daemon's read-only socket, as /etc/cockpit would."""
    share = os.path.join(scratch, "share", "cockpit")
    os.makedirs(share)
    os.symlink(os.path.abspath(page), os.path.join(share, "morvane"))
    config = os.path.join(scratch, "etc", "cockpit")
    os.makedirs(config)
    with open(os.path.join(config, "morvane.override.json"), "w") as override:
        json.dump({"config": {"read_only_socket": board.read_only_socket}}, override)
    # Readable by the unprivileged user's console too.
    os.chmod(scratch, 0o755)


class Console:
    """cockpit-ws on 127.0.0.1 with the page of this tree, run as `user` (root: the one
    running the test), and Chromium on it."""

    def __init__(self, scratch, board, user="root"):
        self.port = free_port()
        home = os.path.join(scratch, f"home-{user}")
        os.makedirs(home)
        shutil.chown(home, user)
        environment = dict(board.environment, HOME=home,
                           XDG_DATA_DIRS=f"{os.path.join(scratch, 'share')}:/usr/local/share:/usr/share",
                           XDG_CONFIG_DIRS=os.path.join(scratch, "etc"),
                           PATH=f"{os.path.dirname(board.cli)}:{os.environ['PATH']}")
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
    import re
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


def outcome(console, control):
    return console.run("return document.getElementById(arguments[0].getAttribute('aria-describedby')).textContent", control)


def shown_setting(console, label):
    """What the control of a setting shows: a switch's state, a field's or list's text."""
    return console.run("""
        const c = arguments[0];
        return c.type === 'checkbox' ? c.checked : c.tagName === 'SELECT' ? c.selectedOptions[0]?.text ?? '' : c.value;""",
                       setting(console, label))


def check_settings(console, board):
    power = board.status_text()["power"]
    watchdog = board.read_json("watchdog", "show")
    board_values = {"Power-off delay": power["Delayed power-off"].split(", ")[1],
                    "Power-on delay": power["Delayed power-on"].split(", ")[1],
                    "Delayed power-off": power["Delayed power-off"].startswith("on"),
                    "Time-out (s)": str(watchdog["timeout_s"]), "Watchdog": watchdog["enabled"],
                    "LED 1": board.read_json("led", "show")["led1"]}
    wait_until(f"the settings showing the board's {board_values}",
               lambda: all(shown_setting(console, label) == value for label, value in board_values.items()))

    delay = setting(console, "Power-off delay")
    delay.send_keys(Keys.END)
    wait_until("the power-off delay's outcome", lambda: outcome(console, delay) == "Done")
    if board.read_json("delay", "show")["power_off_delay_s"] != 18 * 3600:
        raise Failure("the power-off delay chosen on the page (18 h, the last) does not read back")

    led = setting(console, "LED 2")
    before = board.read_json("led", "show")["led2"]
    led.send_keys(Keys.SPACE)
    wait_until("LED 2's outcome", lambda: outcome(console, led) == "Done")
    if board.read_json("led", "show")["led2"] == before:
        raise Failure(f"LED 2 switched on the page, still {before} on the board")

    timeout = setting(console, "Time-out (s)")
    timeout.send_keys(Keys.CONTROL, "a")
    timeout.send_keys("45", Keys.ENTER)
    wait_until("the watchdog time-out's outcome", lambda: outcome(console, timeout) == "Done")
    if board.read_json("watchdog", "show")["timeout_s"] != 45:
        raise Failure("the watchdog's time-out set to 45 s on the page does not read back")

    refused = setting(console, "Time-out (s)")
    refused.send_keys(Keys.CONTROL, "a")
    refused.send_keys("2", Keys.ENTER)
    wait_until("a refused time-out's error beside its control", lambda: "3 to 255" in outcome(console, refused))

    defaults = setting(console, "Load Default")
    defaults.send_keys(Keys.ENTER)
    wait_until("the confirmation of Load Default", lambda: console.run("return document.getElementById('defaults-dialog').open"))
    console.run("return document.activeElement").send_keys(Keys.ESCAPE)
    wait_until("the confirmation closed", lambda: not console.run("return document.getElementById('defaults-dialog').open"))
    if outcome(console, defaults) != "" or board.read_json("watchdog", "show")["timeout_s"] != 45:
        raise Failure("Load Default was run although its confirmation was cancelled")
    defaults.send_keys(Keys.ENTER)
    wait_until("the confirmation of Load Default", lambda: console.run("return document.getElementById('defaults-dialog').open"))
    console.browser.find_element(By.CSS_SELECTOR, "#defaults-dialog button[value='confirm']").click()
    wait_until("Load Default's outcome", lambda: outcome(console, defaults) == "Done")
    if board.read_json("watchdog", "show")["timeout_s"] == 45:
        raise Failure("Load Default confirmed, the watchdog's time-out is still 45 s")


def check_hidden_page_reads_nothing(console, board):
    console.browser.switch_to.default_content()
    console.browser.find_element(By.LINK_TEXT, "Overview").click()
    wait_until("the page hidden", lambda: not console.browser.find_element(
        By.CSS_SELECTOR, "iframe[name='cockpit1:localhost/morvane']").is_displayed())
    # A reading under way when the page was hidden may still end; none starts after it.
    time.sleep(1)
    before = board.programs_connected()
    time.sleep(3)
    if board.programs_connected() != before:
        raise Failure("the page read the board while it was hidden")
    console.browser.find_element(By.LINK_TEXT, "Morvane board").click()
    wait_until("a reading once the page is shown again", lambda: board.programs_connected() > before)
    console.in_page()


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
    console.in_page()
    console.run("document.activeElement.blur(); window.scrollTo(0, 0)")
    height = console.run("return document.documentElement.scrollHeight")
    console.browser.set_window_size(1400, height + 240)
    for style in ("light", "dark"):
        set_theme(console, style)
        console.browser.save_screenshot(os.path.join(directory, f"cockpit-{style}.png"))
    set_theme(console, "light")
    console.browser.set_window_size(1400, 1000)


def check_console_errors(console):
    console.collect_console()
    errors = [m for m in console.console_messages if m["level"] == "SEVERE"]
    if errors:
        raise Failure(f"errors in the browser's console: {errors}")


def raise_until_shown(console, board, command, text):
    """Types `command` on the simulator every second until the page shows `text` first
    among its events: until its event stream is connected, an event reaches no one."""
    last = [0.0]

    def shown():
        if time.monotonic() - last[0] > 1:
            board.type(command)
            last[0] = time.monotonic()
        return console.run("const e = document.querySelector('#events .morvane-event-text'); return e && e.textContent") == text
    wait_until(f"{text!r} among the events", shown)


def open_page(console):
    console.browser.get(f"{console.url}/morvane")
    wait_until("the shell's menu entry", lambda: console.browser.find_elements(By.LINK_TEXT, "Morvane board"))
    wait_until("the page's frame", lambda: console.browser.find_elements(
        By.CSS_SELECTOR, "iframe[name='cockpit1:localhost/morvane']"))
    console.in_page()
    wait_until("the page's heading", lambda: console.text_of("page-title") == "Morvane board")


def check_limited_access(console, board):
    open_page(console)
    wait_until("the limited access said", lambda: (console.text_of("access") or "").startswith("Limited access"))
    reason = console.text_of("settings-reason") or ""
    if "administrative access" not in reason:
        raise Failure(f"the settings' reason: {reason!r}")
    enabled = console.run("return [...document.querySelectorAll('#settings input, #settings select, #settings button')]"
                          ".filter(e => !e.disabled).map(e => e.id)")
    if enabled:
        raise Failure(f"settings enabled without administrative access: {enabled}")
    # nobody may not use the daemon's own socket nor the port: the board is read through
    # the read-only socket or not at all.
    check_sections(console, board)
    raise_until_shown(console, board, "battery 0x05", "battery event 0x05: low backup battery, under temperature")


def run(arguments, scratch):
    board = Board(scratch, arguments.simulator, arguments.daemon, arguments.cli)
    install_page(scratch, arguments.page, board)
    console = None
    try:
        console = Console(scratch, board)
        browser = console.browser
        print("--- the page loads in the console's shell, its entry in the menu")
        open_page(console)

        print("--- every section shows what morvane status prints")
        check_sections(console, board)

        print("--- no reading while the page is hidden behind another of the console's pages; readings again when shown")
        check_hidden_page_reads_nothing(console, board)

        print("--- voltage 11.2 on the simulator shows within 2 s")
        board.type("voltage 11.2")
        input_voltage = "#section-system dd[data-label='Input voltage']"
        try:
            WebDriverWait(browser, 2, poll_frequency=0.05).until(
                lambda b: b.find_element(By.CSS_SELECTOR, input_voltage).text == "11.2 V")
        except TimeoutException:
            raise Failure("voltage 11.2 not shown within 2 s: " + browser.find_element(By.CSS_SELECTOR, input_voltage).text)

        print("--- alarm 0x1F and key sleep appear in the events, newest first, within 1 s each")
        for command, text in (("alarm 0x1F", SYSTEM_ALARM_0X1F), ("key sleep", "sleep key")):
            board.type(command)
            try:
                WebDriverWait(browser, 1, poll_frequency=0.05).until(lambda b: b.execute_script(
                    "const e = document.querySelector('#events .morvane-event-text'); return e && e.textContent") == text)
            except TimeoutException:
                raise Failure(f"{command}: {text!r} not first in the events within 1 s")
        shown = [e.text for e in browser.find_elements(By.CSS_SELECTOR, "#events .morvane-event-text")]
        if shown != ["sleep key", SYSTEM_ALARM_0X1F]:
            raise Failure(f"events shown: {shown}")

        print("--- settings: they show the board's; a list, a switch and a field used by keyboard read back; an error beside"
              " its control; Load Default confirmed")
        check_settings(console, board)
        check_accessible_names(console)

        print("--- a battery module that is not plugged in shows as not present, not as zeros")
        board.type("exbat absent")
        wait_until("the battery module not present", lambda: console.text_of("section-battery-absent") == "Battery module: not present")
        board.type("exbat present")
        wait_until("the battery module back", lambda: console.text_of("section-battery-absent") is None)

        print("--- the dark theme of the console")
        set_theme(console, "dark")
        set_theme(console, "light")
        if arguments.screenshots:
            save_screenshots(console, arguments.screenshots)

        print("--- the board's line lost: the page says why and shows unknown; it recovers when the line is back")
        board.type("hangup")
        wait_until("the page saying the board cannot be reached", lambda: console.text_of("board-problem-title") == "The board cannot be reached")
        reason = console.text_of("board-problem-text")
        if "hint:" not in reason:
            raise Failure(f"the reason shown is not morvane's, with its hint: {reason!r}")
        wait_until("unknown input voltage", lambda: browser.find_element(By.CSS_SELECTOR, input_voltage).text == "unknown")
        wait_until("the event stream's notice", lambda: "The event stream stopped" in (console.text_of("events-notice") or ""))
        board.type("replug")
        wait_until("the page reading the board again", lambda: console.text_of("board-problem") is None
                   and browser.find_element(By.CSS_SELECTOR, input_voltage).text == "11.2 V")
        raise_until_shown(console, board, "alarm 0x01", "system alarm 0x01: over voltage")

        print("--- the browser's console shows no error")
        check_console_errors(console)
        console.stop()
        console = None

        print("--- without administrative access: settings disabled with the reason; readings and events through the"
              " daemon's read-only socket")
        console = Console(scratch, board, user="nobody")
        check_limited_access(console, board)
        check_console_errors(console)
    finally:
        if console:
            console.stop()
        board.stop()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    for option in ("--simulator", "--daemon", "--cli", "--page"):
        parser.add_argument(option, required=True)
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
