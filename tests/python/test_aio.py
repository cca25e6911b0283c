"""AsyncBoard: readings and settings awaited while the event loop keeps turning."""

import asyncio
import time
from typing import List, Tuple

import morvane
import morvane.aio
import morvane.async_surface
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
            volts = await board.input_voltage()
            await board.set_gps(on=True)
            gps = await board.gps()
            watts = await board.poe.ports[2].power()
            await board.watchdog.set(timeout=40)
            timeout = await board.watchdog.timeout()
            await board.battery.set_outputs(out1=True, out2=False)
            outputs = await board.battery.outputs()
            snapshot = await board.snapshot()
            assert (watts, timeout, outputs) == (snapshot["poe"]["ports"][1]["output_w"], 40,  # type: ignore[index]
                                                 (True, False))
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


def test_the_async_surface_is_as_its_writer_writes_it() -> None:
    import subprocess
    import sys
    from pathlib import Path

    writer = Path(__file__).resolve().parents[2] / "python" / "tools" / "write_async_surface.py"
    assert subprocess.run([sys.executable, str(writer), "--check"], timeout=60).returncode == 0, \
        "morvane/async_surface.py is not what python/tools/write_async_surface.py writes: run it"


def test_every_reading_and_setting_has_its_coroutine() -> None:
    for section, surface in [(morvane.Board, morvane.AsyncBoard), (morvane.Poe, morvane.aio.AsyncPoe),
                             (morvane.PoePort, morvane.async_surface.AsyncPoePortSurface),
                             (morvane.Battery, morvane.async_surface.AsyncBatterySurface),
                             (morvane.Watchdog, morvane.async_surface.AsyncWatchdogSurface)]:
        names = {name for name in vars(section) if not name.startswith("_")}
        missing = {name for name in names if not hasattr(surface, name)} - {"ports", "poe", "battery", "watchdog"}
        assert not missing, (section.__name__, missing)
