#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: with gcc (debug with
# warnings as errors, then AddressSanitizer + UndefinedBehaviorSanitizer),
# with clang under the same sanitizers, the fuzz targets for a bounded number
# of inputs, and clang-tidy over our code. Each stage prints its time.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh

stage() {
    echo "=== $1 ($(date +%T), ${SECONDS}s so far) ==="
}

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

# Our sources only (not the tests, not the build tree's generated files),
# with the clang build's compile commands; .clang-tidy says which checks.
stage "clang-tidy"
# Every folder of ours, subfolders included; headers through the files that
# include them.
ours="$PWD/(stats|number_text|platform|ui|app|cli)/"
run-clang-tidy -p build/clang-asan -j "$(nproc)" -quiet -header-filter "^$ours.*\\.h\$" "^$ours.*\\.cpp\$" \
    >build/clang-tidy.log 2>&1 ||
    {
        sed 's/\x1b\[[0-9;]*m//g' build/clang-tidy.log | grep -E -A6 'warning:|error:' >&2 || tail -n 40 build/clang-tidy.log >&2
        echo "clang-tidy failed: see above, or build/clang-tidy.log" >&2
        exit 1
    }
echo "clang-tidy: no findings"

stage "done"
