"""``AsyncBoard``: the Board for asyncio, whose calls run on one worker thread of its own so
that the event loop never waits for the board.

    async with morvane.AsyncBoard(port) as board:
        volts = await board.run(lambda b: b.input_voltage)
        await board.run(lambda b: b.set_gps(on=True))
        async with board.events() as events:
            async for event in events:
                ...

``run`` takes any call of the Board (a reading, a setting, a section's) and is typed
by what the call returns. Calls run one at a time, in the order they were made; a
cancelled ``await`` does not stop a call the board already has (it finishes on the worker
thread and its result is dropped).
"""

import asyncio
import concurrent.futures
from typing import Callable, Dict, Optional, TypeVar

from .board import Board, Port
from .events import DEFAULT_QUEUE_BOUND, EventStream

T = TypeVar("T")


class AsyncBoard:
    """The Board for asyncio: ``async with AsyncBoard(port) as board:``. ``board.board`` is
    the Board underneath (the same one connection per process)."""

    def __init__(self, port: Optional[Port] = None, *, reconnect: bool = False) -> None:
        self.board = Board(port, reconnect=reconnect)
        self._worker = concurrent.futures.ThreadPoolExecutor(max_workers=1, thread_name_prefix="morvane-aio")

    def __repr__(self) -> str:
        return f"AsyncBoard(port={self.board.port!r})"

    @property
    def is_open(self) -> bool:
        """True while the Board underneath is open and its line is there."""
        return self.board.is_open

    async def run(self, call: Callable[[Board], T]) -> T:
        """``call(board)`` on the worker thread: ``await board.run(lambda b: b.poe.total_power)``."""
        return await asyncio.get_running_loop().run_in_executor(self._worker, call, self.board)

    async def open(self) -> "AsyncBoard":
        """Connects, as Board.open does."""
        await self.run(Board.open)
        return self

    async def close(self) -> None:
        """Disconnects, as Board.close does, and stops the worker thread."""
        await self.run(Board.close)
        self._worker.shutdown(wait=False)

    async def __aenter__(self) -> "AsyncBoard":
        return await self.open()

    async def __aexit__(self, *exc_info: object) -> None:
        await self.close()

    def events(self, timeout: Optional[float] = None, bound: int = DEFAULT_QUEUE_BOUND) -> EventStream:
        """The board's events (Board.events): read them with ``async for``."""
        return self.board.events(timeout, bound)

    async def snapshot(self) -> Dict[str, object]:
        """Every reading at once as plain JSON values (Board.snapshot)."""
        return await self.run(Board.snapshot)
