#!/usr/bin/env python3
"""Lists the functions longer than a number of lines (60 unless given), longest first.

    tools/long_functions.py [--lines N] [folder ...]    (default: stats number_text table_text ui app platform cli)

A function is a body whose opening brace lies at namespace or class scope after a
parameter list; its length counts the lines from that brace to the closing one. A
reading aid, not a check: it knows no C++ beyond braces, strings and comments.
"""
import argparse
import os
import re


def code_of(line):
    line = re.sub(r'"(\\.|[^"\\])*"', '""', line)
    line = re.sub(r"'(\\.|[^'\\])*'", "''", line)
    return line.split("//")[0]


def long_functions(path, limit):
    with open(path, encoding="utf-8", errors="replace") as file:
        lines = file.read().split("\n")
    stack = []  # (kind, line, head) of each open brace
    previous = ""  # the statement before the brace, when it spans lines
    for number, line in enumerate(lines):
        code = code_of(line)
        for index, char in enumerate(code):
            if char == "{":
                head = (previous + " " + code[:index]).strip()
                kind = "other"
                if re.search(r"\b(namespace|extern \"C\")\b", head):
                    kind = "namespace"
                elif all(k in ("namespace", "class") for k, _, _ in stack):
                    if re.search(r"\b(class|struct|enum|union)\b", head) and ")" not in head:
                        kind = "class"
                    elif ")" in head or re.search(r"(const|noexcept|override)$", head):
                        kind = "function"
                stack.append((kind, number, head))
            elif char == "}" and stack:
                kind, start, head = stack.pop()
                length = number - start + 1
                if kind == "function" and length > limit:
                    yield length, start + 1, head[-80:]
        stripped = code.strip()
        if stripped:
            previous = "" if stripped.endswith((";", "}", "{")) else previous + " " + stripped


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--lines", type=int, default=60)
    parser.add_argument("folders", nargs="*",
                        default=["stats", "number_text", "table_text", "ui", "app", "platform", "cli"])
    arguments = parser.parse_args()
    found = []
    for folder in arguments.folders:
        for directory, _, files in os.walk(folder):
            for name in sorted(files):
                if name.endswith((".cpp", ".h")):
                    path = os.path.join(directory, name)
                    found += [(length, path, line, head) for length, line, head in long_functions(path, arguments.lines)]
    for length, path, line, head in sorted(found, reverse=True):
        print(f"{length:4d} {path}:{line}  {head}")


if __name__ == "__main__":
    main()
