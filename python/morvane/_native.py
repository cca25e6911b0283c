"""libMorvane.so.1 through ctypes: loading it, declaring every export it has, calling them.

The library is loaded on first use from ``MORVANE_LIBRARY`` when that is set (a path to
the library file), else by its name ``libMorvane.so.1`` as the dynamic loader finds it.
Each export is declared once, below, with its argument and result types; loading checks
that the library has them all, so a misspelt name fails at load and not at first call.
"""

from __future__ import annotations

import ctypes
import os
import threading
from typing import Any, Dict, List, Optional, Tuple

LIBRARY_NAME = "libMorvane.so.1"
PACKAGE_NAME = "libmorvane1"

_I = ctypes.c_int32
_P = ctypes.POINTER(ctypes.c_int32)
_B = ctypes.POINTER(ctypes.c_uint8)

# The exports of int32 inputs and int32* outputs returning a result code: (inputs, outputs).
QUERIES: Dict[str, Tuple[int, int]] = {
    "GetMCUVersion": (0, 1), "GetHWVersion": (0, 1), "GetDTPVersion": (0, 1), "GetBLVersion": (0, 1),
    "GetIgnitionStatus": (0, 1), "GetSupplyVoltage": (0, 1), "GetPowerType": (0, 1),
    "GetDelayTimeOption": (0, 4), "GetStartupShutdownOption": (0, 1), "GetAlarmTimer": (0, 3),
    "GetWWANStatus": (0, 3), "GetWiFiStatus": (0, 4), "GetBTStatus": (0, 1), "GetGPSStatus": (0, 1),
    "GetUSBStatus": (0, 3), "GetRTCStatus": (0, 1), "GetWatchdogConfig": (0, 2), "GetMDOStatus": (0, 4),
    "GetMDIStatus": (0, 4), "GetInputFrequency": (0, 1), "GetSIMCardStatus": (1, 1),
    "GetProgramLEDStatus": (0, 4), "GetWakeOnLanStatus": (0, 1), "GetExternal12VStatus": (0, 1),
    "GetPCIE_SATA_Mode": (0, 1),
    "SetLoadDefault": (0, 0), "SetRTCTimer": (3, 0), "SetDelayTimeOption": (4, 0),
    "SetStartupShutdownOption": (1, 0), "SetAlarmTimer": (3, 0), "SetWWANControl": (3, 0),
    "SetWiFiControl": (4, 0), "SetBTControl": (1, 0), "SetGPSControl": (1, 0), "SetUSBControl": (3, 0),
    "SetRTCControl": (1, 0), "SetWatchdogControl": (1, 0), "SetWatchdogTimer": (1, 0), "SetFlashUpdate": (0, 0),
    "SetMDOControl": (4, 0), "SetSIMCardSelect": (2, 0), "SetProgramLEDControl": (4, 0),
    "SetWakeOnLanControl": (1, 0), "SetExternal12VControl": (1, 0), "SetPCIE_SATA_Mode": (1, 0),
    "GetPSEFWVersion": (0, 2), "GetPSETemperature": (0, 2), "GetTotalConsumption": (0, 1),
    "GetPortPowerConsumption": (1, 1),
    "ExBat_GetMCUVersion": (0, 1), "ExBat_GetHWVersion": (0, 1), "ExBat_GetDTPVersion": (0, 1),
    "ExBat_GetBLVersion": (0, 1), "ExBat_GetIgnitionStatus": (0, 1), "ExBat_GetSupplyVoltage": (0, 1),
    "ExBat_GetPowerType": (0, 1), "ExBat_GetPowerRange": (0, 1), "ExBat_GetMDOStatus": (0, 2),
    "ExBat_SetFlashUpdate": (0, 0), "ExBat_SetMDOControl": (2, 0), "ExBat_GetBackupBatteryStatus": (0, 1),
    "ExBat_GetSmartBatteryVoltage": (0, 1), "ExBat_GetSmartBatteryTemperature": (0, 1),
    "ExBat_GetSmartBatteryStatus": (0, 1), "ExBat_GetSmartBatteryCapacity": (0, 1),
    "ExBat_GetSmartBatteryCurrent": (0, 1), "ExBat_GetThresholdSetting": (0, 2),
    "ExBat_GetDelayTimeStatus": (0, 1), "ExBat_GetDelayTimeNow": (0, 1), "ExBat_SetDelayTimeControl": (1, 0),
}

