#!/usr/bin/env bash
# End-to-end test: the real program on a real X server (Xvfb), driven with
# synthetic keys and clicks (xdotool) and read back through the accessibility
# bus (AT-SPI, tests/e2e/a11y.py).
#
#   run_e2e.sh PROGRAM
#
# The splash gives way to a key press, the worked example is typed into the
# calculator (a letter and Alt+F are refused), Return presses Calculate, the
# eight results are read back by their accessible names; entries that give
# the longest results show them whole and centred in the screenshot; a click
# on the help symbol opens the equations window, and so does its Press action
# through the accessibility bus; Ctrl+Q must end the program with status 0.
# A second run under a dark desktop theme (Qt's KDE theme reading a dark
# colour scheme) shows the entries' bounds' results whole, black on white.
# Screenshots of each state are left in the working directory.
#
# QT_SCALE_FACTOR, when set, is passed on to the program and taken into
# account (for example QT_SCALE_FACTOR=2 to look at a high-density screen).
#
# Exits 0 on success, 1 on failure, 77 (skipped) when the X server, xdotool,
# ImageMagick's import or the accessibility tools are not installed.
#
# Every wait is bounded; the X server, the message buses and the program are
# killed on any exit.
set -uo pipefail

readonly SKIP=77
readonly HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
readonly PYTHON=/usr/bin/python3 # Debian's, which has pyatspi
readonly BUS_LAUNCHER=/usr/libexec/at-spi-bus-launcher
readonly IMPORT=/usr/bin/import # not a stand-in "convert" from elsewhere

log() { printf 'e2e: %s\n' "$*" >&2; }
fail() {
    log "FAILED: $*"
    exit 1
}

