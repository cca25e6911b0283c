#!/usr/bin/python3
"""What open pages of the web console cost the board: requests per second on the line
(from morvaned's counters, through `morvane metrics`) and the latency of another
program's single call (`morvane watchdog show`, median of many), with no page open and
with N pages open, each in a window of its own. Run for the page of this tree with
morvane-agent writing its state file, and, with --old-page, for an earlier page that
reads the board itself. A benchmark: it prints figures and asserts nothing.

  page_cost_bench.py --simulator PATH --daemon PATH --cli PATH --agent PATH --page DIR
                     [--old-page DIR] [--pages 10] [--seconds 20]
"""
import argparse
import os
import re
import shutil
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import console_page_test as page_test  # noqa: E402

ANSWERED = re.compile(r'^morvaned_requests_total\{outcome="answered"\} (\S+)$', re.M)


def answered(board):
    return float(ANSWERED.search(board.morvane("metrics").stdout).group(1))


def request_rate(board, seconds):
    """Requests answered per second over `seconds`, less those of the two readings."""
    first = answered(board)
    cost = answered(board) - first  # what one reading of the counters adds
    start = time.monotonic()
    before = answered(board)
    time.sleep(seconds)
    after = answered(board)
    return (after - before - cost) / (time.monotonic() - start)


def call_latency_ms(board, count=40):
    times = []
    for _ in range(count):
        started = time.monotonic()
        board.morvane("watchdog", "show")
        times.append((time.monotonic() - started) * 1000)
    return statistics.median(times)


def open_pages(console, count):
    for index in range(count):
        if index:
            console.browser.switch_to.new_window("window")
        page_test.open_page(console)
        page_test.wait_until("a reading on the page", lambda: console.run("""
            const e = document.querySelector('#section-system dd[data-label="Input voltage"]');
            return e && e.textContent.endsWith(' V');"""))


def measure(arguments, page, with_agent):
    scratch = tempfile.mkdtemp(prefix="console-page-bench-")
    board = page_test.Board(scratch, arguments.simulator, arguments.daemon, arguments.cli)
    # The agent as installed commits its samples once a minute (its events at once).
    agent = page_test.RealAgent(scratch, board, arguments.agent, commit_s=60) if with_agent else None
    if agent is None:
        os.makedirs(os.path.join(scratch, "run"))
    page_test.install_page(scratch, page, board)
    console = None
    try:
        # An earlier page named no socket: it must find the daemon, and never a port.
        console = page_test.Console(scratch, board, environ={"MORVANE_SOCKET": board.socket,
                                                             "MORVANE_PORT": os.path.join(scratch, "no-port")})
        time.sleep(2)
        figures = {"requests/s, no page": request_rate(board, arguments.seconds),
                   "call ms, no page": call_latency_ms(board)}
        open_pages(console, arguments.pages)
        time.sleep(2)
        figures[f"requests/s, {arguments.pages} pages"] = request_rate(board, arguments.seconds)
        figures[f"call ms, {arguments.pages} pages"] = call_latency_ms(board)
        return figures
    finally:
        if console:
            console.stop()
        if agent:
            agent.end()
        board.stop()
        shutil.rmtree(scratch, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    for option in ("--simulator", "--daemon", "--cli", "--agent", "--page"):
        parser.add_argument(option, required=True)
    parser.add_argument("--old-page")
    parser.add_argument("--pages", type=int, default=10)
    parser.add_argument("--seconds", type=float, default=20)
    arguments = parser.parse_args()
    runs = [("this page, agent running", arguments.page, True)]
    if arguments.old_page:
        runs.insert(0, ("earlier page, reading the board itself", arguments.old_page, False))
    results = [(label, measure(arguments, page, agent)) for label, page, agent in runs]
    keys = list(results[0][1])
    print(f"{'':40}" + "".join(f"{key:>22}" for key in keys))
    for label, figures in results:
        print(f"{label:40}" + "".join(f"{figures[key]:>22.1f}" for key in keys))
    return 0


if __name__ == "__main__":
    sys.exit(main())
