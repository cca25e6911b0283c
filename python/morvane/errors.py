"""The exceptions the binding raises: one base class and one subclass per kind of failure,
and the library's result codes.

Every exception can be made without the library (in a test that mocks the board, say):
its ``text`` is the library's when the library can be loaded, else "result code N".
"""

from __future__ import annotations

import os
from typing import Dict, Optional, Type

from . import _native

RC_SUCCESS = 1
RC_FAILED = 0
RC_NOT_CONNECTED = -1
RC_WRITE_FAILED = -2
RC_TIMEOUT = -4
RC_THREAD_FAILED = -5
RC_BAD_ARGUMENT = -6
RC_BAD_FRAME = -7
RC_BAD_CRC = -8
RC_NULL_POINTER = -13
RC_READ_ONLY = -14


def _text(code: int) -> str:
    try:
        return _native.result_text(code)
    except _native.LibraryMissingError:
        return f"result code {code}"


class MorvaneError(Exception):
    """A call to the board failed.

    ``code`` is the library's result code (``RC_*``, or the acknowledgement byte 0 or
    2-255 that the board sent to refuse a command), ``text`` the library's text for it,
    ``export`` the library function that returned it, and ``errno`` the reason a
    connection failed (``errno.ENOENT``, ``errno.EBUSY`` ...), ``None`` otherwise.
    """

    def __init__(self, code: int, export: str, errno: Optional[int] = None, detail: str = "",
                 text: Optional[str] = None) -> None:
        self.code = code
        self.export = export
        self.errno = errno
        self.text = _text(code) if text is None else text
        message = f"{export}: {self.text} ({code})"
        if detail:
            message += f": {detail}"
        if errno:
            message += f": {os.strerror(errno)}"
        super().__init__(message)


class NotConnectedError(MorvaneError):
    """The board is not connected: no Board is open, or connecting failed (see ``errno``)."""


class LineLostError(MorvaneError, ConnectionError):  # type: ignore[misc]  # errno: None when not set
    """The line to the board went away (a cable unplugged, the daemon stopped): every call
    fails until the Board is opened again, which ``Board(reconnect=True)`` does itself."""


class BoardTimeoutError(MorvaneError, TimeoutError):  # type: ignore[misc]  # errno as above
    """The board did not answer in time (1 s, 2 s for the battery module)."""


class ReadOnlyError(MorvaneError, PermissionError):  # type: ignore[misc]  # errno as above
    """The daemon's read-only socket refused a request that would change the board."""


class BadArgumentError(MorvaneError, ValueError):
    """An argument is out of range; nothing was sent to the board."""


class BoardInUseError(MorvaneError):
    """Another Board of this process is open; the library has one connection per process."""

    def __init__(self, code: int = RC_NOT_CONNECTED, export: str = "Connect", errno: Optional[int] = None,
                 detail: str = "", text: Optional[str] = None) -> None:
        super().__init__(code, export, errno, detail, "Another Board of this process is open" if text is None else text)


_BY_CODE: Dict[int, Type[MorvaneError]] = {
    RC_NOT_CONNECTED: NotConnectedError,
    RC_WRITE_FAILED: LineLostError,
    RC_TIMEOUT: BoardTimeoutError,
    RC_READ_ONLY: ReadOnlyError,
    RC_BAD_ARGUMENT: BadArgumentError,
}


def error_for(code: int, export: str, errno: Optional[int] = None, detail: str = "") -> MorvaneError:
    """The exception for a result code that is not success."""
    return _BY_CODE.get(code, MorvaneError)(code, export, errno, detail)


def bad_argument(export: str, detail: str) -> BadArgumentError:
    """The exception for a value the binding refuses before calling ``export``."""
    return BadArgumentError(RC_BAD_ARGUMENT, export, None, detail)
