"""A service's events loop on a quiet board: a minute without an event does not end it,
and the next alarm still arrives (ctest runs this file on its own, beside the others)."""

import os
import threading
import time
from typing import List

import morvane
from conftest import Rig, wait_until

QUIET_SECONDS = float(os.environ.get("MORVANE_QUIET_SECONDS", "60"))


def test_an_events_loop_outlasts_a_quiet_minute(rig: Rig) -> None:
    received: List[morvane.Event] = []
    ended = threading.Event()

    def service() -> None:
        with rig.board.events() as events:  # as the README's loop: no time-out given
            for event in events:
                received.append(event)
                if isinstance(event, morvane.SystemAlarmEvent):
                    break
        ended.set()

    reader = threading.Thread(target=service)
    reader.start()
    time.sleep(QUIET_SECONDS)
    assert not ended.is_set() and received == []
    rig.simulator.console("alarm 0x02")
    wait_until(ended.is_set, "the alarm after the quiet minute")
    reader.join()
    assert [event.flags for event in received] == [morvane.SystemAlarm.LOWER_VOLTAGE]
    assert rig.board.is_open
