#!/usr/bin/env bash
# Builds Qt for 64-bit Windows (static, MinGW-w64 with posix threads) from
# Debian's own qt6-base source, the same version as the host's Qt whose moc,
# rcc and uic it uses, and installs it into a cache folder outside the work
# tree. The folder's name holds the Qt version and a hash of this script's
# commands, so a changed script builds afresh and an unchanged one finds its
# Qt at once.
#
#   tools/build-qt-mingw.sh            build unless the cache has it
#   tools/build-qt-mingw.sh --prefix   print the cache folder, build nothing
#   tools/build-qt-mingw.sh --check    exit 0 if the cache has it, else 1
#
# TALVERN_CACHE_DIR chooses the cache's parent folder; TALVERN_QT_JOBS the
# number of compile jobs (2). About 35 minutes on two free cores; 2.7 GB of
# scratch space while it builds, 105 MB once installed.
set -euo pipefail

script=$(readlink -f "$0")
host_version=$(dpkg-query -W -f='${Version}' qt6-base-dev 2>/dev/null) || {
    echo "build-qt-mingw: qt6-base-dev is not installed (tools/install-deps.sh installs it)" >&2
    exit 1
}
upstream=${host_version%-*}     # 6.4.2+dfsg
upstream=${upstream%%+*}        # 6.4.2
revision=${host_version##*-}    # Debian's revision
# The key: this script without its comments, so that rewording one does not
# cost a build.
key=$(grep -v '^[[:space:]]*#' "$script" | sha256sum | cut -c1-12)

if [[ -n "${TALVERN_CACHE_DIR:-}" ]]; then
    cache=$TALVERN_CACHE_DIR
elif ((EUID == 0)); then
    cache=/var/cache/talvern
else
    cache=${XDG_CACHE_HOME:-$HOME/.cache}/talvern
fi
prefix=$cache/qt-$upstream-$revision-mingw64-$key
stamp=$prefix/.complete

case "${1:-}" in
--prefix)
    echo "$prefix"
    exit 0
    ;;
--check)
    [[ -f "$stamp" ]]
    exit
    ;;
"") ;;
*)
    echo "usage: $0 [--prefix|--check]" >&2
    exit 2
    ;;
esac

if [[ -f "$stamp" ]]; then
    echo "Qt $upstream for Windows: cached in $prefix"
    exit 0
fi

mkdir -p "$cache"
# One build at a time: a second caller waits, then finds the cache filled.
exec 9>"$cache/.qt-mingw.lock"
if ! flock -n 9; then
    echo "build-qt-mingw: another build of Qt for Windows is running; waiting for it"
    flock 9
fi
if [[ -f "$stamp" ]]; then
    echo "Qt $upstream for Windows: cached in $prefix"
    exit 0
fi

started=$SECONDS
step() {
    local elapsed=$((SECONDS - started))
    printf '=== Qt for Windows: %s (%dm%02ds) ===\n' "$1" $((elapsed / 60)) $((elapsed % 60))
}

sudo=()
((EUID == 0)) || sudo=(sudo)
apt_wait=(-o DPkg::Lock::Timeout=900)

work=$prefix.build
rm -rf "$prefix" "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT

# The source through the ordinary client: a deb-src entry for the same
# archive and suites as the binary packages, added once.
if ! apt-get source --print-uris "qt6-base=$host_version" >/dev/null 2>&1; then
    step "adding a deb-src entry beside the binary one"
    src_list=/etc/apt/sources.list.d/talvern-deb-src.sources
    sed 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
        "${sudo[@]}" tee "$src_list" >/dev/null
    "${sudo[@]}" apt-get "${apt_wait[@]}" update -qq
fi

step "fetching and unpacking the source of qt6-base $host_version"
(cd "$work" && apt-get source -qq "qt6-base=$host_version" >/dev/null)
source_dir=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'qt6-base-*' | head -n 1)
[[ -n "$source_dir" ]] || {
    echo "build-qt-mingw: apt-get source left no qt6-base folder" >&2
    exit 1
}

# The cross toolchain stays with the install: Qt's own toolchain file refers
# to it by path.
mkdir -p "$prefix"
cat >"$prefix/mingw-w64-x86_64.cmake" <<'EOF'
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF

# Static and release; Core, Gui, Widgets and Test; the windows and offscreen
# platform plugins; PNG and JPEG; every third-party library bundled. What a
# calculator does not use is left out. Direct2D and DirectWrite stay (the
# windows plugin's font code needs DirectWrite); tablet support goes (Debian's
# source has no wintab header); OpenGL is turned off at its input, which also
# turns off the plugin's dynamic OpenGL.
step "configuring"
cmake -G Ninja -S "$source_dir" -B "$work/build" --log-level=WARNING \
    -DCMAKE_TOOLCHAIN_FILE="$prefix/mingw-w64-x86_64.cmake" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DINPUT_opengl=no \
    -DFEATURE_tabletevent=OFF -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF \
    -DFEATURE_testlib=ON -DFEATURE_widgets=ON -DFEATURE_gui=ON -DFEATURE_vulkan=OFF \
    -DFEATURE_direct2d1_1=OFF -DFEATURE_icu=OFF -DFEATURE_zstd=OFF -DFEATURE_glib=OFF \
    -DFEATURE_pkg_config=OFF -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF \
    -DFEATURE_system_jpeg=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_freetype=OFF \
    -DFEATURE_system_pcre2=OFF -DFEATURE_system_doubleconversion=OFF -DFEATURE_system_libb2=OFF \
    -DFEATURE_freetype=ON -DFEATURE_harfbuzz=ON -DFEATURE_jpeg=ON -DFEATURE_png=ON \
    >"$work/configure.log" 2>&1 || {
    tail -n 60 "$work/configure.log" >&2
    echo "build-qt-mingw: configure failed" >&2
    exit 1
}

# Ninja's progress, one line in fifty; anything else it prints (a compiler's
# error) in full.
step "building with ${TALVERN_QT_JOBS:-2} jobs"
cmake --build "$work/build" -j "${TALVERN_QT_JOBS:-2}" 2>&1 |
    awk '
        /^\[[0-9]+\/[0-9]+\]/ {
            split(substr($1, 2), n, "/")
            if (n[1] % 50 == 0 || n[1] == n[2]) {
                printf "  %s of %s steps\n", n[1], n[2]
                fflush()
            }
            next
        }
        { print; fflush() }' || {
    echo "build-qt-mingw: the build failed" >&2
    exit 1
}

step "installing into $prefix"
cmake --install "$work/build" >/dev/null
touch "$stamp"
rm -rf "$work"
step "done ($(du -sh "$prefix" | cut -f1) installed)"
