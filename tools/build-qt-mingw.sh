#!/usr/bin/env bash
# Builds Qt for 64-bit Windows (static, MinGW-w64 with posix threads) from
# Debian's own sources, the same versions as the host's Qt whose moc, rcc and
# uic it uses: qt6-base, then the image plugins of qt6-imageformats (the help
# symbol is a TIFF). It installs them into a cache folder outside the work
# tree. The folder's name holds the Qt version and a hash of this script's
# commands, so a changed script builds afresh and an unchanged one finds its
# Qt at once. The image plugins' commands (between the "#@ imageformats"
# marks) are keyed apart: changing them rebuilds the plugins alone.
#
#   tools/build-qt-mingw.sh            build unless the cache has it
#   tools/build-qt-mingw.sh --prefix   print the cache folder, build nothing
#   tools/build-qt-mingw.sh --check    exit 0 if the cache has it, else 1
#
# TALVERN_CACHE_DIR chooses the cache's parent folder; TALVERN_QT_JOBS the
# number of compile jobs (2). About 40 minutes on two free cores; 2.7 GB of
# scratch space while it builds, about 110 MB once installed.
set -euo pipefail

script=$(readlink -f "$0")

# A Debian version without a binary-only rebuild's suffix: the source's.
source_version() {
    local version
    version=$(dpkg-query -W -f='${Version}' "$1" 2>/dev/null) || {
        echo "build-qt-mingw: $1 is not installed (tools/install-deps.sh installs it)" >&2
        exit 1
    }
    echo "${version%+b[0-9]*}"
}
base_version=$(source_version qt6-base-dev)                     # 6.4.2+dfsg-10
plugins_version=$(source_version qt6-image-formats-plugins)     # 6.4.2-1
upstream=${base_version%-*}
upstream=${upstream%%+*}
revision=${base_version##*-}

# The keys: the script's commands without its comments, so that rewording one
# does not cost a build.
commands() { sed "$@" "$script" | grep -v '^[[:space:]]*#'; }
key=$(commands '/^#@ imageformats begin$/,/^#@ imageformats end$/d' | sha256sum | cut -c1-12)
plugins_key=$(commands -n '/^#@ imageformats begin$/,/^#@ imageformats end$/p' | sha256sum | cut -c1-12)

if [[ -n "${TALVERN_CACHE_DIR:-}" ]]; then
    cache=$TALVERN_CACHE_DIR
elif ((EUID == 0)); then
    cache=/var/cache/talvern
else
    cache=${XDG_CACHE_HOME:-$HOME/.cache}/talvern
fi
prefix=$cache/qt-$upstream-$revision-mingw64-$key
base_stamp=$prefix/.qtbase-complete
plugins_stamp=$prefix/.imageformats-$plugins_key

complete() { [[ -f "$base_stamp" && -f "$plugins_stamp" ]]; }

case "${1:-}" in
--prefix)
    echo "$prefix"
    exit 0
    ;;
--check)
    complete
    exit
    ;;
"") ;;
*)
    echo "usage: $0 [--prefix|--check]" >&2
    exit 2
    ;;
esac

if complete; then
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
if complete; then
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

work=$prefix.build
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT

# The sources through the ordinary client: a deb-src entry for the same
# archive and suites as the binary packages, added once.
if ! apt-get source --print-uris "qt6-base=$base_version" >/dev/null 2>&1; then
    step "adding a deb-src entry beside the binary one"
    sed 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
        "${sudo[@]}" tee /etc/apt/sources.list.d/talvern-deb-src.sources >/dev/null
    "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=900 update -qq
fi

# Fetches and unpacks a source package into $work; prints its folder.
fetch() {
    step "fetching and unpacking the source of $1 $2" >&2
    (cd "$work" && apt-get source -qq "$1=$2" >/dev/null 2>"$work/$1.fetch.log") || {
        cat "$work/$1.fetch.log" >&2
        exit 1
    }
    find "$work" -mindepth 1 -maxdepth 1 -type d -name "$1-*" | head -n 1
}

# Builds with Ninja, showing its progress one line in fifty and anything else
# it prints (a compiler's error) in full.
build() {
    step "building $(basename "$1") with ${TALVERN_QT_JOBS:-2} jobs"
    cmake --build "$1" -j "${TALVERN_QT_JOBS:-2}" 2>&1 |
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
        echo "build-qt-mingw: the build of $(basename "$1") failed" >&2
        exit 1
    }
}

configure() {
    local log=$work/$(basename "$2").configure.log
    step "configuring $(basename "$2")"
    cmake -G Ninja -S "$1" -B "$2" --log-level=WARNING "${@:3}" >"$log" 2>&1 || {
        tail -n 60 "$log" >&2
        echo "build-qt-mingw: configuring $(basename "$2") failed" >&2
        exit 1
    }
}

if [[ ! -f "$base_stamp" ]]; then
    rm -rf "$prefix"
    source_dir=$(fetch qt6-base "$base_version")

    # The cross toolchain stays with the install: Qt's own toolchain file
    # refers to it by path.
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

    # Static and release; Core, Gui, Widgets and Test; the windows and
    # offscreen platform plugins; PNG and JPEG; every third-party library
    # bundled. What a calculator does not use is left out. Direct2D and
    # DirectWrite stay (the windows plugin's font code needs DirectWrite);
    # tablet support goes (Debian's source has no wintab header); OpenGL is
    # turned off at its input, which also turns off the plugin's dynamic
    # OpenGL.
    configure "$source_dir" "$work/qtbase" \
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
        -DFEATURE_freetype=ON -DFEATURE_harfbuzz=ON -DFEATURE_jpeg=ON -DFEATURE_png=ON
    build "$work/qtbase"
    step "installing qtbase into $prefix"
    cmake --install "$work/qtbase" >/dev/null
    touch "$base_stamp"
    rm -rf "$work"/*
fi

#@ imageformats begin
# The image plugins against the Qt just installed, with the bundled libtiff;
# no WebP, MNG or JPEG 2000.
rm -f "$prefix"/.imageformats-*
plugins_source=$(fetch qt6-imageformats "$plugins_version")
configure "$plugins_source" "$work/qtimageformats" \
    -DCMAKE_TOOLCHAIN_FILE="$prefix/lib/cmake/Qt6/qt.toolchain.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
    -DFEATURE_tiff=ON -DFEATURE_system_tiff=OFF -DFEATURE_webp=OFF -DFEATURE_mng=OFF -DFEATURE_jasper=OFF
build "$work/qtimageformats"
step "installing the image plugins into $prefix"
cmake --install "$work/qtimageformats" >/dev/null
touch "$plugins_stamp"
#@ imageformats end

rm -rf "$work"
step "done ($(du -sh "$prefix" | cut -f1) installed)"
