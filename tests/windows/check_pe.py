"""Reads a Windows executable's version resource, manifest and import table
from the file itself and checks them against the values the build gives
(the one version source, the top-level CMakeLists.txt).

  check_pe.py [--console] EXE FILE_VERSION COMPANY COPYRIGHT PRODUCT RELEASE_STAGE

With --console, EXE is the command-line program (talvern-cli.exe): a console
program whose manifest sets the UTF-8 code page and the invoker's rights, and
needs no DPI settings or Common Controls.

Exits 0 when everything agrees, 1 with a line for each difference.
"""

import os
import sys
import xml.etree.ElementTree as ElementTree

import pefile

# What Windows itself provides: a program that imports only these runs on a
# Windows with nothing installed beside it. (msvcrt.dll is the C runtime every
# Windows has; MinGW-w64's C library is built on it.)
SYSTEM_DLLS = {
    "advapi32.dll", "authz.dll", "bcrypt.dll", "comctl32.dll", "comdlg32.dll", "crypt32.dll",
    "d2d1.dll", "d3d11.dll", "d3d12.dll", "d3d9.dll", "dwmapi.dll", "dwrite.dll", "dxgi.dll",
    "gdi32.dll", "imm32.dll", "kernel32.dll", "mpr.dll", "msvcrt.dll", "netapi32.dll",
    "ntdll.dll", "ole32.dll", "oleaut32.dll", "rpcrt4.dll", "secur32.dll", "setupapi.dll",
    "shcore.dll", "shell32.dll", "shlwapi.dll", "user32.dll", "userenv.dll", "uxtheme.dll",
    "version.dll", "winmm.dll", "ws2_32.dll", "wtsapi32.dll",
}

ASM_V3 = "{urn:schemas-microsoft-com:asm.v3}"
ASM_V1 = "{urn:schemas-microsoft-com:asm.v1}"
SETTINGS_2005 = "{http://schemas.microsoft.com/SMI/2005/WindowsSettings}"
SETTINGS_2016 = "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}"
SETTINGS_2019 = "{http://schemas.microsoft.com/SMI/2019/WindowsSettings}"

COMPATIBILITY = "{urn:schemas-microsoft-com:compatibility.v1}"
WINDOWS_10 = "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"

RT_MANIFEST = 24


def version_strings(pe):
    strings = {}
    for info in getattr(pe, "FileInfo", []):
        for block in info:
            for table in getattr(block, "StringTable", []):
                for key, value in table.entries.items():
                    strings[key.decode("utf-8")] = value.decode("utf-8")
    return strings


def fixed_version(pe, high, low):
    fixed = pe.VS_FIXEDFILEINFO[0]
    ms, ls = getattr(fixed, high), getattr(fixed, low)
    return f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}"


def manifests(pe):
    found = []
    if not hasattr(pe, "DIRECTORY_ENTRY_RESOURCE"):
        return found
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if kind.id != RT_MANIFEST:
            continue
        for name in kind.directory.entries:
            for language in name.directory.entries:
                data = language.data.struct
                found.append((name.id, pe.get_data(data.OffsetToData, data.Size)))
    return found


def check(path, file_version, company, copyright_line, product, stage, console=False):
    faults = []
    name = os.path.splitext(os.path.basename(path))[0]

    def expect(what, actual, wanted):
        if actual != wanted:
            faults.append(f"{what}: {actual!r}, expected {wanted!r}")

    pe = pefile.PE(path)
    expect("machine", pe.FILE_HEADER.Machine, pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_AMD64"])
    subsystem = "IMAGE_SUBSYSTEM_WINDOWS_CUI" if console else "IMAGE_SUBSYSTEM_WINDOWS_GUI"
    expect("subsystem", pe.OPTIONAL_HEADER.Subsystem, pefile.SUBSYSTEM_TYPE[subsystem])

    # The version resource: the fixed numbers and the strings.
    expect("fixed file version", fixed_version(pe, "FileVersionMS", "FileVersionLS"), file_version)
    expect("fixed product version", fixed_version(pe, "ProductVersionMS", "ProductVersionLS"), file_version)
    strings = version_strings(pe)
    for key, wanted in {
        "FileVersion": file_version,
        "ProductVersion": file_version,
        "CompanyName": company,
        "LegalCopyright": copyright_line,
        "ProductName": product,
        "InternalName": name if console else product,
        "OriginalFilename": os.path.basename(path),
        "Comments": stage,
    }.items():
        expect(f"version string {key}", strings.get(key), wanted)

    # The manifest, as the loader finds it: one, with id 1.
    found = manifests(pe)
    expect("manifest ids", [ident for ident, _ in found], [1])
    if found:
        root = ElementTree.fromstring(found[0][1])
        identity = root.find(f"{ASM_V1}assemblyIdentity")
        expect("manifest version", identity.get("version") if identity is not None else None, file_version)
        settings = root.find(f"{ASM_V3}application/{ASM_V3}windowsSettings")
        text = lambda tag: settings.findtext(tag) if settings is not None else None
        if not console:
            expect("DPI awareness", text(f"{SETTINGS_2016}dpiAwareness"), "PerMonitorV2, PerMonitor")
            expect("DPI aware (before Windows 10)", text(f"{SETTINGS_2005}dpiAware"), "true/pm")
        expect("code page", text(f"{SETTINGS_2019}activeCodePage"), "UTF-8")
        dependencies = [
            (d.get("name"), d.get("version"))
            for d in root.iter(f"{ASM_V1}assemblyIdentity")
            if d is not identity
        ]
        expect("dependencies", dependencies, [] if console else [("Microsoft.Windows.Common-Controls", "6.0.0.0")])
        # Windows 10 and later only: the programs import what earlier ones lack.
        systems = [system.get("Id") for system in root.iter(f"{COMPATIBILITY}supportedOS")]
        expect("supported systems", systems, [WINDOWS_10])
        level = root.find(f".//{ASM_V3}requestedExecutionLevel")
        expect("execution level", level.get("level") if level is not None else None, "asInvoker")

    # Only Windows' own DLLs: no Qt, no C++ runtime, no thread library.
    imported = sorted(entry.dll.decode("ascii").lower() for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", []))
    if not imported:
        faults.append("no import table")
    for dll in imported:
        if dll not in SYSTEM_DLLS and not dll.startswith("api-ms-win-"):
            faults.append(f"imports {dll}, which Windows does not provide")
    print(f"{os.path.basename(path)} imports: {' '.join(imported)}")
    return faults


def main(argv):
    console = len(argv) > 1 and argv[1] == "--console"
    args = argv[2:] if console else argv[1:]
    if len(args) != 6:
        print(__doc__, file=sys.stderr)
        return 2
    faults = check(*args, console=console)
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
