"""AsyncBoard: readings and settings awaited while the event loop keeps turning."""

import asyncio
import time
from typing import List, Tuple

import morvane
from conftest import Rig


def test_readings_leave_the_loop_responsive(rig: Rig) -> None:
    port = rig.board.port
    rig.board.close()  # AsyncBoard opens its own (one connection per process)

    async def main() -> Tuple[float, float, List[float], int]:
        async with morvane.AsyncBoard(port) as board:
            ticks: List[float] = []

            async def tick() -> None:
                while True:
                    ticks.append(time.monotonic())
                    await asyncio.sleep(0.005)

            ticker = asyncio.ensure_future(tick())
            await asyncio.sleep(0.01)
            rig.simulator.console("fault GetMCUVersion no-reply times 1")
            started = time.monotonic()
            try:
                await board.run(lambda b: b.mcu_version)
            except morvane.BoardTimeoutError:
                pass
            waited = time.monotonic() - started
            volts = await board.run(lambda b: b.input_voltage)
            await board.run(lambda b: b.set_gps(on=True))
            gps = await board.run(lambda b: b.gps)
            snapshot = await board.snapshot()
            ticker.cancel()
            gaps = [later - earlier for earlier, later in zip(ticks, ticks[1:])]
            assert gps and snapshot["versions"]["mcu_firmware_release"] == 21  # type: ignore[index]
            return waited, volts, gaps, len([t for t in ticks if t >= started and t <= started + waited])

    waited, volts, gaps, ticks_while_waiting = asyncio.run(main())
    print(f"longest stall of the event loop: {max(gaps) * 1000:.1f} ms; {ticks_while_waiting} ticks during a"
          f" {waited:.2f} s call")
    assert volts > 0
    assert ticks_while_waiting >= 20  # the loop turned while the board did not answer
    rig.board.open()  # as the fixture left it


def test_calls_run_on_one_worker_thread_in_order(rig: Rig) -> None:
    port = rig.board.port
    rig.board.close()

    async def main() -> List[str]:
        async with morvane.AsyncBoard(port) as board:
            import threading

            return list(await asyncio.gather(*(board.run(lambda b: threading.current_thread().name)
                                               for _ in range(20))))

    names = asyncio.run(main())
    assert len(set(names)) == 1 and names[0].startswith("morvane-aio")
    rig.board.open()
