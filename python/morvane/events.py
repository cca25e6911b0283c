"""The board's events: the sleep key, system alarms and the battery module's events.

The library calls its callbacks on threads of its own. Those threads only stamp the event
with the time the library delivered it and append it, under one lock, to each open
stream's bounded queue, so that every stream sees the events in the one order the library
delivered them; no user code ever runs on them. When a stream's queue is full, its oldest
event is dropped and counted in ``EventStream.dropped``.
"""

from __future__ import annotations

import asyncio
import collections
import enum
import os
import threading
import time
import weakref
from dataclasses import dataclass, field
from typing import Deque, Literal, Optional, Set, Tuple, Union

from . import _native
from .errors import MorvaneError
from .vocabulary import BatteryEvent, SystemAlarm

DEFAULT_QUEUE_BOUND = 1024
"""How many events a stream holds for its reader before the oldest are dropped."""


class EventKind(enum.Enum):
    """Which of the board's events happened."""

    KEY = "key"  # the sleep key was pressed
    SYSTEM_ALARM = "system_alarm"
    BATTERY = "battery"

    def __str__(self) -> str:
        return f"EventKind.{self.name}"


@dataclass(frozen=True)
class Event:
    """One of the board's events: ``time`` is when the library delivered it (``time.time()``),
    ``kind`` which event it is, ``flags`` the bits it carries (``None`` for the sleep key).
    Streams give its subclasses, whose ``flags`` are typed by kind: ``isinstance(event,
    SystemAlarmEvent)`` makes ``event.flags`` a SystemAlarm."""

    time: float
    kind: EventKind
    flags: Optional[Union[SystemAlarm, BatteryEvent]] = None


@dataclass(frozen=True)
class KeyEvent(Event):
    """The sleep key was pressed."""

    kind: Literal[EventKind.KEY] = field(default=EventKind.KEY, init=False)
    flags: None = field(default=None, init=False)


@dataclass(frozen=True)
class SystemAlarmEvent(Event):
    """A system alarm: ``flags`` holds the bits the board sent (bits without a name kept)."""

    kind: Literal[EventKind.SYSTEM_ALARM] = field(default=EventKind.SYSTEM_ALARM, init=False)
    flags: SystemAlarm = field(default=SystemAlarm(0))


@dataclass(frozen=True)
class BatteryModuleEvent(Event):
    """An event of the battery module: ``flags`` holds the bits it sent."""

    kind: Literal[EventKind.BATTERY] = field(default=EventKind.BATTERY, init=False)
    flags: BatteryEvent = field(default=BatteryEvent(0))


_Waiter = Tuple[asyncio.AbstractEventLoop, "asyncio.Future[None]"]


def _wake(future: "asyncio.Future[None]") -> None:
    if not future.done():
        future.set_result(None)


