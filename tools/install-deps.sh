#!/usr/bin/env bash
# Installs, from Debian's archive, whatever the build and the tests need and
# the machine lacks. A second run finds everything present and returns at once.
set -euo pipefail

packages=(
    # build, with both compilers, the sanitizers' runtimes and the linters
    cmake ninja-build g++ pkg-config clang libclang-rt-14-dev clang-tidy clang-format
    # tests and benchmarks
    libgtest-dev libgmock-dev libbenchmark-dev
    # the library and the command-line program: Boost.Math's distributions
    libboost-dev
    # the agreement tests with R's metafor and effectsize (run, never skipped)
    r-base-core r-cran-metafor r-cran-metadat r-cran-effectsize
    # the desktop application
    qt6-base-dev qt6-image-formats-plugins fonts-dejavu-core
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
    # the Qt-free code built for Windows (the posix threads variant has
    # std::thread) and Wine to run it
    g++-mingw-w64-x86-64-posix wine wine64
    # the offline page: the library as WebAssembly (emscripten runs its
    # JavaScript tools with Debian's acorn), and its tests in a headless
    # Chromium driven by Selenium; tools/same_bits measures the numbers'
    # error against mpmath
    emscripten node-acorn chromium chromium-driver python3-selenium python3-mpmath
    # the window for Windows: Qt built from Debian's source (apt-get source
    # needs dpkg-dev), the installer, the executable's resources read back,
    # and the results read off the screen; the packages signed (and a
    # throwaway certificate made and checked by the tests); talvern-cli.exe
    # read back from a console on a terminal of its own (script)
    dpkg-dev qt6-base-dev-tools nsis unzip python3-pefile python3-numpy tesseract-ocr tesseract-ocr-eng
    osslsigncode openssl bsdutils
)

missing=()
for package in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
    [[ "$status" == installed ]] || missing+=("$package")
done
# npm, for the page's accessibility check: Debian's, unless a Node.js that
# brings its own is installed already.
command -v npm >/dev/null || missing+=(nodejs npm)

if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    sudo=()
    ((EUID == 0)) || sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# A locale with a decimal comma, for the test that number text ignores the
# user's locale.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
    echo "Generating the de_DE.UTF-8 locale"
    sudo=()
    ((EUID == 0)) || sudo=(sudo)
    "${sudo[@]}" sed -i 's/^# *\(de_DE\.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    grep -q '^de_DE\.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | "${sudo[@]}" tee -a /etc/locale.gen >/dev/null
    "${sudo[@]}" locale-gen >/dev/null
fi

# Qt for Windows, built from Debian's source into a cache outside the work
# tree unless the cache has it already (about 40 minutes the first time), when
# asked: the window for Linux does not need it, and tools/test.sh builds it
# beside its Linux stages.
if [[ "${1:-}" == --with-windows-qt ]]; then
    bash "$(dirname "$0")/build-qt-mingw.sh"
fi
