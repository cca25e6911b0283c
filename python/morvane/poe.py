"""The PoE controller and its eight ports."""

from typing import TYPE_CHECKING, Iterator, Optional, Tuple, Union, overload

from . import _native
from .section import Section
from .vocabulary import POE_PORTS, PoeClass, PoeDetection

if TYPE_CHECKING:
    from .board import Board


class PoePort(Section):
    """One PoE port, numbered 1 to 8 as on the board."""

    def __init__(self, board: "Board", number: int) -> None:
        super().__init__(board)
        self.number = number

    def __repr__(self) -> str:
        return f"PoePort({self.number})"

    @property
    def power(self) -> float:
        """The port's output power in watts (GetPortPowerConsumption)."""
        return float(self._query("GetPortPowerConsumption", self.number)[0])

    @property
    def powered(self) -> bool:
        """True when the port supplies power (GetPOEStatus)."""
        return bool(self._bytes("GetPOEStatus", 1)[0] >> (self.number - 1) & 1)

    @property
    def detection(self) -> PoeDetection:
        """What the port detected on its line (GetAllPortLinkStatus, bits 0-2)."""
        return PoeDetection(self._bytes("GetAllPortLinkStatus", POE_PORTS)[self.number - 1] & 0x07)

    @property
    def power_class(self) -> PoeClass:
        """The power class of the port's device (GetAllPortLinkStatus, bits 4-6)."""
        return PoeClass(self._bytes("GetAllPortLinkStatus", POE_PORTS)[self.number - 1] >> 4 & 0x07)

    def _bytes(self, export: str, size: int) -> bytes:
        """The ``size`` bytes an export writes."""
        self._board._require_open(export)
        code, data = _native.byte_call(export, size)
        self._board._checked(export, code)
        return data


class PoePorts:
    """The ports by their board numbers: ``ports[1]`` to ``ports[8]``; ``ports[-1]`` is
    port 8 and ``ports[2:4]`` ports 2 and 3, as the numbers on the board count."""

    def __init__(self, board: "Board") -> None:
        self._ports = tuple(PoePort(board, n) for n in range(1, POE_PORTS + 1))

    @overload
    def __getitem__(self, number: int) -> PoePort: ...

    @overload
    def __getitem__(self, number: slice) -> Tuple[PoePort, ...]: ...

    def __getitem__(self, number: Union[int, slice]) -> Union[PoePort, Tuple[PoePort, ...]]:
        if isinstance(number, slice):
            def shift(index: Optional[int]) -> Optional[int]:
                return index - 1 if index is not None and index > 0 else index

            return self._ports[shift(number.start):shift(number.stop):number.step]
        if isinstance(number, bool) or not isinstance(number, int):
            raise TypeError(f"PoE ports are numbered by int, not {type(number).__name__}")
        if -POE_PORTS <= number < 0:
            return self._ports[number]
        if not 1 <= number <= POE_PORTS:
            raise IndexError(f"PoE ports are numbered 1 to {POE_PORTS} (or -1 to -{POE_PORTS}), not {number}")
        return self._ports[number - 1]

    def __iter__(self) -> Iterator[PoePort]:
        return iter(self._ports)

    def __len__(self) -> int:
        return POE_PORTS

    def __repr__(self) -> str:
        return f"PoePorts(1 to {POE_PORTS})"


class Poe(Section):
    """``board.poe``: the PoE controller's readings and ``ports[1]`` to ``ports[8]``."""

    def __init__(self, board: "Board") -> None:
        super().__init__(board)
        self._ports = PoePorts(board)

    @property
    def ports(self) -> PoePorts:
        """The ports by their board numbers, ``ports[1]`` to ``ports[8]``."""
        return self._ports

    @property
    def firmware_version(self) -> Tuple[int, int]:
        """The controller's two version bytes (GetPSEFWVersion)."""
        major, minor = self._query("GetPSEFWVersion")
        return major, minor

    @property
    def temperatures(self) -> Tuple[int, int]:
        """The controller's two temperatures in °C (GetPSETemperature)."""
        first, second = self._query("GetPSETemperature")
        return first, second

    @property
    def total_power(self) -> float:
        """Output power of all ports together, in watts (GetTotalConsumption)."""
        return float(self._query("GetTotalConsumption")[0])
