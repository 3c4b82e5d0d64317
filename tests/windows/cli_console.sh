#!/usr/bin/env bash
# talvern-cli.exe as a Windows user runs it, under Wine:
#
#   cli_console.sh WINE_RUN TALVERN_CLI.exe DATA_FOLDER
#
# 1. A table in a folder named in CJK, Greek and accented letters, named with
#    a Windows path, is read, and the output written beside it, byte for byte
#    the expected file; a missing file there is named in the message as typed.
# 2. On a console (Wine's, on a terminal of its own made by `script`, read
#    back with its control sequences taken out), an id "Müller 2004" and the
#    label "Glass's ∆" appear as written, and the text is what the same run
#    writes to a file.
set -uo pipefail

log() { printf 'talvern-cli under Wine: %s\n' "$*" >&2; }
fail() {
    log "FAILED: $*"
    exit 1
}
usage="usage: cli_console.sh WINE_RUN TALVERN_CLI.exe DATA_FOLDER"
wine_run=${1:?$usage}
program=${2:?$usage}
data=${3:?$usage}

# A Windows path for a file here (Wine's Z: drive is the root).
windows_path() { printf 'Z:%s' "$(realpath -m "$1" | tr / '\\')"; }

# 1. Names in any script.
folder="$PWD/测试 Δ é"
rm -rf "$folder"
mkdir -p "$folder"
cp "$data/studies.csv" "$folder/studies ü.csv"
"$wine_run" "$program" "$(windows_path "$folder/studies ü.csv")" -o "$(windows_path "$folder/out Ω.csv")" \
    2>names.err
status=$?
[[ $status == 1 ]] || fail "status $status reading $folder/studies ü.csv, expected 1 (see names.err)"
cmp "$folder/out Ω.csv" "$data/studies.expected.csv" || fail "the output written beside it differs"
missing=$(windows_path "$folder/à ü.csv")
"$wine_run" "$program" "$missing" >/dev/null 2>missing.err
[[ "$(tr -d '\r' <missing.err)" == "talvern-cli: cannot read $missing: No such file or directory" ]] ||
    fail "the message for a missing file: $(cat missing.err)"

# 2. A console. The terminal is wide, so that the console wraps no line.
printf 'id,m1,sd1,n1,m2,sd2,n2\nMüller 2004,100,15,20,110,15,20\n' >"$folder/ids.csv"
single=(--m1 100 --sd1 15 --n1 20 --m2 110 --sd2 15 --n2 20)
table=("$(windows_path "$folder/ids.csv")")
"$wine_run" "$program" "${single[@]}" >single.txt 2>&1 || fail "one comparison failed"
"$wine_run" "$program" "${table[@]}" >table.csv 2>&1 || fail "the table failed"
quote() { printf "'%s' " "$@"; }
command="stty cols 400; $(quote "$wine_run" "$program" "${single[@]}"); $(quote "$wine_run" "$program" "${table[@]}")"
LANG=C.UTF-8 timeout 120 script -qec "$command" console.log >/dev/null </dev/null ||
    fail "the console runs failed (see console.log)"
# What the terminal shows: control sequences out, a cursor moved right as
# spaces, lines ended by "\n" alone; the header and footer of `script` off.
/usr/bin/python3 - console.log >console.txt <<'PYTHON' || fail "console.log cannot be read"
import re, sys
text = open(sys.argv[1], encoding="utf-8").read()
text = text.split("\n", 1)[1].rsplit("\nScript done", 1)[0]
text = re.sub(r"\x1b\[(\d*)C", lambda m: " " * int(m.group(1) or 1), text)
text = re.sub(r"\x1b\[[0-9;?]*[A-Za-z]|\x1b\][^\x07]*\x07", "", text)
sys.stdout.write(text.replace("\r", ""))
PYTHON
grep -q "^Glass's ∆ " console.txt || fail "the console does not show Glass's ∆ (see console.txt)"
grep -q "^Müller 2004,Complete," console.txt || fail "the console does not show the id Müller 2004 (see console.txt)"
diff <(cat single.txt table.csv) <(sed -e '/^$/d' console.txt) ||
    fail "the console shows other text than the program writes to a file"
log "passed: names in any script, and a console that shows them"
