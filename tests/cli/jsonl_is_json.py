#!/usr/bin/env python3
"""JSON Lines from talvern-cli are valid JSON, whatever bytes the input holds.

Usage: jsonl_is_json.py PROGRAM INPUT. Runs PROGRAM -f jsonl INPUT, parses
every line as strict UTF-8 JSON with no name given twice in an object, and
checks that the rows whose input held bytes that are not UTF-8 say so in
their message."""
import json
import subprocess
import sys

program, table = sys.argv[1], sys.argv[2]
run = subprocess.run([program, "-f", "jsonl", table], capture_output=True, check=False)
if run.returncode not in (0, 1):
    sys.exit(f"talvern-cli exited with {run.returncode}: {run.stderr.decode(errors='replace')}")
text = run.stdout.decode("utf-8")  # strict: fails on any invalid byte
def unique_keys(pairs):
    keys = [key for key, _ in pairs]
    if len(keys) != len(set(keys)):
        sys.exit(f"a name given twice in one object: {keys}")
    return dict(pairs)


rows = [json.loads(line, object_pairs_hook=unique_keys) for line in text.splitlines()]
source = open(table, "rb").read().splitlines()[1:]
if len(rows) != len(source):
    sys.exit(f"{len(rows)} rows for {len(source)} input lines")
for row, line in zip(rows, source):
    try:
        line.decode("utf-8")
        valid = True
    except UnicodeDecodeError:
        valid = False
    noted = "Invalid UTF-8 in the input replaced by U+FFFD." in (row["message"] or "")
    if noted == valid:
        sys.exit(f"row {row['id']!r}: input valid UTF-8 {valid}, message {row['message']!r}")
print(f"{len(rows)} rows of valid JSON")
