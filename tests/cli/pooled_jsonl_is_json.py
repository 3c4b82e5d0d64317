#!/usr/bin/env python3
"""talvern-cli --pool's JSON Lines are valid JSON with the csv's columns and numbers.

Usage: pooled_jsonl_is_json.py PROGRAM WORK_DIR. Writes a table of yi and vi whose
subgroup labels hold a comma, a quote and a byte that is not UTF-8, pools it as jsonl
and as csv, and checks: every line strict UTF-8 JSON, no name twice, the names the
csv header's in order, every value the csv's (null where the csv field is empty), and
the labels written back (the invalid byte as U+FFFD in JSON, as it came in csv)."""
import csv
import io
import json
import os
import subprocess
import sys

program, work = sys.argv[1], sys.argv[2]
os.makedirs(work, exist_ok=True)
table = os.path.join(work, "labels.csv")
labels = [b'"north, coast"', b'south "inland"', b"caf\xe9"]
rows = [b"yi,vi,region"]
for i in range(12):
    rows.append(b"%.3f,%.4f,%s" % (0.1 + 0.07 * i * (-1) ** i, 0.01 + 0.003 * i, labels[i % 3]))
with open(table, "wb") as f:
    f.write(b"\n".join(rows) + b"\n")


def run(fmt):
    result = subprocess.run([program, "--pool", "REML", "--subgroup", "region", "-f", fmt, table],
                            capture_output=True, check=False)
    if result.returncode != 0:
        sys.exit(f"talvern-cli -f {fmt} exited with {result.returncode}: {result.stderr.decode(errors='replace')}")
    return result.stdout


def unique_keys(pairs):
    keys = [key for key, _ in pairs]
    if len(keys) != len(set(keys)):
        sys.exit(f"a name given twice in one object: {keys}")
    return pairs


records = [json.loads(line, object_pairs_hook=unique_keys) for line in run("jsonl").decode("utf-8").splitlines()]
csv_rows = list(csv.reader(io.StringIO(run("csv").decode("utf-8", errors="surrogateescape"))))
header, values = csv_rows[0], csv_rows[1:]
if len(records) != len(values) or len(records) != 4:
    sys.exit(f"{len(records)} json records, {len(values)} csv records; 4 wanted (the table and 3 subgroups)")
for record, row in zip(records, values):
    if [key for key, _ in record] != header:
        sys.exit(f"json names {[key for key, _ in record]} are not the csv's {header}")
    for (key, value), field in zip(record, row):
        if key == "group":
            continue
        if field == "":
            if value is not None:
                sys.exit(f"{key}: json {value!r} where csv is empty")
        elif isinstance(value, (int, float)) and not isinstance(value, bool):
            if float(field) != value:
                sys.exit(f"{key}: json {value!r}, csv {field!r}")
        elif value != field:
            sys.exit(f"{key}: json {value!r}, csv {field!r}")
wanted = ["", "north, coast", 'south "inland"', "caf\ufffd"]
got = [dict(record)["group"] for record in records]
if got != wanted:
    sys.exit(f"groups {got}, wanted {wanted}")
in_csv = [row[0] for row in values]
if in_csv != ["", "north, coast", 'south "inland"', "caf\udce9"]:
    sys.exit(f"csv groups {in_csv!r}")
print("ok")
