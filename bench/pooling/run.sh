#!/bin/sh
# talvern-cli --pool beside metafor's rma() on the same generated tables of
# yi and vi, in one run: REML, the Q-profile interval of tau2 and
# trim-and-fill (talvern-cli also does Egger's test and writes the record).
# Figures, not a test: docs/benchmarks.md keeps them.
# Usage: bench/pooling/run.sh TALVERN_CLI [WORK_DIR]   (a release build's talvern-cli)
set -eu
cli=$1
work=${2:-${TMPDIR:-/tmp}/talvern-pooling-bench}
mkdir -p "$work"
exec Rscript --vanilla "$(cd "$(dirname "$0")" && pwd)/pooling.R" "$cli" "$work"
