#!/usr/bin/env bash
# Installs what building and running need and the machine lacks (only that:
# tools/install-deps.sh without arguments), builds the application and
# talvern-cli, and starts the application.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh

cmake --preset release >/dev/null
cmake --build --preset release

program=build/release/app/talvern
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    cat <<MESSAGE
Talvern is built ($program), but there is no display to show its window on:
neither DISPLAY nor WAYLAND_DISPLAY is set. Start it from a desktop session, or
on a virtual X server (Debian's package xvfb):

    xvfb-run -a -s "-screen 0 1280x1024x24" $program

and take a look with, for example: import -window root shot.png
MESSAGE
    exit 1
fi
exec "$program"
