"""The exceptions the binding raises: one base class and one subclass per kind of failure."""

from __future__ import annotations

from typing import Optional

from . import _native

RC_SUCCESS = 1
RC_NOT_CONNECTED = -1
RC_TIMEOUT = -4
RC_BAD_ARGUMENT = -6
RC_READ_ONLY = -14


class MorvaneError(Exception):
    """A call to the board failed.

    ``code`` is the library's result code (``RC_*``, or the acknowledgement byte 0 or
    2-255 that the board sent to refuse a command), ``text`` the library's text for it,
    ``export`` the library function that returned it, and ``errno`` the reason a
    connection failed (``errno.ENOENT``, ``errno.EBUSY`` ...), ``None`` otherwise.
    """

    def __init__(self, code: int, export: str, errno: Optional[int] = None, detail: str = "") -> None:
        self.code = code
        self.export = export
        self.errno = errno
        self.text = _native.result_text(code)
        message = f"{export}: {self.text} ({code})"
        if detail:
            message += f": {detail}"
        if errno:
            import os

            message += f": {os.strerror(errno)}"
        super().__init__(message)


class NotConnectedError(MorvaneError):
    """The board is not connected: no Board is open, or connecting failed (see ``errno``)."""


class BoardTimeoutError(MorvaneError, TimeoutError):
    """The board did not answer in time (1 s, 2 s for the battery module)."""


class ReadOnlyError(MorvaneError, PermissionError):
    """The daemon's read-only socket refused a request that would change the board."""


class BadArgumentError(MorvaneError, ValueError):
    """An argument is out of range; nothing was sent to the board."""


class BoardInUseError(MorvaneError):
    """Another Board of this process is open; the library has one connection per process."""


_BY_CODE = {
    RC_NOT_CONNECTED: NotConnectedError,
    RC_TIMEOUT: BoardTimeoutError,
    RC_READ_ONLY: ReadOnlyError,
    RC_BAD_ARGUMENT: BadArgumentError,
}


def error_for(code: int, export: str, errno: Optional[int] = None, detail: str = "") -> MorvaneError:
    """The exception for a result code that is not success."""
    return _BY_CODE.get(code, MorvaneError)(code, export, errno, detail)


def check(code: int, export: str) -> None:
    """Raises the exception for ``code`` unless it is success."""
    if code != RC_SUCCESS:
        raise error_for(code, export)


def bad_argument(export: str, detail: str) -> BadArgumentError:
    """The exception for a value the binding refuses before calling ``export``."""
    return BadArgumentError(RC_BAD_ARGUMENT, export, None, detail)
