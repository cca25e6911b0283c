"""The readings that are several values at once, each a named tuple."""

from __future__ import annotations

from typing import NamedTuple


class PowerDelays(NamedTuple):
    """Delayed power-off and power-on: their times in seconds and whether each is on."""

    off_seconds: int
    on_seconds: int
    off_enabled: bool
    on_enabled: bool


class TimeOfDay(NamedTuple):
    """A time of day as the MCU holds it (no date)."""

    hour: int
    minute: int
    second: int


class WwanSwitches(NamedTuple):
    """The switches of WWAN module 1, its wake-up and WWAN module 2."""

    wwan1: bool
    wwan1_wakeup: bool
    wwan2: bool


class WifiSwitches(NamedTuple):
    """The switches of WiFi modules 1 and 2 and two further flags."""

    wifi1: bool
    wifi2: bool
    flag3: bool
    flag4: bool


class UsbSwitches(NamedTuple):
    """The three USB switches."""

    flag1: bool
    flag2: bool
    flag3: bool
