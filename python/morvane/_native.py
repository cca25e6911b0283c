"""libMorvane.so.1 through ctypes: loading it and calling its exports.

The library is loaded on first use from ``MORVANE_LIBRARY`` when that is set (a path to
the library file), else by its name ``libMorvane.so.1`` as the dynamic loader finds it.
"""

from __future__ import annotations

import ctypes
import os
import threading
from typing import Optional, Tuple

LIBRARY_NAME = "libMorvane.so.1"

_loaded: Optional[ctypes.CDLL] = None
_load_lock = threading.Lock()


def library() -> ctypes.CDLL:
    """The loaded library, with the signatures of the exports that are not all ``int32``."""
    global _loaded
    with _load_lock:
        if _loaded is None:
            lib = ctypes.CDLL(os.environ.get("MORVANE_LIBRARY") or LIBRARY_NAME, use_errno=True)
            lib.GetResultText.restype = ctypes.c_char_p
            lib.GetResultText.argtypes = [ctypes.c_int32]
            lib.ConnectPort.argtypes = [ctypes.c_char_p]
            lib.Disconnect.restype = None
            lib.Get_DLL_Version.restype = None
            lib.Get_BIOS_Version.restype = ctypes.c_uint8
            lib.Get_BIOS_Version.argtypes = [ctypes.c_char_p, ctypes.c_int32]
            lib.GetPOEStatus.argtypes = [ctypes.POINTER(ctypes.c_uint8)]
            lib.GetAllPortLinkStatus.argtypes = [ctypes.POINTER(ctypes.c_uint8)]
            lib.GetGsensorData.argtypes = [ctypes.c_int32, ctypes.POINTER(ctypes.c_uint8), ctypes.c_int32]
            lib.SetGsensorData.argtypes = [ctypes.c_int32, ctypes.POINTER(ctypes.c_uint8), ctypes.c_int32]
            lib.GetDaemonCounters.argtypes = [ctypes.c_char_p, ctypes.c_int32]
            _loaded = lib
        return _loaded


def result_text(code: int) -> str:
    """The library's English text for a result code."""
    return library().GetResultText(code).decode()


def call(export: str, inputs: Tuple[int, ...] = (), outputs: int = 0) -> Tuple[int, Tuple[int, ...]]:
    """Calls an export whose arguments are ``int32`` inputs followed by ``int32*`` outputs.

    Returns the result code and the outputs' values (meaningful on success only).
    """
    values = [ctypes.c_int32() for _ in range(outputs)]
    function = getattr(library(), export)
    code = function(*(ctypes.c_int32(value) for value in inputs), *(ctypes.byref(v) for v in values))
    return code, tuple(v.value for v in values)


def connect(port: Optional[str]) -> Tuple[int, int]:
    """Connect, or ConnectPort when a port is named: the result code and errno."""
    lib = library()
    ctypes.set_errno(0)
    code = lib.Connect() if port is None else lib.ConnectPort(os.fsencode(port))
    return code, ctypes.get_errno()


def disconnect() -> None:
    library().Disconnect()


def byte_call(export: str, size: int, *inputs: int) -> Tuple[int, bytes]:
    """Calls an export that writes ``size`` bytes after its ``int32`` inputs."""
    buffer = (ctypes.c_uint8 * size)()
    code = getattr(library(), export)(*inputs, buffer)
    return code, bytes(buffer)
