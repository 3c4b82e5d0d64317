#!/usr/bin/env bash
# Start-up benchmark: times the whole processes of the bare Qt window, the
# About window's content in plain Qt, and the program's own start-up, from
# exec to the first paint of their window, offscreen and under Xvfb; prints
# for each the median and least wall time, the mean CPU time (user + system,
# which suffers less when other work shares the machine; under Xvfb the X
# server's work is not in it), the median peak RSS, and the ratios to the
# bare window.
#
#   bash bench/startup/run.sh [build-dir]     (default: build/bench, of the bench preset)
#
# RUNS (default 30) sets the runs per executable and platform; PLATFORMS
# (default "offscreen xcb") the platforms. Needs hyperfine, GNU time, xvfb
# and xauth from Debian's packages, and python3 for the medians.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
inside_xvfb=false
if [[ ${1:-} == --inside-xvfb ]]; then
    # Re-entered under xvfb-run: one X server serves every run.
    inside_xvfb=true
    shift
fi
build=$(cd "${1:-$root/build/bench}" && pwd)
bin=$build/bench/startup
runs=${RUNS:-30}
platforms=${PLATFORMS:-offscreen xcb}
names=(bench_startup_bare bench_startup_same_content bench_startup_talvern)
# The runs are spread over many short rounds in alternating order, so that
# a slow spell of the machine falls on every executable alike.
per_round=3

for exe in "${names[@]}"; do
    [[ -x $bin/$exe ]] || { echo "missing $bin/$exe: build $build first" >&2; exit 1; }
done
for tool in hyperfine /usr/bin/time python3; do
    command -v "$tool" >/dev/null || { echo "missing $tool (apt-get install -y hyperfine time python3)" >&2; exit 1; }
done

# Qt warns and falls back when there is none; a desktop session has one.
if [[ -z ${XDG_RUNTIME_DIR:-} ]]; then
    XDG_RUNTIME_DIR=$(mktemp -d)
    export XDG_RUNTIME_DIR
fi

# One platform: hyperfine for the times, GNU time for the peak RSS.
measure() {
    local platform=$1 out=$2 round order exe i
    export QT_QPA_PLATFORM=$platform
    local rounds=$(((runs + per_round - 1) / per_round))
    for ((round = 0; round < rounds; round++)); do
        if ((round % 2 == 0)); then
            order=("${names[@]}")
        else
            order=("${names[2]}" "${names[1]}" "${names[0]}")
        fi
        local commands=()
        for exe in "${order[@]}"; do commands+=("$bin/$exe"); done
        # hyperfine's advice about a busy machine goes to a log, shown on failure.
        if ! hyperfine --shell=none --warmup 1 --runs "$per_round" --style none \
            --export-json "$out/times-$(printf %03d "$round").json" "${commands[@]}" \
            >/dev/null 2>>"$out/hyperfine.log"; then
            cat "$out/hyperfine.log" >&2
            return 1
        fi
    done
    for ((i = 0; i < runs; i++)); do
        for exe in "${names[@]}"; do
            # Qt's notes about the platform go to a log, shown on failure.
            if ! /usr/bin/time -f %M -a -o "$out/$exe.rss" "$bin/$exe" 2>>"$out/stderr.log"; then
                cat "$out/stderr.log" >&2
                echo "$exe failed on $platform" >&2
                return 1
            fi
        done
    done
}

report() {
    local platform=$1 out=$2
    python3 - "$platform" "$out" "${names[@]}" <<'PY'
import json, pathlib, statistics, sys
platform, out, names = sys.argv[1], pathlib.Path(sys.argv[2]), sys.argv[3:]
times = {n: [] for n in names}
cpu = {n: [] for n in names}  # (runs, mean user + system seconds) per round
for f in sorted(out.glob("times-*.json")):
    for r in json.loads(f.read_text())["results"]:
        name = pathlib.Path(r["command"]).name
        times[name] += r["times"]
        cpu[name].append((len(r["times"]), r["user"] + r["system"]))
rss = {n: [int(l) for l in (out / f"{n}.rss").read_text().split()] for n in names}
label = {"bench_startup_bare": "bare QWidget",
         "bench_startup_same_content": "same content, plain Qt",
         "bench_startup_talvern": "Talvern (About window)"}
def cpu_mean(n):
    return sum(k * c for k, c in cpu[n]) / sum(k for k, _ in cpu[n])
base = names[0]
base_t, base_c, base_m = statistics.median(times[base]), cpu_mean(base), statistics.median(rss[base])
print(f"{platform}: {len(times[base])} timed runs and {len(rss[base])} RSS runs each")
print(f"  {'':24} {'median ms':>9} {'min ms':>7} {'CPU ms':>7} {'RSS MiB':>8}"
      f" {'median x':>9} {'CPU x':>6} {'RSS x':>6}")
for n in names:
    t, c, m = statistics.median(times[n]), cpu_mean(n), statistics.median(rss[n])
    print(f"  {label[n]:24} {t*1e3:9.1f} {min(times[n])*1e3:7.1f} {c*1e3:7.1f} {m/1024:8.1f}"
          f" {t/base_t:9.2f} {c/base_c:6.2f} {m/base_m:6.2f}")
PY
}

if $inside_xvfb; then
    measure xcb "$2"
    exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "Start-up to first paint, $(nproc) CPUs, $(uname -r), Qt $(dpkg-query -W -f '${Version}' libqt6widgets6 2>/dev/null || echo '?')"
for platform in $platforms; do
    mkdir -p "$work/$platform"
    case $platform in
    xcb)
        command -v xvfb-run >/dev/null || { echo "missing xvfb-run (apt-get install -y xvfb xauth)" >&2; exit 1; }
        RUNS=$runs xvfb-run -a -s "-screen 0 1280x1024x24" bash "$here/run.sh" --inside-xvfb "$build" "$work/xcb" </dev/null
        ;;
    *) measure "$platform" "$work/$platform" ;;
    esac
    report "$platform" "$work/$platform"
done