# --- inner part: runs on the X server, inside its own session bus ----------
if [[ "${1:-}" == --inner ]]; then
    program=$2
    app_pid=""
    bus_pid=""
    runtime_dir=""

    cleanup_inner() {
        [[ -n "$app_pid" ]] && kill -KILL "$app_pid" 2>/dev/null
        [[ -n "$bus_pid" ]] && kill "$bus_pid" 2>/dev/null
        wait 2>/dev/null
        [[ -n "$runtime_dir" ]] && rm -rf "$runtime_dir"
    }
    trap cleanup_inner EXIT

    a11y() { timeout -k 2 30 "$PYTHON" "$HERE/a11y.py" "$1" "$app_pid" "${@:2}"; }

    alive() { kill -0 "$app_pid" 2>/dev/null; }

    # The program's visible top-level X windows, one id a line.
    visible_windows() { timeout 5 xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null; }

    # One visible window of the program other than the ids given; waits for it.
    wait_window_besides() {
        local deadline=$((SECONDS + 15)) wid
        while ((SECONDS < deadline)); do
            alive || return 1
            for wid in $(visible_windows); do
                [[ " $* " == *" $wid "* ]] || {
                    echo "$wid"
                    return 0
                }
            done
            sleep 0.1
        done
        return 1
    }

    screenshot() { # window id, file
        [[ -n "$1" ]] || fail "no window to photograph for $2"
        timeout 15 "$IMPORT" -window "$1" "$2" || log "could not take $2 (not a failure)"
    }

    focus() { # window id
        [[ -n "$1" ]] || fail "no window to focus"
        timeout 5 xdotool windowfocus --sync "$1" || fail "could not focus window $1"
    }

    check_alive() { alive || fail "the program ended early; its output is in talvern.log"; }

    # Accessibility extents are in points; xdotool and screenshots in pixels.
    scale=${QT_SCALE_FACTOR:-1}
    pixels() { awk -v v="$1" -v s="$scale" 'BEGIN { printf "%d", v * s }'; }

    click_on() { # window id, accessible name
        local x y w h
        read -r x y w h < <(a11y extents "$2" 10) || fail "$2 not found"
        timeout 5 xdotool mousemove --window "$1" "$(pixels $((x + w / 2)))" "$(pixels $((y + h / 2)))" click 1
    }

    # Types the six entries into the calculator: into the first field, Tab to
    # the next, as a person would.
    type_entries() { # window id, six entries
        local wid=$1 i
        shift
        local entries=("$@")
        focus "$wid"
        click_on "$wid" "Mean of Control Group"
        for i in "${!entries[@]}"; do
            ((i > 0)) && timeout 5 xdotool key --clearmodifiers Tab
            timeout 10 xdotool type --delay 40 --clearmodifiers "${entries[$i]}"
        done
    }

    RESULTS=("Pooled Standard Deviation" "Mean Difference" "Glass's ∆" "Cohen's d" "r (BESD)"
        "Hedges's Unbiased d" "Standard Deviation of Unbiased d" "Common Language Effect Size")

    # Starts the program with the environment given (NAME=VALUE...), waits for
    # its splash and gives it way to the calculator, whose window id it leaves
    # in $calculator.
    start_program() {
        env "$@" QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb "$program" >>talvern.log 2>&1 &
        app_pid=$!
        log "program started, pid $app_pid, display $DISPLAY${*:+, with $*}"
        splash=$(wait_window_besides) || fail "no window appeared"
        splash_ms=$(date +%s%3N)
        a11y wait-splash 15 || fail "the About window did not show on its own"
        check_alive
        [[ -n "${1-}" ]] || screenshot "$splash" 1-splash.png
        # A key press in the splash gives way to the calculator. (Should the
        # 4000 ms timer win the race on a slow machine, the calculator comes
        # all the same; the key then goes to a window that is no longer there.)
        if timeout 5 xdotool windowfocus --sync "$splash"; then
            timeout 5 xdotool key --clearmodifiers space
        else
            log "the About window had already given way on its own"
        fi
        a11y wait-calculator 15 || fail "the calculator did not replace the About window"
        check_alive
        calculator=$(wait_window_besides "$splash") || fail "no calculator window"
        log "calculator is window $calculator"
    }

    # Ctrl+Q, from the window given, ends the program with status 0.
    quit_program() { # window id
        focus "$1"
        timeout 5 xdotool key --clearmodifiers ctrl+q
        local deadline=$((SECONDS + 10)) status
        while alive && ((SECONDS < deadline)); do sleep 0.1; done
        alive && fail "the program was still running 10 s after Ctrl+Q"
        wait "$app_pid"
        status=$?
        app_pid=""
        if ((status != 0)); then
            log "program output:"
            sed 's/^/  | /' talvern.log >&2
            fail "the program ended with status $status after Ctrl+Q"
        fi
    }

    "$BUS_LAUNCHER" --launch-immediately >/dev/null 2>&1 &
    bus_pid=$!
    # The program asks the session bus for the accessibility bus as it starts.
    for _ in $(seq 100); do
        timeout 5 dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
            org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null | grep -q 'boolean true' && break
        sleep 0.1
    done

    # Qt wants a private runtime folder.
    runtime_dir=$(mktemp -d "${TMPDIR:-/tmp}/talvern-e2e.XXXXXX") || fail "no runtime folder"
    export XDG_RUNTIME_DIR=$runtime_dir
    start_program

    # 3. The worked example. A stray letter in the first entry is refused,
    # and so is Alt+F in the last, which would type an "f".
    type_entries "$calculator" "10x0" 15 20 110 15 20
    timeout 5 xdotool key --clearmodifiers alt+f
    a11y check-texts 10 \
        "Mean of Control Group=100" \
        "Standard Deviation of Control Group=15" \
        "Number of Subjects in Control Group=20" \
        "Mean of Experimental Group=110" \
        "Standard Deviation of Experimental Group=15" \
        "Number of Subjects in Experimental Group=20" || fail "the entries are not what was typed"

    # 4. Return presses Calculate; the results, read by their names.
    timeout 5 xdotool key --clearmodifiers Return
    a11y wait-text "Pooled Standard Deviation" 10 || fail "Return gave no results"
    a11y check-texts 10 \
        "Pooled Standard Deviation=15.00" \
        "Mean Difference=+10.00" \
        "Glass's ∆=+0.667" \
        "Cohen's d=+0.667" \
        "r (BESD)=+0.316" \
        "Hedges's Unbiased d=+0.653" \
        "Standard Deviation of Unbiased d=+0.325" \
        "Common Language Effect Size=0.681" || fail "wrong results for the worked example"
    check_alive
    screenshot "$calculator" 2-calculator.png

    # 5. Long results, whole and centred: a mean of 123456 (Clear pressed
    # through the accessibility bus first).
    a11y press "Clear" 10 || fail "Clear could not be pressed"
    type_entries "$calculator" 100 15 20 123456 15 20
    timeout 5 xdotool key --clearmodifiers Return
    a11y check-texts 10 "Mean Difference=+123356.00" "Cohen's d=+8223.733" "Glass's ∆=+8223.733" ||
        fail "wrong results for a mean of 123456"
    sleep 0.3 # let it paint before the picture is taken
    screenshot "$calculator" 3-long-results.png
    a11y check-fields 3-long-results.png 10 "${RESULTS[@]}" || fail "long results are cut or off centre"

    # 6. A click on the help symbol opens the equations window.
    # The splash's timer outlives a splash dismissed early and, when it fires
    # 4000 ms after the start, brings the calculator to the front again; it is
    # waited out so that the equations window stays in front for its picture.
    while (($(date +%s%3N) < splash_ms + 5000)); do sleep 0.1; done
    click_on "$calculator" "Equations and references"
    a11y wait-frame "Information" 15 || fail "the help symbol did not open the equations window"
    check_alive
    equations=$(wait_window_besides "$calculator") || fail "no equations window"
    sleep 0.3 # let it paint before the picture is taken
    screenshot "$equations" 4-equations.png

    # 7. A key hides it; the help symbol's Press action, as a screen reader
    # would use it, opens it again.
    focus "$equations"
    timeout 5 xdotool key --clearmodifiers space
    a11y wait-no-frame "Information" 10 || fail "a key did not hide the equations window"
    a11y press "Equations and references" 10 || fail "the help symbol could not be pressed"
    a11y wait-frame "Information" 15 || fail "pressing the help symbol did not open the equations window"

    # 8. Ctrl+Q, from the frontmost window, ends the program with status 0.
    quit_program "$equations"

    # 9. Under a dark desktop theme, the longest results the entries' bounds
    # allow, whole, centred, black on white.
    theme_dir="$runtime_dir/dark-theme"
    mkdir -p "$theme_dir"
    cat >"$theme_dir/kdeglobals" <<'KDEGLOBALS'
