#!/usr/bin/env bash
# Installs, from Debian's archive, what the machine lacks for one purpose. A
# second run finds everything present and returns at once.
#
#   install-deps.sh                     building and running the window and talvern-cli
#   install-deps.sh --tests             everything tools/test.sh runs, every stage
#   install-deps.sh --stage NAME...     what those stages of tools/test.sh need
#   install-deps.sh --with-windows-qt   the mingw stage's packages, then Qt for
#                                       Windows built into its cache (may follow
#                                       --tests or --stage)
#   install-deps.sh --print [...]       the packages the rest would ask for, one
#                                       a line; installs nothing
# shellcheck disable=SC2034 # the lists below are read by name (add_stage)
set -euo pipefail

# Each purpose is a list; a stage's packages are its list and those of the
# lists it names in `uses` below.

# Building and running the window and talvern-cli (the release preset).
build=(
    cmake ninja-build g++ pkg-config
    # the library and talvern-cli: Boost.Math's distributions
    libboost-dev
    # the window, its TIFF and JPEG pictures, and a font
    qt6-base-dev qt6-image-formats-plugins fonts-dejavu-core
)

# clang-format over the sources git knows.
stage_format=(clang-format git)

# The ctest suite of the dev, asan and clang-asan presets.
stage_dev=(
    libgtest-dev libgmock-dev libbenchmark-dev
    # the agreement tests with R's metafor and effectsize (run, never skipped)
    r-base-core r-cran-metafor r-cran-metadat r-cran-effectsize r-cran-pwr
    # running the window without a desktop: X server, input, screenshots
    xvfb xauth xdotool x11-utils imagemagick
    # a window manager, for the README's picture of the window (tools/screenshot.sh)
    openbox
    # reading the running window through accessibility in the end-to-end test
    python3-pyatspi at-spi2-core dbus-daemon dbus-bin
    # the locale test: a language with a decimal comma (generated below)
    locales
    # checks of the desktop entry, the metadata, the Windows resources and the pictures
    appstream desktop-file-utils binutils-mingw-w64-x86-64 python3-matplotlib python3-pil
)
stage_asan=()
stage_clang_asan=(clang libclang-rt-14-dev)
stage_fuzz=(clang libclang-rt-14-dev libgtest-dev libgmock-dev)

# The Qt-free code built for Windows (the posix threads variant has
# std::thread) and Wine to run it; Qt for Windows built from Debian's source
# (apt-get source needs dpkg-dev), the installer, the executable's resources
# read back, and the results read off the screen. It compares talvern-cli.exe
# with the dev build's talvern-cli.
stage_mingw=(
    g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64
    dpkg-dev qt6-base-dev-tools nsis unzip python3-pefile python3-numpy python3-pil
    tesseract-ocr tesseract-ocr-eng xvfb xauth xdotool x11-utils imagemagick
    libgtest-dev libgmock-dev libbenchmark-dev
    # the packages signed, a throwaway certificate made and checked by the
    # tests; talvern-cli.exe read back from a console of its own (script)
    osslsigncode openssl bsdutils
)

# The offline page: the library as WebAssembly (emscripten runs its JavaScript
# tools with Debian's acorn), and its tests in a headless Chromium driven by
# Selenium beside the dev build's talvern-cli; tools/same_bits measures the
# numbers' error against mpmath. npm is added below.
stage_web=(
    emscripten node-acorn chromium chromium-driver python3-selenium python3-mpmath
    libgtest-dev libgmock-dev libbenchmark-dev
)

# clang-tidy, with the compile commands of the clang-asan tree.
stage_tidy=(clang clang-tidy libclang-rt-14-dev libgtest-dev libgmock-dev)

# The Debian package: its man page, shared-library dependencies and lint, and
# the throwaway Debian 12 root it is installed into.
stage_package=(help2man dpkg-dev lintian debootstrap)

# The lists each stage needs besides its own.
declare -A uses=(
    [dev]=build [asan]="build stage_dev" [clang_asan]="build stage_dev" [fuzz]=build
    [mingw]=build [web]=build [tidy]=build [package]=build
)
stages=(format dev asan clang-asan fuzz mingw web tidy package)

wanted=()
want_npm=false want_locale=false want_windows_qt=false print=false

add_stage() {
    local name=${1//-/_} list
    declare -p "stage_$name" &>/dev/null || {
        echo "install-deps: no stage \"$1\" (stages: ${stages[*]})" >&2
        exit 2
    }
    for list in ${uses[$name]:-} "stage_$name"; do
        local -n packages=$list
        wanted+=("${packages[@]}")
        unset -n packages
    done
    [[ $name != web ]] || want_npm=true
    [[ $name != dev && $name != asan && $name != clang_asan ]] || want_locale=true
}

[[ ${1:-} != --print ]] || { print=true; shift; }
case "${1:-}" in
    "") wanted=("${build[@]}") ;;
    --tests)
        for stage in "${stages[@]}"; do add_stage "$stage"; done
        shift
        ;;
    --stage)
        shift
        while (($#)) && [[ $1 != --* ]]; do
            add_stage "$1"
            shift
        done
        ;;
    --with-windows-qt) ;;
    *)
        sed -n '2,/^# shellcheck/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//' >&2
        exit 2
        ;;
esac
if [[ ${1:-} == --with-windows-qt ]]; then
    add_stage mingw
    want_windows_qt=true
fi

# Each package once, in the order first asked for.
declare -A seen=()
packages=()
for package in "${wanted[@]}"; do
    [[ -v "seen[$package]" ]] || packages+=("$package")
    seen[$package]=1
done

if $print; then
    printf '%s\n' "${packages[@]}"
    ! $want_npm || echo npm
    exit 0
fi

missing=()
for package in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
    [[ "$status" == installed ]] || missing+=("$package")
done
# npm, for the page's accessibility check: Debian's, unless a Node.js that
# brings its own is installed already.
! $want_npm || command -v npm >/dev/null || missing+=(nodejs npm)

sudo=()
((EUID == 0)) || sudo=(sudo)
if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# A locale with a decimal comma, for the test that number text ignores the
# user's locale.
if $want_locale && ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
    echo "Generating the de_DE.UTF-8 locale"
    "${sudo[@]}" sed -i 's/^# *\(de_DE\.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    grep -q '^de_DE\.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | "${sudo[@]}" tee -a /etc/locale.gen >/dev/null
    "${sudo[@]}" locale-gen >/dev/null
fi

# Qt for Windows, built from Debian's source into a cache outside the work
# tree unless the cache has it already (about 40 minutes the first time), when
# asked: the window for Linux does not need it, and tools/test.sh builds it
# beside its Linux stages.
if $want_windows_qt; then
    bash "$(dirname "$0")/build-qt-mingw.sh"
fi
