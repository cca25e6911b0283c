"""The board's hardware watchdog: it restarts the computer unless fed within its time-out."""

from typing import Optional

from .section import Section, span, switch
from .vocabulary import WATCHDOG_TIMEOUT_SECONDS

_LOW, _HIGH = WATCHDOG_TIMEOUT_SECONDS


class Watchdog(Section):
    """``board.watchdog``: read it, set it, feed it."""

    _timeout: Optional[int] = None  # the time-out last set or read, which feed() restarts

    @property
    def enabled(self) -> bool:
        """True when the watchdog runs (GetWatchdogConfig)."""
        return self._query("GetWatchdogConfig")[0] != 0

    @property
    def timeout(self) -> int:
        """The time-out in seconds (GetWatchdogConfig)."""
        self._timeout = self._query("GetWatchdogConfig")[1]
        return self._timeout

    def set(self, *, enabled: Optional[bool] = None, timeout: Optional[int] = None) -> None:
        """Sets the time-out in seconds (3 to 255) and then switches the watchdog on or off;
        an argument left out is left as it is, and one of them must be given. Both are
        checked before anything is sent (SetWatchdogTimer, SetWatchdogControl).
        """
        if enabled is None and timeout is None:
            raise TypeError("watchdog.set() takes enabled=, timeout= or both")
        seconds = None if timeout is None else span("SetWatchdogTimer", "timeout", _LOW, _HIGH, timeout)
        on = None if enabled is None else switch("SetWatchdogControl", "enabled", enabled)
        if seconds is not None:
            self._control("SetWatchdogTimer", seconds)
            self._timeout = seconds
        if on is not None:
            self._control("SetWatchdogControl", on)

    def feed(self, timeout: Optional[int] = None) -> None:
        """Restarts the count-down (SetWatchdogTimer): at ``timeout`` seconds when given,
        else at the time-out last set or read through this Board (read from the board the
        first time)."""
        seconds = self._timeout if timeout is None else span("SetWatchdogTimer", "timeout", _LOW, _HIGH, timeout)
        if seconds is None:
            seconds = self.timeout
        self._control("SetWatchdogTimer", seconds)
        self._timeout = seconds
