#!/usr/bin/env python3
"""Compares two talvern-cli tables of the same rows, one from the Linux build
and one from another (the Windows build under Wine): they must be equal field
by field, as text, but for the columns named with --last-bits, computed
through functions of the C library (exp, erfc) that C libraries may round
differently in the last bit. Those must agree within 4 units in the last
place. Usage: same_tables.py LINUX.csv OTHER.csv [--last-bits col,col]"""
import argparse
import csv
import math
import sys

parser = argparse.ArgumentParser()
parser.add_argument("linux")
parser.add_argument("other")
parser.add_argument("--last-bits", default="")
options = parser.parse_args()
loose = set(filter(None, options.last_bits.split(",")))

with open(options.linux, newline="") as a, open(options.other, newline="") as b:
    linux, other = list(csv.reader(a)), list(csv.reader(b))

faults = []
if len(linux) != len(other):
    faults.append(f"{len(linux)} lines against {len(other)}")
header = linux[0] if linux else []
for line, (x, y) in enumerate(zip(linux, other), start=1):
    if len(x) != len(y):
        faults.append(f"line {line}: {len(x)} fields against {len(y)}")
        continue
    for name, u, v in zip(header, x, y):
        if u == v:
            continue
        if name in loose and u and v and abs(float(u) - float(v)) <= 4 * math.ulp(float(u)):
            continue
        faults.append(f"line {line}, {name}: {u} against {v}")

for fault in faults[:20]:
    print(fault, file=sys.stderr)
if faults:
    sys.exit(f"{options.other} differs from {options.linux} in {len(faults)} places")
print(f"{len(linux) - 1} rows the same")