class EventStream:
    """The events from its creation on, read by ``for``, by ``async for`` or by ``get()``.

    Iteration runs until the stream is closed (``close()``, leaving its ``with`` or
    ``async with`` block, closing the Board) or, when ``timeout`` is given, until that many
    seconds pass without an event. When the line to the board is lost, iteration raises
    LineLostError once the events received before are read (unless the Board reconnects
    by itself). Holds at most ``bound`` events; then the oldest is dropped and ``dropped``
    counts it. A stream that is closed or no longer referenced receives nothing more.
    """

    def __init__(self, timeout: Optional[float] = None, bound: int = DEFAULT_QUEUE_BOUND) -> None:
        if bound < 1:
            raise ValueError("bound must be at least 1")
        self.timeout = timeout
        self.bound = bound
        self._events: Deque[Event] = collections.deque()
        self._dropped = 0
        self._closed = False
        self._failure: Optional[MorvaneError] = None
        self._ready = threading.Condition()
        self._waiters: Set[_Waiter] = set()
        _hub.subscribe(self)
        weakref.finalize(self, _hub.forget)

    @property
    def dropped(self) -> int:
        """How many events were dropped because the queue was full."""
        with self._ready:
            return self._dropped

    @property
    def closed(self) -> bool:
        """True once the stream receives no more events."""
        return self._closed

    def put(self, event: Event) -> None:
        """Queues an event (the library's callback threads call this)."""
        with self._ready:
            if self._closed:
                return
            if len(self._events) >= self.bound:
                self._events.popleft()
                self._dropped += 1
            self._events.append(event)
            self._wake_all()

    def fail(self, failure: MorvaneError) -> None:
        """Ends the stream with ``failure``, raised once the queued events are read."""
        _hub.unsubscribe(self)
        with self._ready:
            if not self._closed:
                self._failure = failure
                self._closed = True
            self._wake_all()

    def close(self) -> None:
        """Stops receiving events; iteration ends once the queued ones are read."""
        _hub.unsubscribe(self)
        with self._ready:
            self._closed = True
            self._wake_all()

    def _wake_all(self) -> None:
        self._ready.notify_all()
        for loop, future in self._waiters:
            try:
                loop.call_soon_threadsafe(_wake, future)
            except RuntimeError:  # that loop is closed: nobody waits there any more
                pass
        self._waiters.clear()

    def _next_or_end(self) -> Optional[Event]:
        """The next queued event; None when there is none yet; raises at the stream's end."""
        if self._events:
            return self._events.popleft()
        if self._failure is not None:
            failure, self._failure = self._failure, None
            raise failure
        return None

    def get(self, timeout: Optional[float] = None) -> Optional[Event]:
        """The next event, waiting up to ``timeout`` seconds (``None``: as long as it takes);
        ``None`` when none came in time or the stream is closed; LineLostError when the
        line was lost."""
        deadline = None if timeout is None else time.monotonic() + timeout
        with self._ready:
            while True:
                event = self._next_or_end()
                if event is not None or self._closed:
                    return event
                remaining = None if deadline is None else deadline - time.monotonic()
                if remaining is not None and remaining <= 0:
                    return None
                self._ready.wait(remaining)

    def __enter__(self) -> "EventStream":
        return self

    def __exit__(self, *exc_info: object) -> None:
        self.close()

    async def __aenter__(self) -> "EventStream":
        return self

    async def __aexit__(self, *exc_info: object) -> None:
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
        """The next event. Cancelling the wait leaves nothing behind: the waiter it set is
        taken away again, so a loop of ``wait_for(anext(stream), t)`` holds no memory."""
        loop = asyncio.get_running_loop()
        deadline = None if self.timeout is None else loop.time() + self.timeout
        while True:
            with self._ready:
                event = self._next_or_end()
                if event is not None:
                    return event
                if self._closed:
                    raise StopAsyncIteration
                future: "asyncio.Future[None]" = loop.create_future()
                waiter = (loop, future)
                self._waiters.add(waiter)
            try:
                if deadline is None:
                    await future
                else:
                    await asyncio.wait_for(future, max(0.0, deadline - loop.time()))
            except asyncio.TimeoutError:
                with self._ready:
                    event = self._next_or_end()
                if event is not None:
                    return event
                raise StopAsyncIteration from None
            finally:
                with self._ready:
                    self._waiters.discard(waiter)


class _Hub:
    """The process's one registration of the library's three callbacks, shared by all streams.

    The callbacks are registered while at least one stream is open. Their ctypes objects
    live as long as the module, so a callback still running after it is unregistered
    never calls freed code. Streams are held weakly: one no longer referenced is dropped.
    """

    def __init__(self) -> None:
        self._streams: "weakref.WeakSet[EventStream]" = weakref.WeakSet()
        self._lock = threading.RLock()
        self._registered = False
        self._callbacks = (
            ("RegisterKeyCallBackFunction", _native.KEY_CALLBACK(lambda: self._deliver(KeyEvent(time.time())))),
            ("RegisterSystemAlarmCallBackFunction",
             _native.FLAGS_CALLBACK(lambda flags: self._deliver(SystemAlarmEvent(time.time(), SystemAlarm(flags))))),
            ("ExBat_RegisterBatteryCallBackFunction",
             _native.FLAGS_CALLBACK(lambda value: self._deliver(BatteryModuleEvent(time.time(), BatteryEvent(value))))),
        )

    def _deliver(self, event: Event) -> None:
        # Held while every stream is given the event: two callback threads never interleave
        # their events, so all streams see one order. Reentrant, since a stream collected
        # meanwhile calls forget() on this thread.
        with self._lock:
            for stream in list(self._streams):
                stream.put(event)

    def _register(self, on: bool) -> None:
        if self._registered != on:
            for export, callback in self._callbacks:
                _native.export(export)(callback if on else None)
            self._registered = on

    def subscribe(self, stream: EventStream) -> None:
        with self._lock:
            self._register(True)
            self._streams.add(stream)

    def unsubscribe(self, stream: EventStream) -> None:
        with self._lock:
            self._streams.discard(stream)
            self._register(self._any_stream())

    def _any_stream(self) -> bool:
        # Iterating skips streams already collected, which len() may still count.
        return any(True for _ in self._streams)

    def forget(self) -> None:
        """A stream was collected: the callbacks go when it was the last."""
        with self._lock:
            self._register(self._any_stream())

    def after_fork_in_child(self) -> None:
        """The child starts with no streams and a lock of its own (another thread may have
        held the parent's at the fork); the library's registrations are the child's to
        drop (the library disconnects itself in the child)."""
        self._lock = threading.RLock()
        self._streams = weakref.WeakSet()


_hub = _Hub()
os.register_at_fork(after_in_child=_hub.after_fork_in_child)
