"""The Python examples of the package's README, run as doctests on this interpreter
(Debian's) against the simulator: what the README shows is what they print."""

import doctest
from pathlib import Path

README = Path(__file__).resolve().parents[2] / "python" / "README.md"


def test_readme_examples() -> None:
    failed, attempted = doctest.testfile(str(README), module_relative=False, optionflags=doctest.ELLIPSIS)
    assert attempted >= 15 and failed == 0
