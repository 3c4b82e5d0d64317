#!/bin/sh
# talvern-cli against R's metafor::escalc(measure = "SMD") on one million
# generated comparisons: read, compute, write, each on one core.
#   run.sh TALVERN_CLI MAKE_COMPARISONS WORK_DIR [ROWS]
# R is used only where it is installed (r-base-core, r-cran-metafor; with
# r-cran-data.table also its fast reader and writer).
set -eu
program=$1
generate=$2
work=$3
rows=${4:-1000000}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$work"
input=$work/comparisons.csv
small=$work/comparisons-small.csv

"$generate" "$rows" 1 > "$input"
"$generate" $((rows / 10)) 1 > "$small"
echo "input: $rows comparisons, $(wc -c < "$input") bytes ($input)"

timer=
[ -x /usr/bin/time ] && timer=/usr/bin/time

# Prints "wall-seconds cpu-seconds max-resident-kB" of one run of the command (standard output
# discarded; the command's own output files stay).
measure() {
    if [ -n "$timer" ]; then
        "$timer" -f "%e %U %S %M" -o "$work/time.txt" "$@" > /dev/null 2> "$work/stderr.txt" || true
        awk '{ print $1, $2 + $3, $4 }' "$work/time.txt"
    else
        start=$(date +%s.%N)
        "$@" > /dev/null 2> "$work/stderr.txt" || true
        end=$(date +%s.%N)
        seconds=$(echo "$end $start" | awk '{ print $1 - $2 }')
        echo "$seconds $seconds ?"
    fi
}

# Best of three by CPU time: on a shared machine waiting for a core only
# ever adds wall time, and the CPU time is what one core spends.
best() {
    result=
    for _ in 1 2 3; do
        run=$(measure "$@")
        if [ -z "$result" ] || [ "$(echo "$run $result" | awk '{ print ($2 < $5) }')" = 1 ]; then result=$run; fi
    done
    echo "$result"
}

report() { # label rows "wall cpu kB"
    echo "$3" | awk -v label="$1" -v rows="$2" \
        '{ printf "%-48s wall %6.2f s  cpu %6.2f s %10.0f rows/s (cpu)  max RSS %7s kB\n", label, $1, $2, rows / $2, $3 }'
}

plain=$(best "$program" -o "$work/talvern.csv" "$input")
report "talvern-cli (the eight statistics)" "$rows" "$plain"
normal=$(best "$program" --extras --ci normal -o "$work/talvern-extras.csv" "$input")
report "talvern-cli --extras --ci normal" "$rows" "$normal"
nctRows=20000
head -n $((nctRows + 1)) "$input" > "$work/comparisons-nct.csv"
nct=$(best "$program" --extras -o "$work/talvern-nct.csv" "$work/comparisons-nct.csv")
report "talvern-cli --extras (noncentral t), 20000 rows" "$nctRows" "$nct"
smallRun=$(best "$program" -o "$work/talvern-small.csv" "$small")
report "talvern-cli on a tenth of the rows" $((rows / 10)) "$smallRun"

if ! command -v Rscript >/dev/null 2>&1 ||
    ! Rscript -e 'quit(status = if (requireNamespace("metafor", quietly = TRUE)) 0 else 1)' >/dev/null 2>&1; then
    echo "R with metafor is not installed: no comparison (Debian packages r-base-core r-cran-metafor)"
    exit 0
fi

readers=base
if Rscript -e 'quit(status = if (requireNamespace("data.table", quietly = TRUE)) 0 else 1)' >/dev/null 2>&1; then
    readers="base data.table"
fi
for reader in $readers; do
    r=$(measure Rscript --vanilla "$here/escalc.R" "$input" "$work/escalc-$reader.csv" "$reader")
    steps=$(Rscript --vanilla "$here/escalc.R" "$input" "$work/escalc-$reader.csv" "$reader")
    report "R metafor::escalc ($reader read/write)" "$rows" "$r"
    echo "$steps" | awk '{ printf "%-48s read %.2f s, escalc %.2f s, write %.2f s\n", "", $1, $2, $3 }'
    echo "$r $plain $normal" | awk -v reader="$reader" \
        '{ printf "R (%s) / talvern-cli: cpu %.1fx, wall %.1fx (eight statistics); cpu %.1fx, wall %.1fx (--extras --ci normal)\n", reader, $2 / $5, $1 / $4, $2 / $8, $1 / $7 }'
done
