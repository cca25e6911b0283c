"""What the board's codes mean: named states, event bits and the tables of times and voltages.

These rows follow the kit's board vocabulary; a test compares them with it.
"""

from __future__ import annotations

import enum
from typing import NamedTuple, Optional, Tuple


class BoardEnum(enum.IntEnum):
    """A named value of the board. ``str()`` and ``format()`` give ``Kind.NAME`` on every
    Python version; a code the board sends that has no name becomes ``UNKNOWN_<code>``, a
    member that is still of the enum's type and equal to its code."""

    @classmethod
    def _missing_(cls, value: object) -> Optional["BoardEnum"]:
        if not isinstance(value, int) or isinstance(value, bool):
            return None
        member = int.__new__(cls, value)
        member._name_ = f"UNKNOWN_{value}"
        member._value_ = value
        return member

    def __str__(self) -> str:
        return f"{type(self).__name__}.{self.name}"

    def __format__(self, spec: str) -> str:
        return format(str(self), spec)


class BoardFlags(enum.IntFlag):
    """The bits of an event. ``str()`` and ``format()`` give ``Kind.A|B`` on every Python
    version, bits without a name written in hex; ``names`` lists the named bits set."""

    @property
    def names(self) -> Tuple[str, ...]:
        return tuple(str(member.name) for member in type(self) if member.value & self.value)

    def __str__(self) -> str:
        rest = self.value & ~sum(member.value for member in type(self))
        parts = list(self.names) + ([hex(rest)] if rest else [])
        return f"{type(self).__name__}.{'|'.join(parts) or '0'}"

    def __format__(self, spec: str) -> str:
        return format(str(self), spec)


class PowerType(BoardEnum):
    """The computer's power-input type (``GetPowerType``)."""

    WIDE_9_36V = 0  # "9~36V(default)"
    RESERVED_9_36V = 1  # "Reserved(9~36)"
    FIXED_24V = 2  # "24V"
    FIXED_12V = 3  # "12V"


POWER_TYPE_NAMES = ("9~36V(default)", "Reserved(9~36)", "24V", "12V")


class Cn9Mode(BoardEnum):
    """The mode of the mini-PCIe slot CN9."""

    SATA = 0
    PCIE = 1


class BatteryState(BoardEnum):
    """The battery module's charging state."""

    NOT_AVAILABLE = 0  # "N/A"
    CHARGE_FINISHED = 1  # "Charge Finish"
    CHARGING = 2  # "Charge Now"
    DISCHARGING = 3  # "Discharge Now"
    CHARGE_STOPPED = 4  # "Charge Stop"
    IDLE = 5  # "Idle"


BATTERY_STATE_NAMES = ("N/A", "Charge Finish", "Charge Now", "Discharge Now", "Charge Stop", "Idle")


class PoeDetection(BoardEnum):
    """What a PoE port detected on its line."""

    UNKNOWN = 0
    SHORT = 1
    CPD_TOO_HIGH = 2
    RSIG_TOO_LOW = 3
    GOOD = 4
    RSIG_TOO_HIGH = 5
    OPEN_CIRCUIT = 6


POE_DETECTION_NAMES = ("Unknown", "Short", "Cpd too high", "RSIG too low", "Good", "RSIG too high", "Open Circuit", "")


class PoeClass(BoardEnum):
    """The power class a PoE port's device announced (code 5 is not defined)."""

    UNKNOWN = 0
    CLASS_1 = 1
    CLASS_2 = 2
    CLASS_3 = 3
    CLASS_4 = 4
    CLASS_0 = 6
    OVER_CURRENT = 7


POE_CLASS_NAMES = ("Unknown", "Class 1", "Class 2", "Class 3", "Class 4", "", "Class 0", "Over-Current")


class SystemAlarm(BoardFlags):
    """The bits of a system alarm."""

    OVER_VOLTAGE = 0x01
    LOWER_VOLTAGE = 0x02
    OVER_TEMPERATURE = 0x04
    LOWER_TEMPERATURE = 0x08
    FAN_ERROR = 0x10


class BatteryEvent(BoardFlags):
    """The bits of a battery module's event."""

    LOW_BACKUP_BATTERY = 0x01
    OVER_TEMPERATURE = 0x02
    UNDER_TEMPERATURE = 0x04
    VIN_LOST = 0x08


