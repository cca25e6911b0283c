#!/usr/bin/env python3
"""Writes morvane/async_surface.py: for each part of the Board, a class whose methods await
each reading and setting of that part on AsyncBoard's worker thread, with the same names,
arguments, types and help. Run it after a reading or setting changes; a test fails while
the file is not what this writes.

    python3 python/tools/write_async_surface.py [--check]
"""

import inspect
import re
import sys
from pathlib import Path
from typing import Any, List

PACKAGE = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(PACKAGE))

from morvane.battery import Battery  # noqa: E402
from morvane.board import Board  # noqa: E402
from morvane.poe import Poe, PoePort  # noqa: E402
from morvane.watchdog import Watchdog  # noqa: E402

TARGET = PACKAGE / "morvane" / "async_surface.py"
# What AsyncBoard itself provides: the connection, the sections, events.
LEFT_OUT = {"open", "close", "events", "is_open", "poe", "battery", "watchdog", "ports", "snapshot"}


def type_text(annotation: Any) -> str:
    if isinstance(annotation, str):
        return annotation
    if annotation is None or annotation is type(None):
        return "None"
    if isinstance(annotation, type) and not getattr(annotation, "__args__", None):
        return annotation.__name__
    return re.sub(r"\b(typing|morvane\.\w+)\.", "", repr(annotation))


def members(section: type) -> List[str]:
    lines: List[str] = []
    for name, member in vars(section).items():
        if name.startswith("_") or name in LEFT_OUT:
            continue
        doc = inspect.getdoc(member) or ""
        docstring = '"""' + doc.replace("\n", "\n        ") + '"""'
        if isinstance(member, property):
            returns = type_text(inspect.signature(member.fget).return_annotation)  # type: ignore[arg-type]
            lines += [f"    async def {name}(self) -> {returns}:", f"        {docstring}",
                      f"        return await self._worker.call(lambda: self._section.{name})", ""]
        elif inspect.isfunction(member):
            signature = inspect.signature(member)
            parameters = list(signature.parameters.values())[1:]
            written, passed, keyword_only = ["self"], [], False
            for parameter in parameters:
                if parameter.kind is inspect.Parameter.KEYWORD_ONLY and not keyword_only:
                    written.append("*")
                    keyword_only = True
                default = "" if parameter.default is inspect.Parameter.empty else f" = {parameter.default!r}"
                written.append(f"{parameter.name}: {type_text(parameter.annotation)}{default}")
                passed.append(f"{parameter.name}={parameter.name}" if keyword_only else parameter.name)
            returns = type_text(signature.return_annotation)
            call = f"self._section.{name}({', '.join(passed)})"
            body = f"        return await self._worker.call(lambda: {call})"
            if len(body) > 120:
                body = f"        return await self._worker.call(\n            lambda: {call})"
            lines += [f"    async def {name}({', '.join(written)}) -> {returns}:", f"        {docstring}", body, ""]
    return lines


def text() -> str:
    lines = [
        '"""The readings and settings of each part of the Board as coroutines, for AsyncBoard.',
        "",
        "Written by python/tools/write_async_surface.py from the Board's own classes; do not edit.",
        '"""',
        "",
        "from typing import Dict, Optional, Tuple",
        "",
        "from .battery import Battery",
        "from .board import Board",
        "from .poe import Poe, PoePort",
        "from .values import PowerDelays, TimeOfDay, UsbSwitches, WifiSwitches, WwanSwitches",
        "from .vocabulary import BatteryState, Cn9Mode, PoeClass, PoeDetection, PowerType",
        "from .watchdog import Watchdog",
        "from .worker import Worker",
        "",
    ]
    for section in (Board, Poe, PoePort, Battery, Watchdog):
        lines += ["", f"class Async{section.__name__}Surface:",
                  f'    """The coroutines of {section.__name__}."""', "",
                  f"    def __init__(self, worker: Worker, section: {section.__name__}) -> None:",
                  "        self._worker = worker", "        self._section = section", ""]
        lines += members(section)
    return "\n".join(lines).rstrip() + "\n"


def main() -> int:
    written = text()
    if sys.argv[1:] == ["--check"]:
        return 0 if TARGET.read_text() == written else 1
    TARGET.write_text(written)
    return 0


if __name__ == "__main__":
    sys.exit(main())
