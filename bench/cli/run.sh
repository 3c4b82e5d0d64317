#!/bin/sh
# talvern-cli against R on generated comparisons, in one run: rows per second
# with one thread and with every core, and the ratio to R, for the eight
# statistics (against metafor::escalc(measure = "SMD")) and for --extras with
# its noncentral t interval (against R's pt() inverted with uniroot, on a
# subset, scaled per row); then peak memory from 10 thousand to 10 million rows.
#   run.sh TALVERN_CLI MAKE_COMPARISONS WORK_DIR [ROWS]
# Environment: NCT_ROWS (default: all) rows for --extras, R_NCT_ROWS (5000)
# rows for R's interval, MEMORY_ROWS ("10000 100000 1000000 10000000"),
# PRIORITY (a nice value such as -10, for root on a machine others share:
# every timed run, R's included, gets the cores ahead of them).
# R is used only where it is installed (r-base-core, r-cran-metafor; with
# r-cran-data.table also its fast reader and writer).
set -eu
program=$1
generate=$2
work=$3
rows=${4:-1000000}
nctRows=${NCT_ROWS:-$rows}
rNctRows=${R_NCT_ROWS:-5000}
memoryRows=${MEMORY_ROWS:-"10000 100000 1000000 10000000"}
here=$(cd "$(dirname "$0")" && pwd)
cores=$(getconf _NPROCESSORS_ONLN 2>/dev/null || echo 1)
mkdir -p "$work"
input=$work/comparisons.csv
"$generate" "$rows" 1 > "$input"
head -n $((nctRows + 1)) "$input" > "$work/comparisons-nct.csv"
head -n $((rNctRows + 1)) "$input" > "$work/comparisons-r-nct.csv"
echo "input: $rows comparisons, $(wc -c < "$input") bytes; $cores cores; load average $(cut -d' ' -f1-3 /proc/loadavg 2>/dev/null)"

timer=
[ -x /usr/bin/time ] && timer=/usr/bin/time
priority=
[ -n "${PRIORITY:-}" ] && priority="nice -n $PRIORITY"

# Prints "wall-seconds cpu-seconds max-resident-kB" of one run of the command
# (its standard output in $work/stdout.txt).
measure() {
    if [ -n "$timer" ]; then
        $priority "$timer" -f "%e %U %S %M" -o "$work/time.txt" "$@" > "$work/stdout.txt" 2> "$work/stderr.txt" || true
        awk '{ print $1, $2 + $3, $4 }' "$work/time.txt"
    else
        start=$(date +%s.%N)
        $priority "$@" > "$work/stdout.txt" 2> "$work/stderr.txt" || true
        end=$(date +%s.%N)
        seconds=$(echo "$end $start" | awk '{ print $1 - $2 }')
        echo "$seconds $seconds ?"
    fi
}

# The best of five runs, by CPU time (field 2) for one thread and by wall
# time (field 1) for several: on a shared machine, waiting for a core only
# ever adds time.
best() { # field command...
    field=$1
    shift
    result=
    for _ in 1 2 3 4 5; do
        run=$(measure "$@")
        if [ -z "$result" ] || [ "$(echo "$run $result" | awk -v f="$field" '{ print ($f < $(f + 3)) }')" = 1 ]; then
            result=$run
        fi
    done
    echo "$result"
}

# label rows "wall cpu kB" field: prints the line and sets $rate to rows/s
# by the field's time. A run on every core also gets $projected, rows/s were
# the cores its own: rows * cores / CPU time (the reading and writing thread
# takes under a fifth of the CPU time, so it does not hold the others back).
report() {
    rate=$(echo "$3" | awk -v rows="$2" -v f="$4" '{ printf "%.0f", rows / $f }')
    projected=$(echo "$3" | awk -v rows="$2" -v cores="$cores" '{ printf "%.0f", rows * cores / $2 }')
    echo "$3" | awk -v label="$1" -v rate="$rate" -v by="$([ "$4" = 1 ] && echo wall || echo cpu)" \
        '{ printf "%-52s wall %6.2f s  cpu %6.2f s  %9.0f rows/s (%s)  max RSS %7s kB\n", label, $1, $2, rate, by, $3 }'
    if [ "$4" = 1 ]; then
        printf "%-52s %9.0f rows/s with the cores free (rows x %d / cpu)\n" "" "$projected" "$cores"
    fi
}

