# What the tests of the Windows program on a real X server share (sourced):
# an X server of its own (Xvfb), a Wine prefix of its own at a chosen DPI,
# windows found by title, screenshots, and bounded waits. The caller sets
# HERE (this folder) and defines log and fail.

readonly IMPORT=/usr/bin/import # ImageMagick's, not a stand-in from elsewhere
readonly PYTHON=/usr/bin/python3 # Debian's, which has numpy, PIL and pefile

xvfb_pid=""
display_file=""

stop_x() {
    [[ -n "${WINEPREFIX:-}" ]] && wineserver -k 2>/dev/null
    [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    [[ -n "$display_file" ]] && rm -f "$display_file"
}

# Starts Xvfb on a display it picks free itself, and exports DISPLAY.
start_x() {
    display_file=$(mktemp "${TMPDIR:-/tmp}/talvern-wine-display.XXXXXX") || fail "no temporary file"
    Xvfb -displayfd 3 -screen 0 1920x1440x24 -nolisten tcp -noreset 3>"$display_file" >xvfb.log 2>&1 &
    xvfb_pid=$!
    local display=""
    for _ in $(seq 100); do
        [[ -s "$display_file" ]] && break
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.1
    done
    display=$(tr -dc 0-9 <"$display_file")
    [[ -n "$display" ]] || fail "the X server did not start (see xvfb.log)"
    export DISPLAY=":$display"
}

# Makes a new Wine prefix in the folder given, at the DPI given (96 is 100%,
# 144 is 150%), with this X server; exports WINEPREFIX. Wine's offers to
# download its .NET and HTML engines are turned down (nothing here needs
# them), and so is its copying of Start menu entries into this machine's
# desktop menus.
make_prefix() { # folder, dpi
    export WINEPREFIX=$1 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe=d"
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    timeout 120 wineboot -i >wineboot.log 2>&1 || fail "wineboot failed (see wineboot.log)"
    local dpi
    dpi=$(printf '0x%x' "$2")
    timeout 60 wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1 &&
        timeout 60 wine reg add 'HKCU\Software\Wine\Fonts' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1 ||
        fail "could not set the DPI to $2"
    # The setting is read when Wine starts: begin afresh.
    wineserver -k 2>/dev/null
    wineserver -w 2>/dev/null
}

# The prefix says it is Windows 10 (a new one says Windows 7, which the
# installer refuses).
windows_10() {
    timeout 60 wine winecfg /v win10 >/dev/null 2>&1 || fail "could not make the prefix Windows 10"
    wineserver -w 2>/dev/null
}

# The visible windows with this exact title, one id a line.
windows_titled() { timeout 5 xdotool search --onlyvisible --name "^$1\$" 2>/dev/null; }

# Width and height of a window, in pixels.
window_size() {
    local WIDTH HEIGHT X Y SCREEN WINDOW
    eval "$(timeout 5 xdotool getwindowgeometry --shell "$1")"
    echo "$WIDTH $HEIGHT"
}

# Waits for a visible window with the title given and at least the width
# given (pixels), other than the ids after it; prints its id.
wait_window() { # title, minimum width, ids to pass over...
    local title=$1 min_width=$2 deadline=$((SECONDS + 30)) wid width height
    shift 2
    while ((SECONDS < deadline)); do
        for wid in $(windows_titled "$title"); do
            [[ " $* " == *" $wid "* ]] && continue
            read -r width height < <(window_size "$wid")
            ((width >= min_width)) && {
                echo "$wid"
                return 0
            }
        done
        sleep 0.2
    done
    return 1
}

# Waits until the window is no longer visible.
wait_hidden() { # window id
    local deadline=$((SECONDS + 30))
    while ((SECONDS < deadline)); do
        timeout 5 xdotool search --onlyvisible --name '.*' 2>/dev/null | grep -qx "$1" || return 0
        sleep 0.2
    done
    return 1
}

screenshot() { # window id, file
    [[ -n "$1" ]] || fail "no window to photograph for $2"
    timeout 15 "$IMPORT" -window "$1" "$2" || fail "could not take $2"
}

# Where a picture file is drawn in a screenshot, at the size given in points
# and the scale given in percent: "x y" in pixels, or a failure. Above 100% the
# program draws the picture's "@2x" twin.
find_picture() { # screenshot, picture file, width, height, scale
    local picture=$2 width=$(($3 * $5 / 100)) height=$(($4 * $5 / 100))
    if (($5 > 100)); then picture=${picture%.*}@2x.${picture##*.}; fi
    "$PYTHON" "$HERE/screen.py" find "$1" "$picture" "$width" "$height"
}

focus() { # window id
    timeout 5 xdotool windowfocus --sync "$1" || fail "could not focus window $1"
}
