#!/usr/bin/env bash
# The installer and the portable zip, under Wine on an X server of their own:
#
#   installer.sh SETUP.exe PORTABLE.zip RESOURCES FILE_VERSION PUBLISHER
#
# A silent install (/S) puts the program and its pictures under Program
# Files, a Start menu shortcut, and an entry in Apps and Features (the 64-bit
# registry's Uninstall key) with the version, the publisher and an
# uninstaller; the installed program starts and shows its splash picture; a
# silent uninstall leaves no file, shortcut or registry entry behind. The zip
# holds the same files as the installed folder.
set -uo pipefail

readonly HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
log() { printf 'installer under Wine: %s\n' "$*" >&2; }
fail() {
    log "FAILED: $*"
    exit 1
}
source "$HERE/wine_x.sh"

usage="usage: installer.sh SETUP.exe PORTABLE.zip RESOURCES FILE_VERSION PUBLISHER"
setup=${1:?$usage}
zip=${2:?$usage}
resources=${3:?$usage}
file_version=${4:?$usage}
publisher=${5:?$usage}
[[ -f "$setup" ]] || fail "no installer at $setup (cmake --build --preset mingw --target package makes it)"
[[ -f "$zip" ]] || fail "no portable zip at $zip"

app_pid=""
cleanup() {
    [[ -n "$app_pid" ]] && kill -KILL "$app_pid" 2>/dev/null
    stop_x
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP
rm -f [0-9]-*.png

start_x
make_prefix "$PWD/wine" 96
windows_10

readonly UNINSTALL_KEY='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Talvern'
drive_c=$WINEPREFIX/drive_c
folder="$drive_c/Program Files/Talvern"
start_menu="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Talvern"

# A value of the uninstall entry, as the 64-bit registry holds it; empty if
# the entry or the value is missing.
entry_value() {
    timeout 60 wine reg query "$UNINSTALL_KEY" /v "$1" 2>/dev/null | tr -d '\r' |
        awk -v name="$1" '$1 == name { sub(/^[ \t]*[^ \t]+[ \t]+REG_[A-Z_]+[ \t]+/, ""); print; exit }'
}

# Every file under a folder, relative to it, sorted.
files_under() { (cd "$1" && find . -type f | sed 's|^\./||' | LC_ALL=C sort); }

# Everything Wine's registry files say about a name, and the files under the
# drive that carry it (Wine's own excepted), one a line.
traces() {
    grep -il -- "$1" "$WINEPREFIX"/*.reg 2>/dev/null | sed 's|.*/||'
    find "$drive_c" -iname "*$1*" -not -path "*/windows/*" 2>/dev/null
}

# 1. Silent install. The installer returns when it is done.
timeout 300 wine "$setup" /S >install.log 2>&1 || fail "the installer failed (see install.log)"
wineserver -w
[[ -f "$folder/Talvern.exe" ]] || fail "no Talvern.exe in $folder"
for picture in "$resources"/*.jpg "$resources"/*.tiff; do
    cmp -s "$picture" "$folder/resources/$(basename "$picture")" ||
        fail "$(basename "$picture") is not installed beside the program"
done
[[ -f "$start_menu/Talvern.lnk" ]] || fail "no Start menu shortcut in $start_menu"
for value in DisplayName DisplayVersion Publisher UninstallString; do
    log "Apps and Features: $value = $(entry_value "$value")"
done
[[ "$(entry_value DisplayName)" == Talvern ]] || fail "Apps and Features does not list Talvern"
[[ "$(entry_value DisplayVersion)" == "$file_version" ]] || fail "Apps and Features shows another version"
[[ "$(entry_value Publisher)" == "$publisher" ]] || fail "Apps and Features shows another publisher"
uninstaller=$(entry_value UninstallString)
uninstaller=${uninstaller//\"/}
[[ "$uninstaller" == 'C:\Program Files\Talvern\'* ]] || fail "the uninstaller is not in the installed folder: $uninstaller"

# 2. The zip holds what the installer installs (but the uninstaller).
unpacked=$PWD/portable
rm -rf "$unpacked"
mkdir -p "$unpacked"
(cd "$unpacked" && unzip -q "$zip") || fail "the zip does not unpack"
top=$(find "$unpacked" -mindepth 1 -maxdepth 1)
[[ $(wc -l <<<"$top") == 1 && -d "$top" ]] || fail "the zip does not hold one folder"
diff <(files_under "$top") <(files_under "$folder" | grep -vix 'uninstall.exe') ||
    fail "the zip and the installed folder differ"
# (The two copies of Talvern.exe differ in their time stamps: each package
# strips its own.)
for picture in "$resources"/*.jpg "$resources"/*.tiff; do
    cmp -s "$picture" "$top/resources/$(basename "$picture")" || fail "the zip lacks $(basename "$picture")"
done

# 3. The installed program starts, from its own folder, and shows its splash.
wine "C:\\Program Files\\Talvern\\Talvern.exe" >talvern.log 2>&1 &
app_pid=$!
splash=$(wait_window Talvern 1) || fail "the installed program showed no window (see talvern.log)"
sleep 0.5
screenshot "$splash" 1-installed-splash.png
find_picture 1-installed-splash.png "$folder/resources/d.jpg" 126 128 100 >/dev/null ||
    fail "the installed program's splash does not show its picture"
kill -KILL "$app_pid" 2>/dev/null
wait "$app_pid" 2>/dev/null
app_pid=""
wineserver -k 2>/dev/null
wineserver -w

# 4. Silent uninstall: the uninstaller copies itself away and returns at
# once; Wine's server ends when it is done.
timeout 300 wine "$uninstaller" /S >uninstall.log 2>&1 || fail "the uninstaller failed (see uninstall.log)"
timeout 300 wineserver -w
[[ ! -e "$folder" ]] || fail "files are left behind: $(find "$folder" | head -5 | tr '\n' ' ')"
[[ ! -e "$start_menu" ]] || fail "the Start menu folder is left behind"
[[ -z "$(entry_value DisplayName)" ]] || fail "Apps and Features still lists Talvern"
left=$(traces Talvern)
[[ -z "$left" ]] || fail "traces are left behind: $left"
log "passed: installed, started, uninstalled without a trace"