KEY_CALLBACK = ctypes.CFUNCTYPE(None)
FLAGS_CALLBACK = ctypes.CFUNCTYPE(None, ctypes.c_uint8)

# The other exports: (result type, argument types).
OTHERS: Dict[str, Tuple[Any, List[Any]]] = {
    "Connect": (_I, []),
    "ConnectPort": (_I, [ctypes.c_char_p]),
    "Disconnect": (None, []),
    # A KEY_CALLBACK or FLAGS_CALLBACK, or None to stop.
    "RegisterKeyCallBackFunction": (None, [ctypes.c_void_p]),
    "RegisterSystemAlarmCallBackFunction": (None, [ctypes.c_void_p]),
    "ExBat_RegisterBatteryCallBackFunction": (None, [ctypes.c_void_p]),
    "GetGsensorData": (_I, [_I, _B, _I]),
    "SetGsensorData": (_I, [_I, _B, _I]),
    "GetPOEStatus": (_I, [_B]),
    "GetAllPortLinkStatus": (_I, [_B]),
    "GetDaemonCounters": (_I, [ctypes.c_char_p, _I]),
    "GetResultText": (ctypes.c_char_p, [_I]),
    "Get_DLL_Version": (None, [_P, _P]),
    "GetDroppedEvents": (_I, [ctypes.POINTER(ctypes.c_uint32)] * 3),
    "Get_BIOS_Version": (ctypes.c_uint8, [ctypes.c_char_p, _I]),
}


class LibraryMissingError(OSError):
    """libMorvane.so.1 cannot be loaded: the package libmorvane1 is not installed (or
    MORVANE_LIBRARY names a file that is not the library)."""


_functions: Dict[str, Any] = {}
_load_lock = threading.Lock()


def _load() -> Dict[str, Any]:
    name = os.environ.get("MORVANE_LIBRARY") or LIBRARY_NAME
    try:
        lib = ctypes.CDLL(name, use_errno=True)
    except OSError as failure:
        raise LibraryMissingError(
            f"cannot load {name} ({failure}); install the package {PACKAGE_NAME} (apt install {PACKAGE_NAME})"
            " or set MORVANE_LIBRARY to the library's path") from None
    functions: Dict[str, Any] = {}
    signatures = {name: (_I, [_I] * inputs + [_P] * outputs) for name, (inputs, outputs) in QUERIES.items()}
    signatures.update(OTHERS)
    for export, (restype, argtypes) in signatures.items():
        try:
            function = getattr(lib, export)
        except AttributeError:
            raise LibraryMissingError(
                f"{name} has no export {export}: install {PACKAGE_NAME} of this version") from None
        function.restype = restype
        function.argtypes = argtypes
        functions[export] = function
    return functions


def export(name: str) -> Any:
    """The declared export ``name``, loading the library on first use."""
    if not _functions:
        with _load_lock:
            if not _functions:
                _functions.update(_load())
    return _functions[name]


def result_text(code: int) -> str:
    """The library's English text for a result code."""
    text: bytes = export("GetResultText")(code)
    return text.decode()


def call(name: str, inputs: Tuple[int, ...] = ()) -> Tuple[int, Tuple[int, ...]]:
    """Calls a query or control export with its ``int32`` inputs.

    Returns the result code and the outputs' values (meaningful on success only).
    """
    outputs = [ctypes.c_int32() for _ in range(QUERIES[name][1])]
    code: int = export(name)(*inputs, *(ctypes.byref(v) for v in outputs))
    return code, tuple(v.value for v in outputs)


def connect(port: Optional[str]) -> Tuple[int, int]:
    """Connect, or ConnectPort when a port is named: the result code and errno."""
    ctypes.set_errno(0)
    code: int = export("Connect")() if port is None else export("ConnectPort")(os.fsencode(port))
    return code, ctypes.get_errno()


def disconnect() -> None:
    export("Disconnect")()


def byte_call(name: str, size: int, *inputs: int) -> Tuple[int, bytes]:
    """Calls an export that writes ``size`` bytes after its ``int32`` inputs."""
    buffer = (ctypes.c_uint8 * size)()
    code: int = export(name)(*inputs, buffer)
    return code, bytes(buffer)