[General]
ColorScheme=BreezeDark

[Colors:Window]
BackgroundNormal=35,38,41
ForegroundNormal=239,240,241

[Colors:View]
BackgroundNormal=27,30,32
ForegroundNormal=239,240,241

[Colors:Button]
BackgroundNormal=49,54,59
ForegroundNormal=239,240,241

[Colors:Selection]
BackgroundNormal=61,174,233
ForegroundNormal=252,252,252
KDEGLOBALS
    start_program QT_QPA_PLATFORMTHEME=kde KDE_SESSION_VERSION=5 KDE_FULL_SESSION=true \
        XDG_CONFIG_HOME="$theme_dir" KDEHOME="$theme_dir"
    type_entries "$calculator" 999999 .00001 999999 1 .00001 3
    timeout 5 xdotool key --clearmodifiers Return
    a11y check-texts 10 \
        "Pooled Standard Deviation=0.00" \
        "Mean Difference=-999998.00" \
        "Glass's ∆=-99999800000.000" \
        "Cohen's d=-99999800000.000" \
        "r (BESD)=+1.000" \
        "Hedges's Unbiased d=-99999725000.131" \
        "Standard Deviation of Unbiased d=+70710412.954" \
        "Common Language Effect Size=1.000" || fail "wrong results for the entries' bounds"
    sleep 0.3
    screenshot "$calculator" 5-dark-longest.png
    a11y check-fields 5-dark-longest.png 10 --dark "${RESULTS[@]}" ||
        fail "under a dark theme, results are cut, off centre or not black on white"
    # The equations window under the same theme, for people to look at.
    while (($(date +%s%3N) < splash_ms + 5000)); do sleep 0.1; done
    a11y press "Equations and references" 10 || fail "the help symbol could not be pressed"
    a11y wait-frame "Information" 15 || fail "pressing the help symbol did not open the equations window"
    equations=$(wait_window_besides "$calculator") || fail "no equations window"
    sleep 0.3
    screenshot "$equations" 6-dark-equations.png
    quit_program "$calculator"

    log "passed; screenshots: $(ls -1 [0-9]-*.png 2>/dev/null | tr '\n' ' ')"
    exit 0
fi

# --- outer part: checks the tools, starts the X server ---------------------
program=${1:?usage: run_e2e.sh PROGRAM}
[[ -x "$program" ]] || fail "no program at $program"

missing=()
for tool in Xvfb xdotool dbus-run-session dbus-send setsid timeout; do
    command -v "$tool" >/dev/null || missing+=("$tool")
done
[[ -x "$IMPORT" ]] || missing+=("$IMPORT")
[[ -x "$BUS_LAUNCHER" ]] || missing+=("$BUS_LAUNCHER")
if [[ ! -x "$PYTHON" ]] || ! "$PYTHON" -c 'import pyatspi, PIL' 2>/dev/null; then
    missing+=("pyatspi and PIL for $PYTHON")
fi
if ((${#missing[@]})); then
    echo "SKIP: the end-to-end test needs ${missing[*]}" \
        "(Debian: xvfb xdotool imagemagick dbus-daemon dbus-bin at-spi2-core python3-pyatspi python3-pil)"
    exit $SKIP
fi

rm -f [0-9]-*.png talvern.log

xvfb_pid=""
session_pid=""
display_file=$(mktemp "${TMPDIR:-/tmp}/talvern-e2e-display.XXXXXX") || fail "no temporary file"
cleanup_outer() {
    # The session runs in its own process group: the program, the buses and
    # anything they started go with it, asked first, then forced.
    if [[ -n "$session_pid" ]]; then
        kill -TERM -- "-$session_pid" 2>/dev/null
        for _ in $(seq 20); do
            kill -0 -- "-$session_pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -KILL -- "-$session_pid" 2>/dev/null
    fi
    [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    rm -f "$display_file"
}
trap cleanup_outer EXIT
trap 'exit 1' INT TERM HUP

# Xvfb picks a free display itself and writes its number when it is ready.
Xvfb -displayfd 3 -screen 0 2560x2048x24 -nolisten tcp -noreset 3>"$display_file" >xvfb.log 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
    [[ -s "$display_file" ]] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
done
display=$(tr -dc 0-9 <"$display_file")
[[ -n "$display" ]] || fail "the X server did not start (see xvfb.log)"
export DISPLAY=":$display"

setsid timeout -k 5 150 dbus-run-session -- bash "${BASH_SOURCE[0]}" --inner "$program" &
session_pid=$!
wait "$session_pid"
status=$?
((status == 124)) && log "FAILED: the test took longer than 150 s"
exit "$status"
