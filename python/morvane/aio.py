"""``AsyncBoard``: the Board for asyncio, whose calls run on one worker thread of its own so
that the event loop never waits for the board.

    async with morvane.AsyncBoard(port) as board:
        volts = await board.input_voltage()
        await board.set_gps(on=True)
        watts = await board.poe.ports[2].power()
        async with board.events() as events:
            async for event in events:
                ...

Every reading of the Board is a coroutine method of the same name here, and every
setting a coroutine with the same arguments (async_surface.py, written from the Board's
classes); ``run`` takes any other call of the Board. Calls run one at a time, in the
order they were made; a cancelled ``await`` does not stop a call the board already has
(it finishes on the worker thread and its result is dropped).
"""

from typing import Callable, Dict, Iterator, Optional, TypeVar

from .async_surface import (
    AsyncBatterySurface,
    AsyncBoardSurface,
    AsyncPoePortSurface,
    AsyncPoeSurface,
    AsyncWatchdogSurface,
)
from .board import Board, Port
from .events import DEFAULT_QUEUE_BOUND, EventStream
from .poe import Poe
from .worker import Worker

T = TypeVar("T")


class AsyncPoePorts:
    """``board.poe.ports[1]`` to ``ports[8]``, as Board's, each with coroutine readings."""

    def __init__(self, worker: Worker, poe: Poe) -> None:
        self._ports = tuple(AsyncPoePortSurface(worker, port) for port in poe.ports)
        self._numbers = poe.ports

    def __getitem__(self, number: int) -> AsyncPoePortSurface:
        return self._ports[self._numbers[number].number - 1]

    def __iter__(self) -> Iterator[AsyncPoePortSurface]:
        return iter(self._ports)

    def __len__(self) -> int:
        return len(self._ports)


class AsyncPoe(AsyncPoeSurface):
    """``board.poe``: the PoE controller's coroutine readings and its ``ports``."""

    def __init__(self, worker: Worker, poe: Poe) -> None:
        super().__init__(worker, poe)
        self.ports = AsyncPoePorts(worker, poe)


class AsyncBoard(AsyncBoardSurface):
    """The Board for asyncio: ``async with AsyncBoard(port) as board:``. ``board.board`` is
    the Board underneath (the same one connection per process)."""

    def __init__(self, port: Optional[Port] = None, *, reconnect: bool = False) -> None:
        self.board = Board(port, reconnect=reconnect)
        self._worker = Worker()
        super().__init__(self._worker, self.board)
        self.poe = AsyncPoe(self._worker, self.board.poe)
        self.battery = AsyncBatterySurface(self._worker, self.board.battery)
        self.watchdog = AsyncWatchdogSurface(self._worker, self.board.watchdog)

    def __repr__(self) -> str:
        return f"AsyncBoard(port={self.board.port!r})"

    @property
    def is_open(self) -> bool:
        """True while the Board underneath is open and its line is there."""
        return self.board.is_open

    async def run(self, call: Callable[[Board], T]) -> T:
        """``call(board)`` on the worker thread: ``await board.run(lambda b: b.poe.total_power)``."""
        return await self._worker.call(lambda: call(self.board))

    async def open(self) -> "AsyncBoard":
        """Connects, as Board.open does."""
        await self._worker.call(self.board.open)
        return self

    async def close(self) -> None:
        """Disconnects, as Board.close does, and stops the worker thread."""
        await self._worker.call(self.board.close)
        self._worker.stop()

    async def __aenter__(self) -> "AsyncBoard":
        return await self.open()

    async def __aexit__(self, *exc_info: object) -> None:
        await self.close()

    def events(self, timeout: Optional[float] = None, bound: int = DEFAULT_QUEUE_BOUND) -> EventStream:
        """The board's events (Board.events): read them with ``async for``."""
        return self.board.events(timeout, bound)

    async def snapshot(self) -> Dict[str, object]:
        """Every reading at once as plain JSON values (Board.snapshot)."""
        return await self._worker.call(self.board.snapshot)
