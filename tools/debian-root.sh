#!/usr/bin/env bash
# A throwaway Debian 12 root, as a fresh machine has it, and a command run in
# it: for trying the package and the start command from nothing without
# changing this machine.
#
#   tools/debian-root.sh DIR [COMMAND...]
#
# Unpacks a fresh root into DIR (which must be missing or empty), then runs
# COMMAND (default: a shell) in it as root, with /proc, /sys and /dev mounted
# in a mount namespace of its own, so that nothing stays mounted after it,
# and in a process namespace of its own, so that it sees only its processes.
# Deleting DIR afterwards is the caller's (nothing is mounted in it then).
#
# The root is Debian 12's standard base system, made once by debootstrap from
# the Debian archive this machine's apt uses, and kept as a tar file in the
# cache folder (TALVERN_CACHE_DIR, default /var/cache/talvern), about 200 MB.
# TALVERN_ROOT_APT_ARCHIVES names a folder that holds apt's downloads in the
# root (mounted on /var/cache/apt/archives), kept from one root to the next.
# Needs root, debootstrap and unshare (util-linux).
set -euo pipefail

if (($# < 1)); then
    sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//' >&2
    exit 2
fi
((EUID == 0)) || {
    echo "debian-root: needs root (chroot, mounts)" >&2
    exit 1
}
root=$1
shift
cache=${TALVERN_CACHE_DIR:-/var/cache/talvern}
tarball=$cache/debian-12-root.tar

# The archive this machine installs from: the first Debian source of apt's.
mirror() {
    local uri
    uri=$(grep -h -m1 -oP '^URIs:\s*\K\S+' /etc/apt/sources.list.d/*.sources 2>/dev/null | grep -m1 '/debian/\?$') ||
        uri=$(awk '$1 == "deb" && $2 ~ /\/debian\/?$/ { print $2; exit }' /etc/apt/sources.list 2>/dev/null)
    [[ -n $uri ]] || {
        echo "debian-root: no Debian archive among apt's sources" >&2
        exit 1
    }
    echo "$uri"
}

if [[ ! -f $tarball ]]; then
    echo "debian-root: making Debian 12's base system once, into $tarball"
    scratch=$(mktemp -d "$cache/debian-12-root.XXXXXX")
    trap 'rm -rf "$scratch"' EXIT
    debootstrap bookworm "$scratch/root" "$(mirror)" >"$scratch.log" 2>&1 || {
        tail -n 20 "$scratch.log" >&2
        exit 1
    }
    rm -f "$scratch.log"
    # Its package lists and downloads are not kept: a fresh machine has none.
    rm -rf "$scratch"/root/var/cache/apt/archives/*.deb "$scratch"/root/var/lib/apt/lists/*_Packages
    tar -C "$scratch/root" -cf "$tarball.part" .
    mv "$tarball.part" "$tarball"
    rm -rf "$scratch"
    trap - EXIT
fi

mkdir -p "$root"
[[ -z $(ls -A "$root") ]] || {
    echo "debian-root: $root is not empty" >&2
    exit 1
}
tar -C "$root" -xf "$tarball"
cp /etc/resolv.conf "$root/etc/resolv.conf"

((${#@})) || set -- /bin/bash
# shellcheck disable=SC2016 # expanded by the bash in the namespace
exec unshare --mount --propagation private --pid --fork -- bash -c '
    root=$1
    shift
    mount -t proc proc "$root/proc"
    mount -t sysfs sys "$root/sys"
    mount --bind /dev "$root/dev"
    mount --bind /dev/pts "$root/dev/pts"
    mount -t tmpfs tmpfs "$root/dev/shm"
    if [[ -n ${TALVERN_ROOT_APT_ARCHIVES:-} ]]; then
        mkdir -p "$TALVERN_ROOT_APT_ARCHIVES/partial"
        mount --bind "$TALVERN_ROOT_APT_ARCHIVES" "$root/var/cache/apt/archives"
    fi
    exec chroot "$root" /usr/bin/env -i HOME=/root TERM="${TERM:-dumb}" LANG=C.UTF-8 \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@"
' debian-root "$root" "$@"
