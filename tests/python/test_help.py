"""help() has something to say about every public name and everything a Board offers."""

from __future__ import annotations

import inspect
import pydoc
from typing import Any, List, Tuple

import pytest

import morvane


PUBLIC = [getattr(morvane, name) for name in morvane.__all__]
SECTIONS = [morvane.Board, morvane.Poe, morvane.PoePort, morvane.Battery, morvane.Watchdog, morvane.EventStream]


def members(section: Any) -> List[Tuple[str, Any]]:
    return [(name, member) for name, member in vars(section).items()
            if not name.startswith("_") and (callable(member) or isinstance(member, property))]


@pytest.mark.parametrize("name", [n for n, v in zip(morvane.__all__, PUBLIC) if inspect.isclass(v) or callable(v)])
def test_every_public_class_and_function_is_documented(name: str) -> None:
    assert inspect.getdoc(getattr(morvane, name)), name


@pytest.mark.parametrize("section,name", [(s, n) for s in SECTIONS for n, _ in members(s)],
                         ids=lambda value: str(getattr(value, "__name__", value)))
def test_every_reading_and_setting_is_documented(section: Any, name: str) -> None:
    documented = inspect.getdoc(getattr(section, name))
    assert documented and len(documented) > 10, f"{section.__name__}.{name}"


def test_board_help_reads_well() -> None:
    text = pydoc.render_doc(morvane.Board, renderer=pydoc.plaintext)  # type: ignore[attr-defined]
    for line in ["one connection per process", "input_voltage", "Input supply voltage in volts",
                 "set_wwan(self, *, wwan1: bool, wwan1_wakeup: bool, wwan2: bool) -> None"]:
        assert line in text


def test_tables_and_constants_are_described_in_the_module_help() -> None:
    text = pydoc.render_doc(morvane, renderer=pydoc.plaintext)  # type: ignore[attr-defined]
    for name in morvane.__all__:
        assert name in text
