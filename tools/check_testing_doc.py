#!/usr/bin/env python3
"""Holds docs/testing.md to the tests ctest actually has, so that it cannot drift.

    check_testing_doc.py DOC BUILD_DIR

Reads the build's tests with `ctest --show-only=json-v1` and fails, listing
what is wrong, when:
- a test program (a GoogleTest executable) or a test of its own (an add_test
  name) is named nowhere in the doc (`cli_run_*` in backticks covers every
  cli_run_ test);
- the doc names, in backticks, a test program (`..._tests`, `..._test`,
  `..._with_r`) that the build does not have;
- the doc names a GoogleTest suite or test (`Suite.*`, `Suite.Test`) that no
  program has, or one that the paragraph says is in a program (a program named
  in the same paragraph) when it is not in any of them.
"""

import fnmatch
import json
import pathlib
import re
import subprocess
import sys

# Test programs are named after what they test; these endings mark a name in
# backticks as one.
PROGRAM_NAME = re.compile(r"^[a-z][a-z0-9_]*(_tests|_test|_with_r)$")
SUITE_NAME = re.compile(r"^([A-Z][A-Za-z0-9]*)\.(\*|[A-Za-z0-9_]+)$")
GTEST_NAME = re.compile(r"^(?:[a-z_]+\.)?(?:[A-Za-z0-9_]+/)?([A-Z][A-Za-z0-9]*)\.([A-Za-z0-9_]+)")


def ctest_tests(build_dir):
    shown = subprocess.run(["ctest", "--test-dir", build_dir, "--show-only=json-v1"],
                           check=True, capture_output=True, text=True).stdout
    return json.loads(shown)["tests"]


def families(tests):
    """{family: {(suite, test), ...}}: a GoogleTest program by its executable's
    name with its suites and tests, any other test by its own name."""
    found = {}
    for test in tests:
        command = test.get("command") or [""]
        program = pathlib.PurePath(command[0]).name
        if program.endswith(".exe"):
            program = program[:-4]
        if any(arg.startswith("--gtest_filter=") for arg in command):
            match = GTEST_NAME.match(test["name"])
            suite_test = {(match.group(1), match.group(2))} if match else set()
            found.setdefault(program, set()).update(suite_test)
        else:
            found.setdefault(test["name"], set())
    return found


def paragraphs(text):
    """The doc's paragraphs, list items and table rows, with the names in backticks in each."""
    pieces = re.split(r"\n\s*\n|\n(?=\s*[-|] )", text)
    return [re.findall(r"`([^`\n]+)`", piece) for piece in pieces]


def check(doc_text, found):
    faults = []
    named = {name for piece in paragraphs(doc_text) for name in piece}
    for family in sorted(found):
        if not any(fnmatch.fnmatchcase(family, name) for name in named):
            faults.append(f"the test {family} is named nowhere in the doc")
    for piece in paragraphs(doc_text):
        programs = [name for name in piece if PROGRAM_NAME.match(name)]
        for program in programs:
            if program not in found:
                faults.append(f"the doc names {program}, which the build does not have")
        for name in piece:
            match = SUITE_NAME.match(name)
            if not match:
                continue
            suite, test = match.groups()
            holders = [family for family, tests in found.items()
                       if any(s == suite and (test == "*" or t == test) for s, t in tests)]
            if not holders:
                faults.append(f"the doc names {name}, which no test program has")
            elif programs and not set(programs) & set(holders):
                faults.append(f"the doc puts {name} in {', '.join(programs)}; it is in {', '.join(sorted(holders))}")
    return faults


def main():
    doc, build_dir = sys.argv[1], sys.argv[2]
    faults = check(pathlib.Path(doc).read_text(encoding="utf-8"), families(ctest_tests(build_dir)))
    for fault in faults:
        print(f"{doc}: {fault}", file=sys.stderr)
    if faults:
        return 1
    print(f"{doc}: every test named, every name a test")
    return 0


if __name__ == "__main__":
    sys.exit(main())
