#!/usr/bin/env python3
"""Fails when a front end includes a header from outside its allowed set.

Each front end may include its own headers and the directories listed for it below; a
quoted include must be found there (beside the including file or under one of those
directories), and an angle-bracket include must not name a header of this tree found
only elsewhere. Run from anywhere; prints each crossing and exits 1 if there is one."""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent

# front end: the directories whose headers it may include (its own first).
ALLOWED = {
    "utility": ["utility", "library/include", "board_vocabulary/include"],
    # The daemon's messages, to ask a daemon without a port for its reason.
    "cli": ["cli", "board_report", "library/include", "board_vocabulary/include", "protocol",
            "history/include"],
    "board_report": ["board_report", "library/include", "board_vocabulary/include"],
    "agent": ["agent", "board_report", "library/include", "board_vocabulary/include", "history/include"],
    "history": ["history", "history/include"],
    "daemon": ["daemon", "protocol", "serial_port"],
    "examples": ["examples", "library/include"],
    "publish": ["publish", "history/include"],
    "bench": ["bench", "library/include", "protocol", "simulator", "utility", "measure", "history/include"],
}

SOURCE_SUFFIXES = {".c", ".cpp", ".h"}
SOURCE_TREES = ["protocol", "serial_port", "library", "board_vocabulary", "board_report", "simulator", "daemon", "cli",
                "agent", "history", "publish", "utility", "tests", "bench", "fuzz", "examples", "measure"]
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.MULTILINE)


def sources(directory):
    return sorted(p for p in (ROOT / directory).rglob("*") if p.suffix in SOURCE_SUFFIXES)


def tree_headers():
    return [p.relative_to(ROOT).as_posix() for tree in SOURCE_TREES for p in sources(tree)
            if p.suffix == ".h"]


def places(source, front_end, roots):
    """(root, directory) pairs an include is looked up in: beside the file, then each root."""
    yield ROOT / front_end, source.parent
    for root in roots:
        yield ROOT / root, ROOT / root


def inside(root, path):
    """Whether path is a file under root once "..", links and the like are resolved."""
    path = path.resolve()
    return path.is_file() and path.is_relative_to(root.resolve())


def crossings(front_end, roots, headers):
    for source in sources(front_end):
        for bracket, name in INCLUDE.findall(source.read_text(encoding="utf-8")):
            if any(inside(root, place / name) for root, place in places(source, front_end, roots)):
                continue
            elsewhere = [h for h in headers if h == name or h.endswith("/" + name)]
            if bracket == '"' or elsewhere:
                where = ", ".join(elsewhere) if elsewhere else "nowhere in its allowed set"
                closing = ">" if bracket == "<" else '"'
                yield f"{source.relative_to(ROOT)}: #include {bracket}{name}{closing}: found {where}"


def main():
    headers = tree_headers()
    found = [line for front_end, roots in ALLOWED.items()
             for line in crossings(front_end, roots, headers)]
    for line in found:
        print(line)
    if found:
        print(f"{len(found)} include(s) outside a front end's allowed set (scripts/check_includes.py)")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
