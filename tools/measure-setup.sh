#!/usr/bin/env bash
# Measures the start command from nothing: in a throwaway Debian 12 root
# (tools/debian-root.sh) with a copy of the committed sources, the time
# `bash tools/start.sh` takes to install what it needs and to build (a root
# has no display, so it stops there and says so), the packages it installed
# and their size, downloaded and unpacked; then what the test command's
# `tools/install-deps.sh --tests` would add on top, as apt counts it (nothing
# installed). Prints one line per figure.
#
#   sudo bash tools/measure-setup.sh [SCRATCH]   (default: /var/tmp/talvern-measure)
#
# SCRATCH is deleted first and left behind for a look; delete it afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."
scratch=${1:-/var/tmp/talvern-measure}

rm -rf "$scratch"
mkdir -p "$scratch"
git archive --format=tar --prefix=talvern/ HEAD >"$scratch/sources.tar"

# shellcheck disable=SC2016 # run in the root
bash tools/debian-root.sh "$scratch/root" bash -c '
    set -euo pipefail
    tar -C /root -xf /dev/stdin
    cd /root/talvern
    packages() { dpkg-query -W -f="\${db:Status-Status}\n" | grep -c "^installed$"; }
    # What the installed packages take unpacked, as their control files say.
    unpacked() { dpkg-query -W -f="\${db:Status-Status} \${Installed-Size}\n" | awk "/^installed/ { kb += \$2 } END { print int(kb / 1024) }"; }
    before=$(packages)
    size=$(unpacked)
    echo "cores: $(nproc), $(grep -m1 "model name" /proc/cpuinfo | cut -d: -f2-), load $(cut -d" " -f1-3 /proc/loadavg)"
    # The start command in two parts: its install alone, then the whole
    # command, which finds everything installed and builds.
    start=$SECONDS
    bash tools/install-deps.sh >/root/install.log 2>&1 || { tail -n 30 /root/install.log; exit 1; }
    installed=$SECONDS
    bash tools/start.sh >/root/start.log 2>&1 || true
    echo "start command: $((SECONDS - start)) s, of which installing $((installed - start)) s and building $((SECONDS - installed)) s"
    grep -q "there is no display" /root/start.log || { tail -n 30 /root/start.log; exit 1; }
    echo "packages installed: $(($(packages) - before))"
    echo "downloaded: $(du -cm /var/cache/apt/archives/*.deb | tail -n 1 | cut -f1) MB"
    echo "unpacked: $(($(unpacked) - size)) MB"
    echo "build tree: $(du -sm build/release | cut -f1) MB"
    mapfile -t tests < <(bash tools/install-deps.sh --print --tests)
    simulated=$(apt-get install -s --no-install-recommends "${tests[@]}" | grep -c "^Inst ")
    echo "the test command would add: $simulated packages"
    apt-get install -y --no-install-recommends --print-uris -qq "${tests[@]}" |
        awk "{ total += \$3 } END { printf \"the test command would download: %d MB\\n\", total / 1048576 }"
' <"$scratch/sources.tar"
