#!/usr/bin/env bash
# The installer's wizard as a person goes through it, under Wine on an X
# server of its own, by the keyboard alone (Return on each page):
#
#   installer_pages.sh SETUP.exe VERSION
#
# Each page is photographed (page-N.png, kept to be looked at). The wizard's
# title names Talvern and the version on every page; read by text
# recognition, the first page welcomes to "Talvern VERSION" and the next
# names it and not the installer maker (whose line NSIS puts at the foot); each Return moves on to a
# page that looks different; at the end the program is installed, and with
# the window program in the package its "Run Talvern" (on by default)
# starts it.
set -uo pipefail

readonly HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
log() { printf 'installer pages under Wine: %s\n' "$*" >&2; }
fail() {
    log "FAILED: $*"
    exit 1
}
source "$HERE/wine_x.sh"

setup=${1:?usage: installer_pages.sh SETUP.exe VERSION}
version=${2:?usage: installer_pages.sh SETUP.exe VERSION}
title="Talvern $version Setup"
trap stop_x EXIT
rm -f page-*.png page-*.txt
start_x
make_prefix "$PWD/wine" 96
windows_10

wine "$setup" >setup.log 2>&1 &
wizard=$(wait_window "$title" 300) || fail "no window titled '$title' (see setup.log)"
sleep 1
screenshot "$wizard" page-1.png
# The text of a page, by text recognition (the page enlarged three times).
read_page() { # screenshot
    "$PYTHON" - "$1" <<'PYTHON'
import subprocess, sys
from PIL import Image
image = Image.open(sys.argv[1]).convert("L")
large = sys.argv[1].replace(".png", "-large.png")
image.resize((image.width * 3, image.height * 3)).save(large)
text = subprocess.run(["tesseract", large, "-", "--psm", "3"], capture_output=True, text=True).stdout
print(" ".join(text.split()))
PYTHON
}
read_page page-1.png >page-1.txt
grep -q "Welcome to Talvern $version" page-1.txt || fail "the first page does not welcome to Talvern $version (page-1.png)"

# Licence, for whom, folder, options, then (the files copied) the finish page.
for page in 2 3 4 5 6; do
    focus "$wizard"
    xdotool key --window "$wizard" Return
    sleep 2
    [[ "$(xdotool getwindowname "$wizard" 2>/dev/null)" == "$title"* ]] ||
        fail "page $page is titled '$(xdotool getwindowname "$wizard")'"
    screenshot "$wizard" page-$page.png
    cmp -s page-$((page - 1)).png page-$page.png && fail "Return on page $((page - 1)) did not move on"
done
# The inner pages carry Talvern's line at their foot, not the maker's.
read_page page-2.png >page-2.txt
grep -q "Talvern $version" page-2.txt && ! grep -qi "nullsoft" page-2.txt ||
    fail "the licence page's foot is not Talvern's (page-2.png)"
installed="$WINEPREFIX/drive_c/Program Files/Talvern"
for _ in $(seq 60); do
    [[ -f "$installed/Uninstall.exe" ]] && break
    sleep 1
done
[[ -f "$installed/talvern-cli.exe" ]] || fail "nothing installed in $installed"
# The finish page (Return may have met the progress page on the way).
sleep 2
screenshot "$wizard" page-finish.png
focus "$wizard"
xdotool key --window "$wizard" Return
wait_hidden "$wizard" || fail "the finish page did not close"
if [[ -f "$installed/Talvern.exe" ]]; then
    wait_window Talvern 1 >/dev/null || fail "Run Talvern did not start the program"
fi
log "passed: the wizard's pages, in page-*.png"