class ProtectionLevel(NamedTuple):
    """A low-battery protection level: the input voltages (V) of start-up and shutdown."""

    startup_12v: float
    shutdown_12v: float
    startup_24v: float
    shutdown_24v: float


PROTECTION_LEVELS: Tuple[ProtectionLevel, ...] = (
    ProtectionLevel(11.5, 10.5, 23.0, 21.0),
    ProtectionLevel(12.0, 11.0, 24.0, 22.0),
    ProtectionLevel(12.5, 11.0, 25.0, 22.0),
    ProtectionLevel(12.5, 11.5, 25.0, 23.0),
)
"""Levels 0 to 3, the index being the level."""

POWER_OFF_DELAY_SECONDS = (20, 60, 300, 600, 1800, 3600, 21600, 64800)
"""The delayed power-off times the board offers, in seconds (its codes 0 to 7)."""

POWER_ON_DELAY_SECONDS = (10, 30, 60, 300, 600, 900, 1800, 3600)
"""The delayed power-on times the board offers, in seconds (its codes 0 to 7)."""

BATTERY_DELAY_SECONDS = (300, 600, 900, 1200, 1800, 2700)
"""How long the battery module can run the computer after input power is lost (codes 0 to 5)."""

BATTERY_THRESHOLD_RANGES: Tuple[Tuple[float, float, float, float], ...] = (
    (12.5, 11.5, 25.0, 23.0),
    (13.0, 12.0, 26.0, 24.0),
)
"""The battery module's input-voltage threshold ranges (its codes 0 and 1): high and low
in volts in a 12 V vehicle, then high and low in a 24 V vehicle."""

BATTERY_POWER_MODE_VOLTS = (12, 24)
"""The battery module's power modes: the vehicle's system voltage (codes 0 and 1)."""

WATCHDOG_TIMEOUT_SECONDS = (3, 255)
"""The watchdog time-outs the board accepts, inclusive."""

POE_PORTS = 8
DIGITAL_OUTPUTS = 4
DIGITAL_INPUTS = 4
PROGRAMMABLE_LEDS = 4
BATTERY_OUTPUTS = 2


def revision_letter(revision: int) -> str:
    """A hardware revision as the board's labels write it: 0 is "A"; past "Z", the number."""
    return chr(ord("A") + revision) if 0 <= revision <= 25 else str(revision)


SIM_CARDS = ((2, 3), (1, 2))
"""The SIM card each WWAN module (0: CN11, 1: CN12) uses for its selection 0 and 1."""

MCU_FIRMWARE_PREFIX = "KM730R"
BATTERY_FIRMWARE_PREFIX = "Pellix_R"
"""A firmware release is written after its product's prefix, as two digits: KM730R21."""

GSENSOR_REGISTERS: Tuple[Tuple[int, str, bool], ...] = (
    (0, "DEVID", False), (29, "THRESH_TAP", True), (30, "OFSX", True), (31, "OFSY", True), (32, "OFSZ", True),
    (33, "DUR", True), (34, "Latent", True), (35, "Window", True), (36, "THRESH_ACT", True),
    (37, "THRESH_INACT", True), (38, "TIME_INACT", True), (39, "ACT_INACT_CTL", True), (40, "THRESH_FF", True),
    (41, "TIME_FF", True), (42, "TAP_AXES", True), (43, "ACT_TAP_STATUS", False), (44, "BW_RATE", True),
    (45, "POWER_CTL", True), (46, "INT_ENABLE", True), (47, "INT_MAP", True), (48, "INT_SOURCE", False),
    (49, "DATA_FORMAT", True), (50, "DATAX0", False), (51, "DATAX1", False), (52, "DATAY0", False),
    (53, "DATAY1", False), (54, "DATAZ0", False), (55, "DATAZ1", False), (56, "FIFO_CTL", True),
    (57, "FIFO_STATUS", False),
)
"""The G-sensor's registers: number, name and whether it may be written (1-28 are reserved)."""

GSENSOR_FIRST_AXIS_REGISTER = 50
"""X, Y and Z from here, each a signed 16-bit number, low byte first."""