echo
echo "talvern-cli, one thread by CPU time, every core by wall time (best of five)"
r=$(best 2 "$program" --threads 1 -o "$work/talvern-1.csv" "$input")
report "eight statistics, --threads 1" "$rows" "$r" 2
plain1=$rate
r=$(best 1 "$program" -o "$work/talvern-n.csv" "$input")
report "eight statistics, $cores threads" "$rows" "$r" 1
plainN=$rate
plainP=$projected
cmp -s "$work/talvern-1.csv" "$work/talvern-n.csv" || echo "the outputs with 1 and $cores threads differ!"
r=$(best 2 "$program" --threads 1 --extras --ci normal -o "$work/normal-1.csv" "$input")
report "--extras --ci normal, --threads 1" "$rows" "$r" 2
r=$(best 1 "$program" --extras --ci normal -o "$work/normal-n.csv" "$input")
report "--extras --ci normal, $cores threads" "$rows" "$r" 1
r=$(best 2 "$program" --threads 1 --extras -o "$work/nct-1.csv" "$work/comparisons-nct.csv")
report "--extras (noncentral t), $nctRows rows, --threads 1" "$nctRows" "$r" 2
nct1=$rate
r=$(best 1 "$program" --extras -o "$work/nct-n.csv" "$work/comparisons-nct.csv")
report "--extras (noncentral t), $nctRows rows, $cores threads" "$nctRows" "$r" 1
nctN=$rate
nctP=$projected
cmp -s "$work/nct-1.csv" "$work/nct-n.csv" || echo "the outputs with 1 and $cores threads differ!"

echo
echo "peak memory, $cores threads, the eight statistics"
first=
for n in $memoryRows; do
    "$generate" "$n" 2 > "$work/memory.csv"
    r=$(measure "$program" -o "$work/memory-out.csv" "$work/memory.csv")
    rm -f "$work/memory.csv" "$work/memory-out.csv"
    kB=$(echo "$r" | awk '{ print $3 }')
    [ -z "$first" ] && first=$kB
    echo "$n $kB $first" | awk '{ printf "%10d rows  max RSS %7s kB  (%.2f of the first)\n", $1, $2, $2 / $3 }'
done

if ! command -v Rscript >/dev/null 2>&1 ||
    ! Rscript -e 'quit(status = if (requireNamespace("metafor", quietly = TRUE)) 0 else 1)' >/dev/null 2>&1; then
    echo "R with metafor is not installed: no comparison (Debian packages r-base-core r-cran-metafor)"
    exit 0
fi

echo
echo "R $(Rscript -e 'cat(paste(R.version$major, R.version$minor, sep = "."))' 2>/dev/null), metafor" \
    "$(Rscript -e 'cat(format(packageVersion("metafor")))' 2>/dev/null), one run each, by CPU time"
readers=base
if Rscript -e 'quit(status = if (requireNamespace("data.table", quietly = TRUE)) 0 else 1)' >/dev/null 2>&1; then
    readers="base data.table"
fi
for reader in $readers; do
    r=$(measure Rscript --vanilla "$here/escalc.R" "$input" "$work/escalc-$reader.csv" "$reader")
    report "metafor::escalc ($reader read/write)" "$rows" "$r" 2
    awk '{ printf "%-52s read %.2f s, escalc %.2f s, write %.2f s\n", "", $1, $2, $3 }' "$work/stdout.txt"
    echo "$rate $plain1 $plainN $plainP" | awk -v reader="$reader" -v cores="$cores" \
        '{ printf "talvern-cli over R (%s): %.1fx with one thread; with %d threads %.1fx (wall), %.1fx (cores free)\n", reader, $2 / $1, cores, $3 / $1, $4 / $1 }'
done
# R's own CPU time for read, intervals and write (its start-up left out).
measure Rscript --vanilla "$here/nct.R" "$work/comparisons-r-nct.csv" "$work/r-nct.csv" > /dev/null
read -r intervals seconds < "$work/stdout.txt"
rate=$(echo "$rNctRows $seconds" | awk '{ printf "%.0f", $1 / $2 }')
printf "%-52s cpu %6.2f s  %9.0f rows/s (cpu)\n" "pt() and uniroot, $rNctRows rows ($intervals intervals)" "$seconds" "$rate"
echo "$rate $nct1 $nctN $nctP" | awk -v cores="$cores" \
    '{ printf "talvern-cli --extras over R: %.1fx with one thread; with %d threads %.1fx (wall), %.1fx (cores free)\n", $2 / $1, cores, $3 / $1, $4 / $1 }'
