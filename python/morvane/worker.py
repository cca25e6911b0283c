"""AsyncBoard's one worker thread: each call of the board runs there, in the order the
coroutines asked, so that the event loop never waits for the board."""

import asyncio
import concurrent.futures
from typing import Callable, TypeVar

T = TypeVar("T")


class Worker:
    """One thread that runs the board's calls for coroutines."""

    def __init__(self) -> None:
        self._pool = concurrent.futures.ThreadPoolExecutor(max_workers=1, thread_name_prefix="morvane-aio")

    async def call(self, function: Callable[[], T]) -> T:
        """``function()`` on the worker thread; a cancelled wait leaves the call to finish
        there and drops its result."""
        return await asyncio.get_running_loop().run_in_executor(self._pool, function)

    def stop(self) -> None:
        self._pool.shutdown(wait=False)
