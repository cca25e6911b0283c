"""Events as a long-running service sees them: a lost line raised within a second, a
Board that reconnects by itself with its streams carrying on, waits cancelled by the
hundred thousand without a trace, one order for every stream, streams that go when they
are closed or dropped."""

import asyncio
import os
import gc
import time
import tracemalloc
from pathlib import Path
from typing import Callable, Iterator, List

import pytest

import morvane
from conftest import Daemon, Rig, Simulator, wait_until
from morvane.events import _hub


@pytest.fixture
def own_simulator(tmp_path: Path) -> Iterator[Simulator]:
    """A simulator for one test, whose line the test may drop."""
    sim = Simulator(tmp_path)
    yield sim
    sim.stop()


def test_a_lost_line_raises_line_lost_within_a_second(own_simulator: Simulator) -> None:
    with morvane.Board(port=own_simulator.port) as board, board.events() as events:
        own_simulator.send("alarm 0x01")
        assert isinstance(next(events), morvane.SystemAlarmEvent)
        time.sleep(1)  # a quiet line: only the Board's own look at it tells
        own_simulator.hangup()
        lost_at = time.monotonic()
        with pytest.raises(morvane.LineLostError) as failure:
            next(events)
        print(f"LineLostError {time.monotonic() - lost_at:.3f} s after the hangup")
        assert time.monotonic() - lost_at < 1.0
        assert failure.value.code == morvane.RC_WRITE_FAILED and isinstance(failure.value, ConnectionError)
        assert not board.is_open
        with pytest.raises(morvane.LineLostError):
            board.mcu_version
        own_simulator.replug()
        board.open()  # opened again on the new line
        assert board.mcu_version == 21


def test_an_async_stream_raises_line_lost_too(own_simulator: Simulator) -> None:
    async def read() -> None:
        async with board.events() as events:
            async for _ in events:
                pass

    with morvane.Board(port=own_simulator.port) as board:
        async def main() -> None:
            reader = asyncio.ensure_future(read())
            await asyncio.sleep(0.1)
            await asyncio.get_running_loop().run_in_executor(None, own_simulator.hangup)
            await asyncio.wait_for(reader, 5)

        with pytest.raises(morvane.LineLostError):
            asyncio.run(main())


def reconnects(board: morvane.Board, events: morvane.EventStream, cut: Callable[[], None], mend: Callable[[], None],
               alarm: Callable[[str], None]) -> None:
    alarm("alarm 0x01")
    assert next(events).flags == morvane.SystemAlarm.OVER_VOLTAGE
    cut()
    wait_until(lambda: not board.is_open, "the Board to see the line lost")
    with pytest.raises(morvane.LineLostError):
        board.mcu_version
    mend()
    wait_until(lambda: board.is_open, "the Board to reconnect")
    assert board.mcu_version == 21
    alarm("alarm 0x04")
    event = events.get(timeout=20)
    assert event is not None and event.flags == morvane.SystemAlarm.OVER_TEMPERATURE


def test_reconnect_through_hangup_and_replug(own_simulator: Simulator) -> None:
    with morvane.Board(port=own_simulator.port, reconnect=True) as board, board.events() as events:
        for _ in range(2):
            reconnects(board, events, own_simulator.hangup, own_simulator.replug, own_simulator.send)


def test_reconnect_through_a_daemon_restart(own_simulator: Simulator, tmp_path: Path) -> None:
    (tmp_path / "daemon").mkdir()
    daemons = [Daemon(tmp_path / "daemon", own_simulator.port)]

    def restart() -> None:
        daemons.append(Daemon(tmp_path / "daemon", own_simulator.port))

    try:
        with morvane.Board(port=daemons[0].socket, reconnect=True) as board, board.events() as events:
            reconnects(board, events, daemons[0].stop, restart, lambda command: own_simulator.send(command))
    finally:
        daemons[-1].stop()


def test_a_hundred_thousand_cancelled_waits_leave_nothing_behind(simulator: Simulator) -> None:
    board = morvane.Board(port=simulator.port).open()

    async def cancel(stream: morvane.EventStream, times: int) -> None:
        for _ in range(times):
            waiting = asyncio.ensure_future(stream.__anext__())
            await asyncio.sleep(0)
            waiting.cancel()
            try:
                await waiting
            except asyncio.CancelledError:
                pass

    async def main() -> List[int]:
        with board.events() as stream:
            await cancel(stream, 1000)  # the first ones warm the caches
            gc.collect()
            tracemalloc.start()
            before = tracemalloc.get_traced_memory()[0]
            sizes = []
            for _ in range(10):
                await cancel(stream, 10_000)
                gc.collect()
                sizes.append(tracemalloc.get_traced_memory()[0] - before)
            tracemalloc.stop()
            assert not stream._waiters
            return sizes

    sizes = asyncio.run(main())
    board.close()
    print("memory after each 10,000 cancelled waits (bytes over the start):", sizes)
    assert max(sizes) < 64 * 1024  # flat: 1 KB a wait would be 10 MB


def test_every_stream_sees_one_order(rig: Rig) -> None:
    board, sim = rig.board, rig.simulator
    with board.events() as first, board.events() as second:
        sim.console(*(f"alarm {1 + n % 31}" for n in range(300)))
        seen_first = [event.flags for _, event in zip(range(300), first)]
        seen_second = [event.flags for _, event in zip(range(300), second)]
    assert seen_first == seen_second


def test_event_time_is_when_the_library_delivered_it(rig: Rig) -> None:
    board, sim = rig.board, rig.simulator
    with board.events() as events:
        before = time.time()
        sim.console("key sleep")
        time.sleep(0.5)
        read_at = time.time()
        event = next(events)
    assert isinstance(event, morvane.KeyEvent) and event.flags is None
    assert before <= event.time <= read_at - 0.4


def test_streams_closed_or_dropped_are_unsubscribed(rig: Rig) -> None:
    board = rig.board
    gc.collect()
    assert not _hub._registered
    with board.events():
        assert _hub._registered
    assert not _hub._registered
    board.events()  # never kept
    gc.collect()
    assert not _hub._registered and len(_hub._streams) == 0


def test_ctrl_c_leaves_an_events_loop(simulator: Simulator, tmp_path: Path) -> None:
    import signal
    import subprocess
    import sys

    script = tmp_path / "loop.py"
    script.write_text("import sys, morvane\n"
                      "with morvane.Board(port=sys.argv[1]) as board, board.events() as events:\n"
                      "    print('waiting', flush=True)\n"
                      "    for event in events:\n"
                      "        pass\n")
    environment = {**os.environ, "PYTHONPATH": str(Path(__file__).resolve().parents[2] / "python")}
    loop = subprocess.Popen([sys.executable, str(script), simulator.port], env=environment, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True)
    assert loop.stdout is not None and loop.stdout.readline() == "waiting\n"
    loop.send_signal(signal.SIGINT)
    _, errors = loop.communicate(timeout=20)
    assert loop.returncode != 0 and "KeyboardInterrupt" in errors
