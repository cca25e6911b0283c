"""The board's events through the blocking and the async iterator, a burst of them, and a
reader that does not read."""

from __future__ import annotations

import asyncio
import collections
from typing import Iterator, List, Tuple

import morvane
from conftest import Rig, Simulator, wait_until
from morvane import BatteryEvent, EventKind, SystemAlarm

# (console command, the event it raises)
EVENTS = [
    ("key sleep", EventKind.KEY, None),
    ("alarm 0x12", EventKind.SYSTEM_ALARM, SystemAlarm.LOWER_VOLTAGE | SystemAlarm.FAN_ERROR),
    ("battery 0x09", EventKind.BATTERY, BatteryEvent.LOW_BACKUP_BATTERY | BatteryEvent.VIN_LOST),
]


def test_events_through_the_iterator(rig: Rig) -> None:
    with rig.board.events(timeout=20) as events:
        for command, _, _ in EVENTS:
            rig.simulator.console(command)
            event = next(events)
            assert (event.kind, event.flags) == next((k, f) for c, k, f in EVENTS if c == command)
            assert event.time > 0


def test_events_through_the_async_iterator(rig: Rig) -> None:
    async def read_three() -> List[Tuple[morvane.EventKind, object]]:
        received: List[Tuple[morvane.EventKind, object]] = []
        async for event in rig.board.events(timeout=20):
            received.append((event.kind, event.flags))
            if len(received) == len(EVENTS):
                return received
        return received

    async def main() -> List[Tuple[morvane.EventKind, object]]:
        reader = asyncio.ensure_future(read_three())
        await asyncio.sleep(0)  # the stream exists before the events are raised
        rig.simulator.console(*(command for command, _, _ in EVENTS))
        return await reader

    received = asyncio.run(main())
    assert collections.Counter(received) == collections.Counter((kind, flags) for _, kind, flags in EVENTS)


def test_async_iteration_ends_after_its_timeout(rig: Rig) -> None:
    async def read_all() -> List[morvane.Event]:
        return [event async for event in rig.board.events(timeout=0.2)]

    assert asyncio.run(read_all()) == []


def test_a_burst_of_a_thousand_loses_nothing(rig: Rig) -> None:
    sent = [1 + n % 31 for n in range(1000)]
    dropped_before = morvane.library_dropped_events()
    with rig.board.events(timeout=20, bound=1000) as events:
        rig.simulator.console(*(f"alarm {flags}" for flags in sent))
        received = [event.flags for _, event in zip(sent, events)]
        assert events.dropped == 0
    # The binding's callback only queues, so the library never has to drop one either.
    assert morvane.library_dropped_events() == dropped_before
    assert collections.Counter(received) == collections.Counter(SystemAlarm(flags) for flags in sent)


def test_a_reader_that_does_not_read_blocks_no_one(rig: Rig) -> None:
    """A full queue drops its oldest event and counts it, and never holds up the callback
    thread: a second stream meanwhile receives every event."""
    with rig.board.events(timeout=20, bound=10) as idle, rig.board.events(timeout=20) as reading:
        rig.simulator.console(*(f"alarm {1 + n % 31}" for n in range(50)))
        assert len([event for _, event in zip(range(50), reading)]) == 50
        wait_until(lambda: idle.dropped == 40, "the idle stream to drop 40")
        assert len(list(_drain(idle))) == 10


def _drain(stream: morvane.EventStream) -> Iterator[morvane.Event]:
    while True:
        event = stream.get(timeout=0)
        if event is None:
            return
        yield event


def test_the_oldest_are_dropped(rig: Rig) -> None:
    stream = rig.board.events(timeout=0, bound=3)
    for n in range(1, 6):
        stream.put(morvane.Event(float(n), EventKind.SYSTEM_ALARM, SystemAlarm(n)))
    stream.close()
    assert [event.time for event in stream] == [3.0, 4.0, 5.0]
    assert stream.dropped == 2


def test_closing_the_board_ends_its_streams(simulator: Simulator) -> None:
    with morvane.Board(port=simulator.port) as board:
        stream = board.events(timeout=None)
    assert list(stream) == []
