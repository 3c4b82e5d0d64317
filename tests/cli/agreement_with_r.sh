#!/bin/sh
# Agreement of talvern-cli with R's metafor package on generated rows.
# Runs only where R and metafor are installed; otherwise exits 77, which
# ctest reports as skipped. Usage: agreement_with_r.sh TALVERN_CLI WORK_DIR
set -eu
program=$1
work=$2
if ! command -v Rscript >/dev/null 2>&1; then
    echo "SKIPPED: R is not installed (Debian packages r-base-core and r-cran-metafor); no comparison made"
    exit 77
fi
if ! Rscript -e 'quit(status = if (requireNamespace("metafor", quietly = TRUE)) 0 else 1)' >/dev/null 2>&1; then
    echo "SKIPPED: R's metafor package is not installed (Debian package r-cran-metafor); no comparison made"
    exit 77
fi
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$work"
exec Rscript --vanilla "$here/agreement_with_r.R" "$program" "$work"
