#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: with gcc (debug with
# warnings as errors, then AddressSanitizer + UndefinedBehaviorSanitizer),
# with clang under the same sanitizers, the fuzz targets for a bounded number
# of inputs, the program and its installer built for Windows and tested under
# Wine (Qt for Windows built once into a cache by install-deps.sh), the
# offline page in a headless browser, and clang-tidy over our code. Each stage
# prints its time.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh

stage() {
    echo "=== $1 ($(date +%T), ${SECONDS}s so far) ==="
}

# Qt for Windows, which only the mingw stage needs: from its cache in a
# second, or on a new machine built from source (about 36 minutes on two free
# cores) at the lowest priority beside the Linux stages, in the time their
# tests leave the processors idle.
mkdir -p build
nice -n 19 bash tools/build-qt-mingw.sh >build/qt-mingw.log 2>&1 &
qt_build=$!

stage "format"
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

for preset in dev asan clang-asan; do
    stage "$preset"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset"
    ctest --preset "$preset"
done

stage "fuzz"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
ctest --preset fuzz

# Everything for Windows (MinGW-w64, with the static Qt that install-deps.sh
# built into its cache), the tests under Wine: the window tests on the
# offscreen platform, Talvern.exe's resources and imports, the real program
# on an X server at 100% and 150%, the installer (built by the test
# windows_package) installed, started and uninstalled; the cli_run_* cases
# compare talvern-cli.exe's output with the expected files byte for byte.
# Then talvern-cli.exe beside the dev stage's Linux build on
# generated rows through a pipe: the same text in every field, but for the
# last bit of the CLES, which goes through the C library's exp().
stage "mingw"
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

# The offline page: the library as WebAssembly inlined into one file, then
# tested in headless Chromium beside the dev stage's talvern-cli. From npm, at
# the versions the lock file names: TypeScript, which checks the page's
# scripts against their types, and axe-core, the accessibility rules.
stage "web"
cmake --preset wasm >/dev/null
cmake --build --preset wasm
npm ci --prefix tests/web --no-audit --no-fund --silent
tests/web/node_modules/.bin/tsc -p web/tsconfig.json
/usr/bin/python3 tests/web/page_tests.py --page build/wasm/web/talvern.html --cli build/dev/cli/talvern-cli \
    --screenshots build/wasm/web/screenshots

# Our sources only (not the tests, not the build tree's generated files),
# with the clang build's compile commands; .clang-tidy says which checks.
stage "clang-tidy"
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

stage "done"
