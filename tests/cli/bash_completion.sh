#!/usr/bin/env bash
# talvern-cli's generated bash completion, run by bash as a shell runs it:
#   bash_completion.sh <completion script> <talvern-cli>
# A table of command lines and what completing their last word offers; then
# the options against the program: every option its --help names is offered,
# and every option offered is one the program reads.
set -euo pipefail
script=$1
program=$2
# shellcheck source=/dev/null
source "$script"
failures=0

# Completes the last of the words (empty for a new word); prints the offers.
offers() {
    COMP_WORDS=(talvern-cli "$@")
    COMP_CWORD=$#
    COMPREPLY=()
    _talvern_cli
    printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}

check() { # check "<expected offers>" word...
    local expected=$1 got
    shift
    got=$(offers "$@")
    if [[ $got != "$expected" ]]; then
        echo "FAILED: talvern-cli $* -> \"$got\", expected \"$expected\""
        failures=$((failures + 1))
    fi
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
touch "$work/studies.csv" "$work/studies.tsv"
check "--format"                        --for
check "csv jsonl text"                  --format ""
check "jsonl"                           -f j
check "noncentral-t none normal"        --ci n
check "apa"                             --report ""
check "SMCC SMCR SMD SMD1 SMDH"         --measure SM
check "--m1 --m2 --map --mean-ci-level --measure" --m
check "--n1 --n2 --nnt"                 --extras --n
check ""                                --m1 ""          # a number to type
check ""                                --threads ""
check "$work/studies.csv $work/studies.tsv" --extras "$work/stud"
check "$work/studies.csv"               -o "$work/studies.c"

# Every option --help names is offered, and the program reads every option
# offered (a value given where it takes one).
offered=$(offers -)
for option in $("$program" --help | grep -oE -- '(^|[ ,(])--?[a-z][a-z0-9-]*' | grep -oE -- '--?[a-z][a-z0-9-]*' | sort -u); do
    [[ " $offered " == *" $option "* ]] || { echo "FAILED: --help names $option, completion does not offer it"; failures=$((failures + 1)); }
done
for option in $offered; do
    message=$("$program" "$option" 1 2>&1 >/dev/null </dev/null || true)
    if [[ $message == *"unknown option"* ]]; then
        echo "FAILED: completion offers $option, which talvern-cli does not read: $message"
        failures=$((failures + 1))
    fi
done
echo "$(wc -w <<<"$offered") options offered"
((failures == 0))
