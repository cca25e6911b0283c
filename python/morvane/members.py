"""The one mechanism behind every reading and setting: a row of data made into a property
or a method of a section of the board (the Board itself, its PoE controller, its battery
module, its watchdog).
"""

from __future__ import annotations

import inspect
from dataclasses import dataclass
from typing import Any, Callable, Sequence, Tuple

from . import _native
from .errors import RC_NOT_CONNECTED, NotConnectedError, bad_argument, check


@dataclass(frozen=True)
class Reading:
    """A property: ``export`` called with ``outputs`` int32 outputs, made a value by ``meaning``."""

    name: str
    export: str
    outputs: int
    meaning: Callable[..., Any]
    doc: str


@dataclass(frozen=True)
class Switch:
    """A keyword argument that is on or off (``True``/``False``, or 1/0)."""

    name: str


@dataclass(frozen=True)
class Span:
    """A keyword argument that is a whole number from ``low`` to ``high``, both included."""

    name: str
    low: int
    high: int


@dataclass(frozen=True)
class Choice:
    """A keyword argument that is one of ``values`` (seconds, say); the board gets its index."""

    name: str
    values: Tuple[int, ...]


Parameter = Any  # Switch, Span or Choice


@dataclass(frozen=True)
class Setting:
    """A method taking ``parameters`` as keyword arguments, checked, then passed to ``export``."""

    name: str
    export: str
    parameters: Tuple[Parameter, ...]
    doc: str


class Section:
    """A part of a Board (the Board itself, its PoE controller ...): its calls reach the
    library only while that Board is open, since the library's connection is the process's."""

    def __init__(self, board: Any) -> None:
        self._board = board

    def _require_open(self, export: str) -> None:
        if not self._board.is_open:
            raise NotConnectedError(RC_NOT_CONNECTED, export, None, f"{self._board!r} is not open")

    def _query(self, export: str, outputs: int, inputs: Tuple[int, ...] = ()) -> Tuple[int, ...]:
        """The outputs of a query export; raises its MorvaneError on failure."""
        self._require_open(export)
        code, values = _native.call(export, inputs, outputs)
        check(code, export)
        return values

    def _control(self, export: str, *inputs: int) -> None:
        """Calls a control export; raises its MorvaneError unless the board accepted."""
        self._require_open(export)
        code, _ = _native.call(export, inputs)
        check(code, export)


def board_value(export: str, parameter: Parameter, value: Any) -> int:
    """The number the board takes for ``value``; raises BadArgumentError out of range."""
    if isinstance(parameter, Switch):
        if isinstance(value, bool) or value in (0, 1):
            return int(value)
        raise bad_argument(export, f"{parameter.name} must be True or False, not {value!r}")
    if isinstance(value, bool) or not isinstance(value, int):
        raise bad_argument(export, f"{parameter.name} must be a whole number, not {value!r}")
    if isinstance(parameter, Span):
        if not parameter.low <= value <= parameter.high:
            raise bad_argument(export, f"{parameter.name} must be {parameter.low} to {parameter.high}, not {value}")
        return value
    if value not in parameter.values:
        raise bad_argument(export, f"{parameter.name} must be one of {parameter.values}, not {value}")
    return parameter.values.index(value)


def describe(parameter: Parameter) -> str:
    if isinstance(parameter, Switch):
        return f"{parameter.name}: bool"
    if isinstance(parameter, Span):
        return f"{parameter.name}: {parameter.low} to {parameter.high}"
    return f"{parameter.name}: one of {', '.join(map(str, parameter.values))}"


def install(section: type, readings: Sequence[Reading] = (), settings: Sequence[Setting] = ()) -> None:
    """Adds the rows to ``section`` as properties and keyword-only methods."""
    for reading in readings:
        setattr(section, reading.name, _property(reading))
    for setting in settings:
        method = _method(setting)
        method.__module__ = section.__module__
        method.__qualname__ = f"{section.__qualname__}.{setting.name}"
        setattr(section, setting.name, method)


def _property(reading: Reading) -> property:
    def get(self: Section) -> Any:
        return reading.meaning(*self._query(reading.export, reading.outputs))

    get.__name__ = reading.name
    return property(get, doc=f"{reading.doc} ({reading.export})")


def _method(setting: Setting) -> Callable[..., None]:
    names = [parameter.name for parameter in setting.parameters]

    def set_(self: Section, **values: Any) -> None:
        if sorted(values) != sorted(names):
            raise TypeError(f"{setting.name}() takes the keyword arguments {', '.join(names)}")
        self._control(setting.export, *(board_value(setting.export, p, values[p.name]) for p in setting.parameters))

    set_.__name__ = setting.name
    set_.__signature__ = inspect.Signature(  # type: ignore[attr-defined]
        [inspect.Parameter("self", inspect.Parameter.POSITIONAL_OR_KEYWORD)]
        + [inspect.Parameter(p.name, inspect.Parameter.KEYWORD_ONLY, annotation=bool if isinstance(p, Switch) else int)
           for p in setting.parameters],
        return_annotation=None,
    )
    arguments = "".join(f"\n    {describe(p)}" for p in setting.parameters)
    set_.__doc__ = f"{setting.doc} ({setting.export}){arguments}"
    return set_
