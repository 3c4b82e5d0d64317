#!/usr/bin/env bash
# The README's picture of the calculator: the program on a virtual X server
# with a small window manager (openbox, for the title bar a desktop draws),
# the worked example typed in and calculated, the screen taken and cropped to
# the window with its frame.
#
#   bash tools/screenshot.sh [PROGRAM [OUTPUT]]
#
# PROGRAM defaults to the dev preset's build/dev/app/talvern, OUTPUT to
# docs/calculator.png. Every wait is bounded; the program, the window manager
# and the X server end with the script.
set -euo pipefail

readonly IMPORT=/usr/bin/import   # not a stand-in "convert" from elsewhere
readonly CONVERT=/usr/bin/convert

if [[ "${1:-}" == --inner ]]; then
    program=$2
    output=$3
    pids=()
    trap 'kill "${pids[@]}" 2>/dev/null; wait 2>/dev/null' EXIT
    XDG_RUNTIME_DIR=$(mktemp -d) && export XDG_RUNTIME_DIR

    openbox >/dev/null 2>&1 &
    pids+=($!)
    QT_QPA_PLATFORM=xcb "$program" >/dev/null 2>&1 &
    app=$!
    pids+=("$app")

    # The About window comes first; a key gives way to the calculator.
    window() { timeout 15 xdotool search --sync --onlyvisible --pid "$app" | head -n 1; }
    splash=$(window)
    [[ -n "$splash" ]] || { echo "no window appeared" >&2; exit 1; }
    sleep 1
    timeout 5 xdotool windowfocus --sync "$splash" && timeout 5 xdotool key space || true
    calculator=""
    for _ in $(seq 150); do
        calculator=$(timeout 5 xdotool search --onlyvisible --pid "$app" | grep -vx "$splash" | head -n 1 || true)
        [[ -n "$calculator" ]] && break
        sleep 0.1
    done
    [[ -n "$calculator" ]] || { echo "no calculator window" >&2; exit 1; }
    sleep 1

    # The worked example, one entry a field, Tab between them, Return to calculate.
    timeout 5 xdotool windowactivate --sync "$calculator"
    first=1
    for entry in 100 15 20 110 15 20; do
        ((first)) || timeout 5 xdotool key --clearmodifiers Tab
        first=0
        timeout 10 xdotool type --delay 40 --clearmodifiers "$entry"
    done
    timeout 5 xdotool key --clearmodifiers Return
    sleep 1

    # The window's place on the screen, and the frame the window manager drew.
    info=$(xwininfo -id "$calculator")
    x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
    y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
    width=$(sed -n 's/^ *Width: *//p' <<<"$info")
    height=$(sed -n 's/^ *Height: *//p' <<<"$info")
    read -r left right top bottom < <(xprop -id "$calculator" _NET_FRAME_EXTENTS |
        sed -n 's/.*= *\([0-9]*\), *\([0-9]*\), *\([0-9]*\), *\([0-9]*\)/\1 \2 \3 \4/p')
    screen=$(mktemp --suffix=.png)
    timeout 15 "$IMPORT" -window root "$screen"
    "$CONVERT" "$screen" -crop "$((width + left + right))x$((height + top + bottom))+$((x - left))+$((y - top))" \
        +repage -strip "$output"
    rm -f "$screen"
    exit 0
fi

cd "$(dirname "$0")/.."
program=$(realpath "${1:-build/dev/app/talvern}")
output=$(realpath -m "${2:-docs/calculator.png}")
xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" bash "$0" --inner "$program" "$output"
echo "$output"
