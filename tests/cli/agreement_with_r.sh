#!/bin/sh
# Agreement of talvern-cli with R's metafor package. R and metafor are
# installed by tools/install-deps.sh --tests (Debian packages r-base-core and
# r-cran-metafor); where they are missing this test fails, saying so, rather
# than pass unchecked. Usage: agreement_with_r.sh TALVERN_CLI WORK_DIR [SCRIPT]
# (SCRIPT: an R script of this directory, agreement_with_r.R by default)
set -eu
program=$1
work=$2
script=${3:-agreement_with_r.R}
if ! command -v Rscript >/dev/null 2>&1; then
    echo "FAILED: R is not installed (run tools/install-deps.sh --tests: r-base-core, r-cran-metafor); no comparison made"
    exit 1
fi
if ! Rscript -e 'quit(status = if (requireNamespace("metafor", quietly = TRUE)) 0 else 1)' >/dev/null 2>&1; then
    echo "FAILED: R's metafor package is not installed (run tools/install-deps.sh --tests: r-cran-metafor); no comparison made"
    exit 1
fi
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$work"
exec Rscript --vanilla "$here/$script" "$program" "$work" "$here"
