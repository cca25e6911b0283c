"""The board's events: the sleep key, system alarms and the battery module's events.

The library calls its callbacks on threads of its own. Those threads only stamp the event
and append it to each open stream's bounded queue; no user code ever runs on them. When a
stream's queue is full, its oldest event is dropped and counted in ``EventStream.dropped``.
"""

from __future__ import annotations

import asyncio
import collections
import ctypes
import enum
import threading
import time
from dataclasses import dataclass
from typing import Callable, Deque, List, Optional, Set, Union

from . import _native
from .vocabulary import BatteryEvent, SystemAlarm

DEFAULT_QUEUE_BOUND = 1024
"""How many events a stream holds for its reader before the oldest are dropped."""


class EventKind(enum.Enum):
    """Which of the board's events happened."""

    KEY = "key"  # the sleep key was pressed
    SYSTEM_ALARM = "system_alarm"
    BATTERY = "battery"


@dataclass(frozen=True)
class Event:
    """One event: when it reached this process (``time.time()``), its kind and its flags.

    ``flags`` is a ``SystemAlarm`` or ``BatteryEvent`` of the bits the board sent (bits
    without a name kept as they are), and ``None`` for the sleep key, which has none.
    """

    time: float
    kind: EventKind
    flags: Optional[Union[SystemAlarm, BatteryEvent]] = None


class EventStream:
    """The events from its creation on, read by ``for`` or by ``async for``.

    Iteration ends when ``timeout`` seconds pass without an event (never with ``None``),
    or when the stream is closed (``close()``, leaving its ``with`` block, or closing the
    Board). Holds at most ``bound`` events; then the oldest is dropped and ``dropped``
    counts it.
    """

    def __init__(self, timeout: Optional[float], bound: int) -> None:
        if bound < 1:
            raise ValueError("bound must be at least 1")
        self.timeout = timeout
        self.bound = bound
        self._events: Deque[Event] = collections.deque()
        self._dropped = 0
        self._closed = False
        self._ready = threading.Condition()
        self._wakers: List[Callable[[], None]] = []
        _hub.subscribe(self)

    @property
    def dropped(self) -> int:
        """How many events were dropped because the queue was full."""
        with self._ready:
            return self._dropped

    def put(self, event: Event) -> None:
        """Queues an event; called on the library's callback threads."""
        with self._ready:
            if self._closed:
                return
            if len(self._events) >= self.bound:
                self._events.popleft()
                self._dropped += 1
            self._events.append(event)
            self._ready.notify()
            wakers, self._wakers = self._wakers, []
        for wake in wakers:
            wake()

    def close(self) -> None:
        """Stops receiving events; iteration ends once the queued ones are read."""
        _hub.unsubscribe(self)
        with self._ready:
            self._closed = True
            self._ready.notify_all()
            wakers, self._wakers = self._wakers, []
        for wake in wakers:
            wake()

    def get(self, timeout: Optional[float] = None) -> Optional[Event]:
        """The next event, waiting up to ``timeout`` seconds; ``None`` when none came or closed."""
        deadline = None if timeout is None else time.monotonic() + timeout
        with self._ready:
            while not self._events and not self._closed:
                remaining = None if deadline is None else deadline - time.monotonic()
                if remaining is not None and remaining <= 0:
                    break
                self._ready.wait(remaining)
            return self._events.popleft() if self._events else None

    def __enter__(self) -> "EventStream":
        return self

    def __exit__(self, *exc_info: object) -> None:
        self.close()

    def __iter__(self) -> "EventStream":
        return self

    def __next__(self) -> Event:
        event = self.get(self.timeout)
        if event is None:
            raise StopIteration
        return event

    def __aiter__(self) -> "EventStream":
        return self

    async def __anext__(self) -> Event:
        loop = asyncio.get_running_loop()
        deadline = None if self.timeout is None else loop.time() + self.timeout
        while True:
            woken = asyncio.Event()

            def wake() -> None:
                try:
                    loop.call_soon_threadsafe(woken.set)
                except RuntimeError:  # the loop is closed: nobody waits any more
                    pass

            with self._ready:
                if self._events:
                    return self._events.popleft()
                if self._closed:
                    raise StopAsyncIteration
                self._wakers.append(wake)
            remaining = None if deadline is None else deadline - loop.time()
            try:
                await asyncio.wait_for(woken.wait(), remaining)
            except asyncio.TimeoutError:
                with self._ready:
                    if wake in self._wakers:
                        self._wakers.remove(wake)
                    if self._events:
                        return self._events.popleft()
                raise StopAsyncIteration from None


_KeyCallback = ctypes.CFUNCTYPE(None)
_FlagsCallback = ctypes.CFUNCTYPE(None, ctypes.c_uint8)


class _Hub:
    """The process's one registration of the library's three callbacks, shared by all streams.

    The callbacks are registered while at least one stream is open. Their ctypes objects
    live as long as the module, so a callback still running after it is unregistered
    never calls freed code.
    """

    def __init__(self) -> None:
        self._streams: Set[EventStream] = set()
        self._lock = threading.Lock()
        self._callbacks = (
            ("RegisterKeyCallBackFunction", _KeyCallback(lambda: self._deliver(EventKind.KEY, None))),
            (
                "RegisterSystemAlarmCallBackFunction",
                _FlagsCallback(lambda flags: self._deliver(EventKind.SYSTEM_ALARM, SystemAlarm(flags))),
            ),
            (
                "ExBat_RegisterBatteryCallBackFunction",
                _FlagsCallback(lambda value: self._deliver(EventKind.BATTERY, BatteryEvent(value))),
            ),
        )

    def _deliver(self, kind: EventKind, flags: Optional[Union[SystemAlarm, BatteryEvent]]) -> None:
        event = Event(time.time(), kind, flags)
        with self._lock:
            streams = list(self._streams)
        for stream in streams:
            stream.put(event)

    def _register(self, on: bool) -> None:
        library = _native.library()
        for export, callback in self._callbacks:
            getattr(library, export)(callback if on else None)

    def subscribe(self, stream: EventStream) -> None:
        with self._lock:
            if not self._streams:
                self._register(True)
            self._streams.add(stream)

    def unsubscribe(self, stream: EventStream) -> None:
        with self._lock:
            if stream in self._streams:
                self._streams.discard(stream)
                if not self._streams:
                    self._register(False)


_hub = _Hub()
