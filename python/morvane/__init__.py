"""morvane: the in-vehicle computer's board from Python, over libMorvane.so.1.

    import morvane
    with morvane.Board() as board:
        print(board.input_voltage, board.poe.ports[2].power)
        board.watchdog.set(enabled=True, timeout=60)
        with board.events() as events:
            for event in events:
                print(event.kind, event.flags)

The library is found as libMorvane.so.1 (the package libmorvane1), or at the path in
MORVANE_LIBRARY. ``morvane.AsyncBoard`` is the Board for asyncio; ``morvane.testing``
gives a simulated board and a pytest fixture.
"""

from ._native import LibraryMissingError
from .aio import AsyncBoard
from .battery import Battery
from .board import Board, bios_version, library_dropped_events, library_version
from .errors import (
    RC_BAD_ARGUMENT,
    RC_BAD_CRC,
    RC_BAD_FRAME,
    RC_FAILED,
    RC_NOT_CONNECTED,
    RC_NULL_POINTER,
    RC_READ_ONLY,
    RC_SUCCESS,
    RC_THREAD_FAILED,
    RC_TIMEOUT,
    RC_WRITE_FAILED,
    BadArgumentError,
    BoardInUseError,
    BoardTimeoutError,
    LineLostError,
    MorvaneError,
    NotConnectedError,
    ReadOnlyError,
)
from .events import (
    DEFAULT_QUEUE_BOUND,
    BatteryModuleEvent,
    Event,
    EventKind,
    EventStream,
    KeyEvent,
    SystemAlarmEvent,
)
from .poe import Poe, PoePort, PoePorts
from .values import PowerDelays, TimeOfDay, UsbSwitches, WifiSwitches, WwanSwitches
from .vocabulary import (
    BATTERY_DELAY_SECONDS,
    BATTERY_THRESHOLD_RANGES,
    POWER_OFF_DELAY_SECONDS,
    POWER_ON_DELAY_SECONDS,
    PROTECTION_LEVELS,
    BatteryEvent,
    BatteryState,
    BoardEnum,
    BoardFlags,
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
    "AsyncBoard",
    "BATTERY_DELAY_SECONDS",
    "BATTERY_THRESHOLD_RANGES",
    "BadArgumentError",
    "Battery",
    "BatteryEvent",
    "BatteryModuleEvent",
    "BatteryState",
    "Board",
    "BoardEnum",
    "BoardFlags",
    "BoardInUseError",
    "BoardTimeoutError",
    "Cn9Mode",
    "DEFAULT_QUEUE_BOUND",
    "Event",
    "EventKind",
    "EventStream",
    "KeyEvent",
    "LibraryMissingError",
    "LineLostError",
    "MorvaneError",
    "NotConnectedError",
    "POWER_OFF_DELAY_SECONDS",
    "POWER_ON_DELAY_SECONDS",
    "PROTECTION_LEVELS",
    "Poe",
    "PoeClass",
    "PoeDetection",
    "PoePort",
    "PoePorts",
    "PowerDelays",
    "PowerType",
    "ProtectionLevel",
    "RC_BAD_ARGUMENT",
    "RC_BAD_CRC",
    "RC_BAD_FRAME",
    "RC_FAILED",
    "RC_NOT_CONNECTED",
    "RC_NULL_POINTER",
    "RC_READ_ONLY",
    "RC_SUCCESS",
    "RC_THREAD_FAILED",
    "RC_TIMEOUT",
    "RC_WRITE_FAILED",
    "ReadOnlyError",
    "SystemAlarm",
    "SystemAlarmEvent",
    "TimeOfDay",
    "UsbSwitches",
    "Watchdog",
    "WifiSwitches",
    "WwanSwitches",
    "bios_version",
    "library_dropped_events",
    "library_version",
]
