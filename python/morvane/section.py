"""What every part of the board shares: its calls reach the library only through the Board
they belong to, and the checks every setting's arguments go through before anything is
sent."""

from typing import TYPE_CHECKING, Tuple

from .errors import bad_argument

if TYPE_CHECKING:
    from .board import Board


class Section:
    """A part of a Board (the Board itself, its PoE controller ...): its calls reach the
    library only while that Board is open, since the library's connection is the process's."""

    def __init__(self, board: "Board") -> None:
        self._board = board

    def _query(self, export: str, *inputs: int) -> Tuple[int, ...]:
        """The outputs of a query export; raises its MorvaneError on failure."""
        return self._board._call(export, inputs)

    def _control(self, export: str, *inputs: int) -> None:
        """Calls a control export; raises its MorvaneError unless the board accepted."""
        self._board._call(export, inputs)


def switch(export: str, name: str, value: object) -> int:
    """1 or 0 for a switch argument (True/False or 1/0); BadArgumentError otherwise."""
    if isinstance(value, bool) or value in (0, 1):
        return 1 if value else 0
    raise bad_argument(export, f"{name} must be True or False, not {value!r}")


def span(export: str, name: str, low: int, high: int, value: object) -> int:
    """A whole number from ``low`` to ``high``; BadArgumentError otherwise."""
    if isinstance(value, bool) or not isinstance(value, int):
        raise bad_argument(export, f"{name} must be a whole number, not {value!r}")
    if not low <= value <= high:
        raise bad_argument(export, f"{name} must be {low} to {high}, not {value}")
    return value


def choice(export: str, name: str, values: Tuple[int, ...], value: object) -> int:
    """The board's code (the index) of ``value``, one of ``values``; BadArgumentError otherwise."""
    if isinstance(value, bool) or not isinstance(value, int):
        raise bad_argument(export, f"{name} must be a whole number, not {value!r}")
    if value not in values:
        raise bad_argument(export, f"{name} must be one of {values}, not {value}")
    return values.index(value)


def table_value(table: Tuple[int, ...], code: int) -> int:
    """The table's value for a code, or the code itself when the table has none."""
    return table[code] if 0 <= code < len(table) else code
