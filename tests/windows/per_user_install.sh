#!/usr/bin/env bash
# The installer for the current user alone, under Wine, with no display:
#
#   per_user_install.sh SETUP.exe PORTABLE.zip LICENCES_FOLDER LICENSE FILE_VERSION
#
# setup.exe carries its own version resource and icon.
# `setup.exe /S /CurrentUser` installs into the user's own programs folder
# (%LOCALAPPDATA%\Programs\Talvern), writes only the user's registry (no
# machine-wide key: nothing that needs administrator rights), registers an
# uninstall entry with the version, the location, the size and a link, and
# puts the folder on the user's PATH: a new Command Prompt runs talvern-cli
# by its name; an older Windows than the programs need is refused. Both packages carry LICENSE.txt and the licences folder the
# build gathered from its link maps. The silent uninstall takes the folder,
# the entry and the PATH entry away again.
set -uo pipefail

readonly HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
log() { printf 'per-user install under Wine: %s\n' "$*" >&2; }
fail() {
    log "FAILED: $*"
    exit 1
}
source "$HERE/wine_x.sh"

usage="usage: per_user_install.sh SETUP.exe PORTABLE.zip LICENCES_FOLDER LICENSE FILE_VERSION"
setup=${1:?$usage}
zip=${2:?$usage}
licences=${3:?$usage}
license=${4:?$usage}
file_version=${5:?$usage}
[[ -f "$setup" && -f "$zip" ]] || fail "no packages (cmake --build --preset mingw --target package makes them)"
# setup.exe's own version resource and icon.
"$PYTHON" - "$setup" "$file_version" <<'PYTHON' || fail "setup.exe's version resource or icon is missing or wrong"
import sys, pefile
pe = pefile.PE(sys.argv[1])
strings = {k.decode(): v.decode() for info in pe.FileInfo for block in info
           for table in getattr(block, "StringTable", []) for k, v in table.entries.items()}
kinds = {entry.id for entry in pe.DIRECTORY_ENTRY_RESOURCE.entries}
ok = (strings.get("ProductName") == "Talvern" and strings.get("ProductVersion") == sys.argv[2]
      and strings.get("FileDescription", "").startswith("Talvern ") and {3, 14} <= kinds)  # RT_ICON, RT_GROUP_ICON
print(strings, file=sys.stderr) if not ok else None
sys.exit(0 if ok else 1)
PYTHON
unset DISPLAY WAYLAND_DISPLAY
trap 'wineserver -k 2>/dev/null' EXIT
make_prefix "$PWD/wine" 96

readonly KEY='Software\Microsoft\Windows\CurrentVersion\Uninstall\Talvern'
# A value from the registry (root\key, value name); empty if missing.
value_of() {
    timeout 60 wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' |
        awk -v name="$2" '$1 == name { sub(/^[ \t]*[^ \t]+[ \t]+REG_[A-Z_]+[ \t]+/, ""); print; exit }'
}
# What a new Command Prompt answers to "talvern-cli --version" (a new Wine
# session, which reads the environment from the registry afresh).
run_by_name() {
    wineserver -w
    timeout 60 wine cmd /c 'talvern-cli --version' 2>/dev/null | tr -d '\r'
}

# 1. A new Wine prefix says it is Windows 7: the installer refuses it, with
# its own status, and installs nothing; then Windows 10 (build 19043).
timeout 300 wine "$setup" /S /CurrentUser >refused.log 2>&1
status=$?
[[ $status == 3 ]] || fail "on Windows 7 the installer ended with status $status, not 3 (refused)"
[[ -z "$(value_of "HKCU\\$KEY" DisplayName)" ]] || fail "on Windows 7 the installer installed"
windows_10

# 1. Install.
timeout 300 wine "$setup" /S /CurrentUser >install.log 2>&1 || fail "the installer failed (see install.log)"
wineserver -w
location=$(value_of "HKCU\\$KEY" InstallLocation)
[[ "$location" == *'\AppData\Local\Programs\Talvern' ]] || fail "installed in '$location', not the user's programs folder"
folder=$(wine winepath -u "$location" 2>/dev/null | tr -d '\r')
[[ -f "$folder/talvern-cli.exe" ]] || fail "no talvern-cli.exe in $folder"
[[ -z "$(value_of "HKLM\\$KEY" DisplayName)" ]] || fail "a machine-wide uninstall entry was written"
[[ ! -e "$WINEPREFIX/drive_c/Program Files/Talvern" ]] || fail "files went to Program Files"
[[ "$(value_of "HKCU\\$KEY" DisplayVersion)" == "$file_version" ]] || fail "the entry shows another version"
[[ "$(value_of "HKCU\\$KEY" HelpLink)" == "$location\\README.txt" && -f "$folder/README.txt" ]] ||
    fail "the entry's link is not the installed README.txt"
size=$(($(value_of "HKCU\\$KEY" EstimatedSize))) # reg shows a DWORD in hex
kib=$(($(du -sb "$folder" | cut -f1) / 1024))
((size > 0 && size <= kib + 64 && size + 64 >= kib)) || fail "EstimatedSize $size KiB, the folder has $kib KiB"
[[ ";$(value_of 'HKCU\Environment' Path);" == *";$location;"* ]] || fail "the folder is not on the user's PATH"
version=$(run_by_name)
[[ "$version" == "talvern-cli "* ]] || fail "a new Command Prompt does not find talvern-cli by its name: '$version'"
log "$version runs by its name from $location"

# 2. The licences, in both packages, as the build gathered them.
cmp -s "$license" "$folder/LICENSE.txt" || fail "the installed LICENSE.txt is not LICENSE"
diff -r "$licences" "$folder/licences" || fail "the installed licences are not the build's"
unpacked=$PWD/portable
rm -rf "$unpacked" && mkdir -p "$unpacked" && (cd "$unpacked" && unzip -q "$zip") || fail "the zip does not unpack"
top=$(find "$unpacked" -mindepth 1 -maxdepth 1 -type d)
cmp -s "$license" "$top/LICENSE.txt" || fail "the zip's LICENSE.txt is not LICENSE"
diff -r "$licences" "$top/licences" || fail "the zip's licences are not the build's"
[[ -f "$top/README.txt" && -f "$top/talvern-cli.exe" ]] || fail "the zip lacks README.txt or talvern-cli.exe"

# 3. Uninstall.
timeout 300 wine "$folder/Uninstall.exe" /S >uninstall.log 2>&1 || fail "the uninstaller failed (see uninstall.log)"
timeout 300 wineserver -w
[[ ! -e "$folder" ]] || fail "files are left behind: $(find "$folder" | head -5 | tr '\n' ' ')"
[[ -z "$(value_of "HKCU\\$KEY" DisplayName)" ]] || fail "the uninstall entry is left behind"
[[ ";$(value_of 'HKCU\Environment' Path);" != *";$location;"* ]] || fail "the folder is left on the PATH"
[[ "$(run_by_name)" != "talvern-cli "* ]] || fail "talvern-cli still runs by its name"
log "passed: installed for the user alone, on the PATH, licences in both packages, uninstalled"
