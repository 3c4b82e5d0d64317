"""The oldest Windows that a program's imports allow, against the one the
build states (TALVERN_WINDOWS_MINIMUM_BUILD of the top-level CMakeLists.txt,
which the installer enforces and the docs name):

  minimum_windows.py [--exact] BUILD EXE...

Every function imported by name is looked up in the table below, of the
functions Windows gained after Windows 7 that such programs import (DPI,
WinRT strings, synchronisation); an API set DLL counts as Windows 8. A
function not in the table is taken to be in Windows 7. Fails when a program
needs a later Windows than BUILD; with --exact, also when none needs BUILD
itself (a stated minimum higher than the imports require).
"""

import sys

import pefile

WINDOWS_8 = 9200
WINDOWS_8_1 = 9600
WINDOWS_10 = 10240
NAMES = {
    WINDOWS_8: "Windows 8",
    WINDOWS_8_1: "Windows 8.1",
    WINDOWS_10: "Windows 10",
    14393: "Windows 10 version 1607",
    15063: "Windows 10 version 1703",
    16299: "Windows 10 version 1709",
    17134: "Windows 10 version 1803",
    17763: "Windows 10 version 1809",
}

# The build of Windows that first has each function (Microsoft's
# documentation of each, "Minimum supported client").
FIRST_BUILD = {
    # user32: per-monitor DPI, version 2
    "GetDpiForWindow": 14393,
    "GetDpiForSystem": 14393,
    "GetSystemMetricsForDpi": 14393,
    "AdjustWindowRectExForDpi": 14393,
    "SystemParametersInfoForDpi": 14393,
    "EnableNonClientDpiScaling": 14393,
    "GetThreadDpiAwarenessContext": 14393,
    "SetThreadDpiAwarenessContext": 14393,
    "GetWindowDpiAwarenessContext": 14393,
    "GetAwarenessFromDpiAwarenessContext": 14393,
    "AreDpiAwarenessContextsEqual": 14393,
    "IsValidDpiAwarenessContext": 14393,
    "SetProcessDpiAwarenessContext": 15063,
    "GetDpiFromDpiAwarenessContext": 17134,
    "GetDpiAwarenessContextForProcess": 17134,
    "SetThreadDpiHostingBehavior": 17134,
    "GetSystemDpiForProcess": 17134,
    "GetDpiForMonitorInternal": 17134,
    "GetPointerType": WINDOWS_8,
    "GetPointerInfo": WINDOWS_8,
    "GetPointerFrameTouchInfo": WINDOWS_8,
    "GetPointerPenInfo": WINDOWS_8,
    "GetPointerDeviceRects": WINDOWS_8,
    "SkipPointerFrameMessages": WINDOWS_8,
    "EnableMouseInPointer": WINDOWS_8,
    "IsImmersiveProcess": WINDOWS_8,
    "GetDisplayAutoRotationPreferences": WINDOWS_8,
    "SetDisplayAutoRotationPreferences": WINDOWS_8,
    # shcore
    "GetDpiForMonitor": WINDOWS_8_1,
    "SetProcessDpiAwareness": WINDOWS_8_1,
    "GetProcessDpiAwareness": WINDOWS_8_1,
    "GetScaleFactorForMonitor": WINDOWS_8_1,
    # kernel32
    "GetSystemTimePreciseAsFileTime": WINDOWS_8,
    "CreateFile2": WINDOWS_8,
    "WaitOnAddress": WINDOWS_8,
    "WakeByAddressSingle": WINDOWS_8,
    "WakeByAddressAll": WINDOWS_8,
    "SetThreadDescription": 14393,
    "GetThreadDescription": 14393,
    "GetCurrentPackageFullName": WINDOWS_8,
    "GetCurrentPackageId": WINDOWS_8,
}


def needs(path):
    """(build, reason) pairs for each import that needs more than Windows 7."""
    pe = pefile.PE(path, fast_load=True)
    pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_IMPORT"]])
    found = []
    for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", []):
        dll = entry.dll.decode("ascii").lower()
        if dll.startswith("api-ms-win-"):
            found.append((WINDOWS_8, dll))
        for function in entry.imports:
            name = function.name.decode("ascii") if function.name else ""
            if name in FIRST_BUILD:
                found.append((FIRST_BUILD[name], f"{dll} {name}"))
    return found


def main(argv):
    exact = len(argv) > 1 and argv[1] == "--exact"
    args = argv[2:] if exact else argv[1:]
    if len(args) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    stated = int(args[0])
    newest = 0
    faults = []
    for path in args[1:]:
        found = needs(path)
        need = max((build for build, _ in found), default=0)
        newest = max(newest, need)
        reasons = ", ".join(reason for build, reason in found if build == need)
        print(f"{path}: {NAMES.get(need, 'Windows 7') if need else 'Windows 7'} ({reasons or 'nothing later'})")
        if need > stated:
            faults.append(f"{path} needs {NAMES.get(need, need)} ({reasons}), later than the stated build {stated}")
    if exact and newest != stated:
        faults.append(f"the stated build {stated} is not what the imports need ({NAMES.get(newest, newest)})")
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
