#!/usr/bin/env bash
# Installs what is missing, builds the application and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh

cmake --preset release >/dev/null
cmake --build --preset release

echo "The desktop window is not built yet; the effect-size library and its tests are ready (bash tools/test.sh)."
