#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test under the dev and the
# sanitizer builds.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh

for preset in dev asan; do
    echo "=== $preset ==="
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset"
    ctest --preset "$preset"
done
