#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: with gcc (debug with
# warnings as errors, then AddressSanitizer + UndefinedBehaviorSanitizer),
# with clang under the same sanitizers, the fuzz targets for a bounded number
# of inputs, the program and its installer built for Windows and tested under
# Wine (Qt for Windows built once into a cache by install-deps.sh), the
# offline page in a headless browser, clang-tidy over our code, and the Debian
# package. Each stage prints its time.
#
#   tools/test.sh               every stage, in the order of --list
#   tools/test.sh STAGE...      those stages alone, each installing only what it needs
#   tools/test.sh --list        the stages' names
set -euo pipefail
cd "$(dirname "$0")/.."

stages=(format dev asan clang-asan fuzz mingw web tidy package)

if [[ ${1:-} == --list ]]; then
    printf '%s\n' "${stages[@]}"
    exit 0
fi
chosen=("$@")
all=false
if ((${#chosen[@]} == 0)); then
    chosen=("${stages[@]}")
    all=true
fi
for name in "${chosen[@]}"; do
    [[ " ${stages[*]} " == *" $name "* ]] || {
        echo "test.sh: no stage \"$name\" (tools/test.sh --list names them)" >&2
        exit 2
    }
done

if $all; then
    bash tools/install-deps.sh --tests
else
    bash tools/install-deps.sh --stage "${chosen[@]}"
fi

stage() {
    echo "=== $1 ($(date +%T), ${SECONDS}s so far) ==="
}

# A preset configured, built and tested.
preset() {
    cmake --preset "$1" >/dev/null
    cmake --build --preset "$1"
    ctest --preset "$1"
}

# What a stage takes from the dev stage's build, when the dev stage has not
# run in this command: those targets alone.
from_dev() {
    $ran_dev && return
    cmake --preset dev >/dev/null
    cmake --build --preset dev --target "$@"
}
ran_dev=false

stage_format() {
    git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
}

stage_dev() {
    preset dev
    ran_dev=true
}

stage_asan() {
    preset asan
}

stage_clang_asan() {
    preset clang-asan
    ran_clang_asan=true
}
ran_clang_asan=false

stage_fuzz() {
    preset fuzz
}

# Qt for Windows, which only the mingw stage needs: from its cache in a
# second, or on a new machine built from source (about 36 minutes on two free
# cores) at the lowest priority, in the full run beside the Linux stages, in
# the time their tests leave the processors idle.
qt_build=
start_qt_build() {
    mkdir -p build
    nice -n 19 bash tools/build-qt-mingw.sh >build/qt-mingw.log 2>&1 &
    qt_build=$!
}

# Everything for Windows (MinGW-w64, with the static Qt that install-deps.sh
# built into its cache), the tests under Wine: the window tests on the
# offscreen platform, Talvern.exe's resources and imports, the real program
# on an X server at 100% and 150%, the installer (built by the test
# windows_package) installed, started and uninstalled; the cli_run_* cases
# compare talvern-cli.exe's output with the expected files byte for byte.
# Then talvern-cli.exe beside the dev stage's Linux build on
# generated rows through a pipe: the same text in every field, but for the
# last bit of the CLES, which goes through the C library's exp().
stage_mingw() {
    [[ -n $qt_build ]] || start_qt_build
    from_dev talvern-cli make_comparisons
    wait "$qt_build" || { tail -n 40 build/qt-mingw.log >&2; echo "Qt for Windows: see build/qt-mingw.log" >&2; exit 1; }
    tail -n 1 build/qt-mingw.log
    cmake --preset mingw >/dev/null
    cmake --build --preset mingw
    ctest --preset mingw
    work=build/mingw/same-as-linux
    mkdir -p "$work"
    build/dev/bench/cli/make_comparisons 20000 13 >"$work/comparisons.csv"
    linux=0 windows=0
    build/dev/cli/talvern-cli "$work/comparisons.csv" >"$work/linux.csv" 2>/dev/null || linux=$?
    build/mingw/wine-run build/mingw/cli/talvern-cli.exe - <"$work/comparisons.csv" >"$work/windows.csv" 2>/dev/null || windows=$?
    [[ $windows == "$linux" ]] || { echo "talvern-cli.exe: exit status $windows, on Linux $linux" >&2; exit 1; }
    python3 tools/same_tables.py "$work/linux.csv" "$work/windows.csv"
    WINEPREFIX="$PWD/build/mingw/wine" wineserver -k || true
}

# The offline page: the library as WebAssembly inlined into one file, then
# tested in headless Chromium beside the dev stage's talvern-cli. From npm, at
# the versions the lock file names: TypeScript, which checks the page's
# scripts against their types, and axe-core, the accessibility rules.
stage_web() {
    from_dev talvern-cli
    cmake --preset wasm >/dev/null
    cmake --build --preset wasm
    npm ci --prefix tests/web --no-audit --no-fund --silent
    tests/web/node_modules/.bin/tsc -p web/tsconfig.json
    /usr/bin/python3 tests/web/page_tests.py --page build/wasm/web/talvern.html --cli build/dev/cli/talvern-cli \
        --screenshots build/wasm/web/screenshots
}

# Our sources only (not the tests, not the build tree's generated files),
# with the clang build's compile commands and generated files (the
# clang-asan tree, built here unless its stage has built it already);
# .clang-tidy says which checks.
stage_tidy() {
    $ran_clang_asan || {
        cmake --preset clang-asan >/dev/null
        cmake --build --preset clang-asan
    }
    # Every folder of ours, subfolders included; headers through the files that
    # include them.
    ours="$PWD/(stats|number_text|table_text|platform|ui|app|cli)/"
    run-clang-tidy -p build/clang-asan -j "$(nproc)" -quiet -header-filter "^$ours.*\\.h\$" "^$ours.*\\.cpp\$" \
        >build/clang-tidy.log 2>&1 ||
        {
            sed 's/\x1b\[[0-9;]*m//g' build/clang-tidy.log | grep -E -A6 'warning:|error:' >&2 || tail -n 40 build/clang-tidy.log >&2
            echo "clang-tidy failed: see above, or build/clang-tidy.log" >&2
            exit 1
        }
    echo "clang-tidy: no findings"
}


# The Debian package of the release build, checked without changing this
# machine (tools/check-deb.sh): its contents, lintian, and an install into a
# throwaway Debian 12 root, where the installed talvern-cli runs, talvern
# starts from its desktop entry on a virtual screen, and it is removed.
stage_package() {
    cmake --preset release >/dev/null
    cmake --build --preset release --target package
    sudo=()
    ((EUID == 0)) || sudo=(sudo)
    "${sudo[@]}" bash tools/check-deb.sh build/release/talvern_*_amd64.deb
}

# In the full run, Qt for Windows builds beside the Linux stages.
! $all || start_qt_build
for name in "${chosen[@]}"; do
    stage "$name"
    "stage_${name//-/_}"
done
stage "done"
