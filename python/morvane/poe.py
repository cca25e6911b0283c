"""The PoE controller and its eight ports."""

from __future__ import annotations

from typing import Any, Iterator, Tuple, Union

from . import _native
from .errors import bad_argument, check
from .members import Reading, Section, install
from .vocabulary import POE_PORTS, PoeClass, PoeDetection, coded


class PoePort(Section):
    """One PoE port, numbered 1 to 8 as on the board."""

    def __init__(self, board: Any, number: int) -> None:
        super().__init__(board)
        self.number = number

    def __repr__(self) -> str:
        return f"PoePort({self.number})"

    @property
    def power(self) -> float:
        """The port's output power in watts (GetPortPowerConsumption)."""
        return float(self._query("GetPortPowerConsumption", 1, (self.number,))[0])

    @property
    def powered(self) -> bool:
        """True when the port supplies power (GetPOEStatus)."""
        return bool(self._bytes("GetPOEStatus", 1)[0] >> (self.number - 1) & 1)

    @property
    def detection(self) -> Union[PoeDetection, int]:
        """What the port detected on its line (GetAllPortLinkStatus, bits 0-2)."""
        return coded(PoeDetection, self._bytes("GetAllPortLinkStatus", POE_PORTS)[self.number - 1] & 0x07)

    @property
    def power_class(self) -> Union[PoeClass, int]:
        """The power class of the port's device (GetAllPortLinkStatus, bits 4-6)."""
        return coded(PoeClass, self._bytes("GetAllPortLinkStatus", POE_PORTS)[self.number - 1] >> 4 & 0x07)


    def _bytes(self, export: str, size: int) -> bytes:
        """The ``size`` bytes an export writes."""
        self._require_open(export)
        code, data = _native.byte_call(export, size)
        check(code, export)
        return data


class PoePorts:
    """The ports by their board numbers: ``ports[1]`` to ``ports[8]``."""

    def __init__(self, board: Any) -> None:
        self._ports = tuple(PoePort(board, n) for n in range(1, POE_PORTS + 1))

    def __getitem__(self, number: int) -> PoePort:
        if not isinstance(number, int) or not 1 <= number <= POE_PORTS:
            raise bad_argument("GetPortPowerConsumption", f"PoE ports are 1 to {POE_PORTS}, not {number!r}")
        return self._ports[number - 1]

    def __iter__(self) -> Iterator[PoePort]:
        return iter(self._ports)

    def __len__(self) -> int:
        return POE_PORTS


class Poe(Section):
    """``board.poe``: the PoE controller's readings and ``ports[1]`` to ``ports[8]``."""

    def __init__(self, board: Any) -> None:
        super().__init__(board)
        self.ports = PoePorts(board)

    firmware_version: Tuple[int, int]
    temperatures: Tuple[int, int]
    total_power: float


install(
    Poe,
    readings=[
        Reading("firmware_version", "GetPSEFWVersion", 2, lambda a, b: (a, b), "The controller's two version bytes"),
        Reading("temperatures", "GetPSETemperature", 2, lambda a, b: (a, b), "The controller's two temperatures in °C"),
        Reading("total_power", "GetTotalConsumption", 1, float, "Output power of all ports together, in watts"),
    ],
)
