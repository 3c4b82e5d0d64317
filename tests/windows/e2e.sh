#!/usr/bin/env bash
# End-to-end test of Talvern.exe under Wine, on an X server of its own,
# read back from the screen only (screenshots, the picture files, text
# recognition), never from the program's own word:
#
#   e2e.sh PROGRAM.exe RESOURCES SCALE
#
# SCALE is Wine's display scaling in percent (100, 150). The splash shows the
# About picture and gives way, on its own, to the calculator; the help
# symbol's picture there places the window's content; the worked example is
# typed into the entry fields and Return gives its eight results, read off
# the result fields; a click on the help symbol opens the equations window
# with its pictures; Ctrl+Q ends the program with status 0. Screenshots of
# each step stay in the working directory (1-splash.png, 2-results.png,
# 3-equations.png).
set -uo pipefail

readonly HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
log() { printf 'e2e under Wine: %s\n' "$*" >&2; }
fail() {
    log "FAILED: $*"
    exit 1
}
source "$HERE/wine_x.sh"

program=${1:?usage: e2e.sh PROGRAM.exe RESOURCES SCALE}
resources=${2:?usage: e2e.sh PROGRAM.exe RESOURCES SCALE}
scale=${3:?usage: e2e.sh PROGRAM.exe RESOURCES SCALE}
[[ -f "$program" ]] || fail "no program at $program"

app_pid=""
cleanup() {
    [[ -n "$app_pid" ]] && kill -KILL "$app_pid" 2>/dev/null
    stop_x
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

rm -f [0-9]-*.png talvern.log field-*.txt
px() { echo $(($1 * scale / 100)); } # points to pixels

start_x
make_prefix "$PWD/wine" $((96 * scale / 100))

wine "$program" >talvern.log 2>&1 &
app_pid=$!
alive() { kill -0 "$app_pid" 2>/dev/null; }

# 1. The splash: the About window, with its picture.
splash=$(wait_window Talvern 1) || fail "no window appeared (see talvern.log)"
read -r width height < <(window_size "$splash")
log "splash: window $splash, $width x $height pixels"
((width < $(px 480))) || fail "the first window is $width pixels wide: not the About window"
sleep 0.5 # let it paint
screenshot "$splash" 1-splash.png
find_picture 1-splash.png "$resources/d.jpg" 126 128 "$scale" >/dev/null ||
    fail "the splash does not show the About picture"

# 2. It gives way to the calculator by itself.
calculator=$(wait_window Talvern "$(px 500)" "$splash") || fail "the calculator did not come"
wait_hidden "$splash" || fail "the splash did not hide"
alive || fail "the program ended early"
log "calculator: window $calculator"

# The help symbol (38 x 38 points at 232, 449 of the content) places the
# content in the screenshot.
sleep 0.5
screenshot "$calculator" 2-calculator.png
read -r qx qy < <(find_picture 2-calculator.png "$resources/Question.tiff" 38 38 "$scale") ||
    fail "the calculator does not show the help symbol"
left=$((qx - $(px 232)))
top=$((qy - $(px 449)))
click_at() { timeout 5 xdotool mousemove --window "$calculator" $((left + $(px "$1"))) $((top + $(px "$2"))) click 1; }

# 3. The worked example, typed into the six fields (a click into the first,
# Tab to the next), and Return.
focus "$calculator"
click_at 427 97
entries=(100 15 20 110 15 20)
for i in "${!entries[@]}"; do
    ((i > 0)) && timeout 5 xdotool key Tab
    timeout 10 xdotool type --delay 60 "${entries[$i]}"
done
timeout 5 xdotool key Return
sleep 1 # let it paint
screenshot "$calculator" 2-results.png

# 4. The eight results, read off their fields (60 x 20 points each).
results=(
    "Pooled Standard Deviation" 397 268 "15.00"
    "Mean Difference" 397 291 "+10.00"
    "Glass's delta" 125 314 "+0.667"
    "Cohen's d" 397 314 "+0.667"
    "r (BESD)" 125 337 "+0.316"
    "Hedges's unbiased d" 397 337 "+0.653"
    "SD of the unbiased d" 397 360 "+0.325"
    "Common-language effect size" 397 383 "0.681"
)
wrong=0
for ((i = 0; i < ${#results[@]}; i += 4)); do
    name=${results[i]}
    x=$((left + $(px "${results[i + 1]}") + 2))
    y=$((top + $(px "${results[i + 2]}") + 2))
    if text=$("$PYTHON" "$HERE/screen.py" read 2-results.png "$x" "$y" $(($(px 60) - 4)) $(($(px 20) - 4)) \
        "${results[i + 3]}"); then
        log "$name: ${results[i + 3]} (read as $text)"
    else
        log "$name: read as $text, expected ${results[i + 3]}"
        wrong=1
    fi
done
((wrong == 0)) || fail "the results on the screen are not the worked example's (see 2-results.png)"

# 5. The help symbol opens the equations window, with its pictures.
click_at 251 468
equations=$(wait_window "Information.*" 1) || {
    screenshot "$calculator" 3-no-equations.png
    log "visible windows: $(for w in $(timeout 5 xdotool search --onlyvisible --name '.*'); do
        printf '"%s" ' "$(xdotool getwindowname "$w")"; done)"
    fail "the help symbol did not open the equations window"
}
sleep 0.5
screenshot "$equations" 3-equations.png
read -r cw ch < <("$PYTHON" -c 'import sys; from PIL import Image; print(*Image.open(sys.argv[1]).size)' "$resources/SdEqt.jpg")
find_picture 3-equations.png "$resources/SdEqt.jpg" "$cw" "$ch" "$scale" >/dev/null ||
    fail "the equations window does not show its pictures"

# 6. Ctrl+Q ends the program with status 0.
focus "$calculator"
timeout 5 xdotool key ctrl+q
deadline=$((SECONDS + 30))
while alive && ((SECONDS < deadline)); do sleep 0.2; done
alive && fail "the program was still running 30 s after Ctrl+Q"
wait "$app_pid"
status=$?
app_pid=""
((status == 0)) || fail "the program ended with status $status after Ctrl+Q"

log "passed at $scale%; screenshots: $(ls -1 [0-9]-*.png | tr '\n' ' ')"
