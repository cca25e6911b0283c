"""morvane: the in-vehicle computer's board from Python, over libMorvane.so.1.

    import morvane
    with morvane.Board() as board:
        print(board.input_voltage, board.poe.ports[2].power)
        board.watchdog.set(enabled=True, timeout=60)
        for event in board.events(timeout=30):
            print(event.kind, event.flags)

The library is found as libMorvane.so.1, or at the path in MORVANE_LIBRARY.
"""

from .battery import Battery
from .board import Board, library_version
from .errors import (
    BadArgumentError,
    BoardInUseError,
    BoardTimeoutError,
    MorvaneError,
    NotConnectedError,
    ReadOnlyError,
)
from .events import DEFAULT_QUEUE_BOUND, Event, EventKind, EventStream
from .poe import Poe, PoePort
from .values import PowerDelays, TimeOfDay, UsbSwitches, WifiSwitches, WwanSwitches
from .vocabulary import (
    BATTERY_DELAY_SECONDS,
    POWER_OFF_DELAY_SECONDS,
    POWER_ON_DELAY_SECONDS,
    PROTECTION_LEVELS,
    BatteryEvent,
    BatteryState,
    Cn9Mode,
    PoeClass,
    PoeDetection,
    PowerType,
    ProtectionLevel,
    SystemAlarm,
)
from .watchdog import Watchdog

__version__ = "1.0.0"

__all__ = [
    "BATTERY_DELAY_SECONDS",
    "BadArgumentError",
    "Battery",
    "BatteryEvent",
    "BatteryState",
    "Board",
    "BoardInUseError",
    "BoardTimeoutError",
    "Cn9Mode",
    "DEFAULT_QUEUE_BOUND",
    "Event",
    "EventKind",
    "EventStream",
    "MorvaneError",
    "NotConnectedError",
    "POWER_OFF_DELAY_SECONDS",
    "POWER_ON_DELAY_SECONDS",
    "PROTECTION_LEVELS",
    "Poe",
    "PoeClass",
    "PoeDetection",
    "PoePort",
    "PowerDelays",
    "PowerType",
    "ProtectionLevel",
    "ReadOnlyError",
    "SystemAlarm",
    "TimeOfDay",
    "UsbSwitches",
    "Watchdog",
    "WifiSwitches",
    "WwanSwitches",
    "library_version",
]
