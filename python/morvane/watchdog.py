"""The board's hardware watchdog: it restarts the computer unless fed within its time-out."""

from __future__ import annotations

from typing import Optional

from .members import Section, Span, Switch, board_value
from .vocabulary import WATCHDOG_TIMEOUT_SECONDS

_TIMEOUT = Span("timeout", *WATCHDOG_TIMEOUT_SECONDS)


class Watchdog(Section):
    """``board.watchdog``: read it, set it, feed it."""

    @property
    def enabled(self) -> bool:
        """True when the watchdog runs (GetWatchdogConfig)."""
        return self._query("GetWatchdogConfig", 2)[0] != 0

    @property
    def timeout(self) -> int:
        """The time-out in seconds (GetWatchdogConfig)."""
        return self._query("GetWatchdogConfig", 2)[1]

    def set(self, *, enabled: Optional[bool] = None, timeout: Optional[int] = None) -> None:
        """Sets the time-out in seconds (3 to 255) and then switches the watchdog on or off;
        an argument left out is left as it is. Both are checked before anything is sent.
        """
        values = {}
        if timeout is not None:
            values["SetWatchdogTimer"] = board_value("SetWatchdogTimer", _TIMEOUT, timeout)
        if enabled is not None:
            values["SetWatchdogControl"] = board_value("SetWatchdogControl", Switch("enabled"), enabled)
        for export, value in values.items():
            self._control(export, value)

    def feed(self, timeout: int) -> None:
        """Restarts the count-down at ``timeout`` seconds (SetWatchdogTimer)."""
        self._control("SetWatchdogTimer", board_value("SetWatchdogTimer", _TIMEOUT, timeout))
