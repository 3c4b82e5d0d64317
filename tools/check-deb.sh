#!/usr/bin/env bash
# Checks the Debian package without changing this machine:
#   1. its contents (dpkg-deb): the programs, the pictures, the desktop entry,
#      the metadata, the icons, the man page, the bash completion, the
#      copyright and the changelog, and its Depends from dpkg-shlibdeps;
#   2. lintian, which must report no error;
#   3. in a throwaway Debian 12 root (tools/debian-root.sh, deleted after):
#      `apt install ./talvern_*.deb` from Debian's archive, the installed
#      talvern-cli computing one comparison, its man page and completion,
#      talvern started from its desktop entry on a virtual screen (Xvfb)
#      until its window shows, without a complaint about a missing picture,
#      and `apt remove talvern` leaving none of its files behind.
#
#   sudo bash tools/check-deb.sh build/release/talvern_<version>_amd64.deb
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

deb=$(readlink -f "$1")
fail() {
    echo "check-deb: $*" >&2
    exit 1
}
[[ -f $deb ]] || fail "no package $1"

echo "-- contents of $(basename "$deb")"
contents=$(dpkg-deb --contents "$deb" | awk '{ print $NF }' | sed 's|^\./|/|')
id=org.talvern.Talvern
expected=(
    /usr/bin/talvern /usr/bin/talvern-cli
    /usr/share/applications/"$id".desktop /usr/share/metainfo/"$id".metainfo.xml
    /usr/share/icons/hicolor/{16x16,32x32,48x48,256x256}/apps/"$id".png
    /usr/share/talvern/resources/{Question,Question@2x}.tiff
    /usr/share/talvern/resources/{dEqt,SpEqt,duEqt,SdEqt,CLEqt,d}{,@2x}.jpg
    /usr/share/man/man1/talvern.1.gz /usr/share/man/man1/talvern-cli.1.gz /usr/share/bash-completion/completions/talvern-cli
    /usr/share/doc/talvern/copyright /usr/share/doc/talvern/changelog.gz
)
for path in "${expected[@]}"; do
    grep -qxF "$path" <<<"$contents" || fail "the package lacks $path"
done
depends=$(dpkg-deb --field "$deb" Depends)
echo "Depends: $depends"
# dpkg-shlibdeps' versioned libraries, not a list written by hand.
grep -q 'libqt6widgets6 (>= ' <<<"$depends" || fail "Depends names no Qt Widgets library with its version"
grep -q 'libc6 (>= ' <<<"$depends" || fail "Depends names no C library with its version"
echo "${#expected[@]} paths present"

echo "-- lintian"
lintian --fail-on error --tag-display-limit 0 "$deb" || fail "lintian reports errors"

echo "-- a throwaway Debian 12 root"
scratch=$(mktemp -d /var/tmp/talvern-deb-check.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/in"
cp "$deb" "$here/../tests/cli/data/studies.csv" "$scratch/in/"
# The package and a table go in on standard input.
# shellcheck disable=SC2016 # run in the root
# What apt downloads there is kept for the next check, beside the root's tar
# file.
tar -C "$scratch/in" -cf - . | TALVERN_ROOT_APT_ARCHIVES=${TALVERN_CACHE_DIR:-/var/cache/talvern}/debian-12-apt-archives \
    bash "$here/debian-root.sh" "$scratch/root" bash -c '
    set -euo pipefail
    fail() { echo "check-deb: $*" >&2; exit 1; }
    mkdir /root/in
    cd /root/in
    tar -xf -
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq ./talvern_*.deb >/root/install.log 2>&1 || { tail -n 30 /root/install.log; fail "apt install failed"; }
    echo "installed: $(dpkg-query -W -f="\${Package} \${Version}" talvern)"

    # talvern-cli, from the PATH.
    talvern-cli --version
    talvern-cli --m1 100 --sd1 15 --n1 20 --m2 110 --sd2 15 --n2 20 | tee /root/one.txt
    grep -q "^Cohen.s d  *+0.667$" /root/one.txt || fail "talvern-cli gave no Cohen'"'"'s d of +0.667"
    talvern-cli studies.csv >/root/studies.out 2>/dev/null || [[ $? == 1 ]] || fail "talvern-cli failed on a table"
    [[ $(wc -l </root/studies.out) -gt 1 ]] || fail "talvern-cli wrote no rows"
    # The man page holds --help: an option named there.
    zcat /usr/share/man/man1/talvern-cli.1.gz | sed "s/\\\\//g" | grep -q -- "--extras" || fail "the man page lacks --extras"
    # The completion offers the formats after --format.
    words=$(bash -c "source /usr/share/bash-completion/completions/talvern-cli
        COMP_WORDS=(talvern-cli --format \"\"); COMP_CWORD=2; _talvern_cli; echo \${COMPREPLY[*]}")
    [[ $words == "csv jsonl text" ]] || fail "completion after --format gave \"$words\""
    echo "talvern-cli, its man page and its completion: as installed"

    # talvern, from its desktop entry, on a virtual screen.
    apt-get install -y -qq --no-install-recommends xvfb xauth xdotool libglib2.0-bin >/root/x.log 2>&1 ||
        { tail -n 30 /root/x.log; fail "could not install Xvfb"; }
    cat >/root/launch.sh <<"LAUNCH"
set -eu
gio launch /usr/share/applications/org.talvern.Talvern.desktop 2>/root/talvern.err &
window=$(timeout 120 xdotool search --sync --onlyvisible --class talvern | head -n 1)
echo "window: $(xdotool getwindowname "$window")"
kill "$(xdotool getwindowpid "$window")"
LAUNCH
    # In a network namespace of its own, so that the X server'"'"'s socket
    # cannot meet one of this machine'"'"'s.
    unshare --net xvfb-run -a -s "-screen 0 1280x1024x24" bash /root/launch.sh || { cat /root/talvern.err; fail "no window of talvern"; }
    ! grep -q "cannot read the picture" /root/talvern.err || { cat /root/talvern.err; fail "talvern misses a picture"; }
    echo "talvern: started from its desktop entry"

    files=$(dpkg -L talvern | while read -r f; do [[ -f $f ]] && echo "$f"; done)
    apt-get remove -y -qq talvern >/root/remove.log 2>&1 || { cat /root/remove.log; fail "apt remove failed"; }
    status=$(dpkg-query -W -f="\${db:Status-Status}" talvern 2>/dev/null || true)
    [[ $status == not-installed || $status == config-files || -z $status ]] || fail "talvern is $status after removal"
    for f in $files; do [[ ! -e $f ]] || fail "$f stays after removal"; done
    echo "removed: $(wc -w <<<"$files") files gone"
'
echo "check-deb: $(basename "$deb") passes (contents, lintian, install, run, desktop start, removal)"
