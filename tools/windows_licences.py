#!/usr/bin/env python3
"""Gathers the licences of what the Windows programs are linked from, as the
linker says it linked them, into one folder for the packages.

  windows_licences.py OUT_DIR --license LICENSE --map PROGRAM.map [--map ...]
      [--qt-prefix DIR] [--qt-package PACKAGE] [--notice ARCHIVE=FILE ...]

Each map file (the linker's -Map) lists the archive members and objects that
went into a program. Every one of them is traced to where it came from:

- a file of a Debian package (the MinGW-w64 runtime, GCC's libraries): the
  package's copyright file, named after its source package;
- a file of the static Qt under --qt-prefix: the copyright file of the Debian
  package that ships the same library for Linux (libQt6Gui.a: libQt6Gui.so.6),
  else of --qt-package (Qt's bundled third-party libraries, such as
  libQt6BundledFreetype.a, are parts of the Qt source that package is built
  from);
- an archive of this build: Talvern's LICENSE, and a --notice file given for
  that archive (third-party code kept in our tree).

The licences a copyright file names in /usr/share/common-licenses are copied
too. OUT_DIR/README.txt lists each program's parts and the file that covers
them. Exits 1 when something linked cannot be traced.
"""

import argparse
import collections
import os
import re
import shutil
import subprocess
import sys

COMMON = "/usr/share/common-licenses/"


def linked_files(map_path, build):
    """The archives (with the members taken) and objects a map file names."""
    parts = collections.defaultdict(set)
    member = re.compile(r"^(\S+\.a)\((.+)\)$")
    with open(map_path, encoding="utf-8", errors="replace") as lines:
        for line in lines:
            line = line.rstrip("\n")
            found = member.match(line)
            if found:
                parts[found.group(1)].add(found.group(2))
            elif line.startswith("LOAD ") and line.endswith((".o", ".obj")):
                parts[line[5:]].add("")
    # Relative paths are the linker's, which runs in the build folder.
    return {os.path.realpath(os.path.join(build, path)): members for path, members in parts.items()}


def dpkg_owner(path):
    result = subprocess.run(["dpkg", "-S", path], capture_output=True, text=True)
    if result.returncode != 0:
        return None
    return result.stdout.split(":", 1)[0].strip()


def dpkg_owner_of_name(name):
    """The package that ships a file named `name` (e.g. libQt6Gui.so.6)."""
    result = subprocess.run(["dpkg", "-S", "*/" + name], capture_output=True, text=True)
    for line in result.stdout.splitlines():
        package, _, path = line.partition(": ")
        if os.path.basename(path) == name:
            return package.split(":")[0]
    return None


def source_package(package):
    result = subprocess.run(["dpkg-query", "-W", "-f=${source:Package}", package], capture_output=True, text=True)
    return result.stdout.strip() or package


def copyright_file(package):
    path = os.path.realpath(f"/usr/share/doc/{package}/copyright")
    return path if os.path.isfile(path) else None


def qt_package(path, prefix, default):
    name = os.path.basename(path)
    stem = re.sub(r"\.a$", "", name)
    for candidate in (f"{stem}.so.6", f"{stem}.so"):
        owner = dpkg_owner_of_name(candidate)
        if owner:
            return owner
    return default


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("out")
    parser.add_argument("--license", required=True)
    parser.add_argument("--map", action="append", required=True)
    parser.add_argument("--qt-prefix")
    parser.add_argument("--qt-package", default="libqt6core6")
    parser.add_argument("--notice", action="append", default=[])
    parser.add_argument("--build-dir", default=os.getcwd(), help="where the linker ran")
    args = parser.parse_args(argv[1:])

    notices = dict(item.split("=", 1) for item in args.notice)
    build = os.path.realpath(args.build_dir)
    qt = os.path.realpath(args.qt_prefix) if args.qt_prefix else None

    if os.path.isdir(args.out):
        shutil.rmtree(args.out)
    os.makedirs(args.out)
    shutil.copyfile(args.license, os.path.join(args.out, "Talvern-LICENSE.txt"))

    covered = {}  # licence file written -> its source
    report = []
    faults = []
    for map_path in args.map:
        program = os.path.basename(map_path)[: -len(".map")]
        report.append(f"{program}\n")
        for path, members in sorted(linked_files(map_path, build).items()):
            name = os.path.basename(path)
            if path.startswith(build + os.sep) or path == build:
                stem = re.sub(r"^lib|\.a$", "", name)
                written = ["Talvern-LICENSE.txt"]
                if stem in notices:
                    target = f"{stem}-NOTICE.txt"
                    shutil.copyfile(notices[stem], os.path.join(args.out, target))
                    written.append(target)
                report.append(f"  {name}: built from Talvern's source; {', '.join(written)}\n")
                continue
            if qt and (path.startswith(qt + os.sep)):
                package = qt_package(path, qt, args.qt_package)
            else:
                package = dpkg_owner(path)
            source = copyright_file(package) if package else None
            if not source:
                faults.append(f"{program}: {path} comes from no package with a copyright file")
                continue
            target = f"{source_package(package)}.txt"
            if target not in covered:
                shutil.copyfile(source, os.path.join(args.out, target))
                covered[target] = source
            count = len([m for m in members if m])
            what = f" ({count} of its parts)" if count else ""
            origin = "Qt for Windows, built from Debian's source" if qt and path.startswith(qt) else f"Debian's {package}"
            report.append(f"  {name}{what}: {origin}; {target}\n")
        report.append("\n")

    # The licences the copyright files name by their Debian location.
    named = set()
    for target in covered:
        with open(os.path.join(args.out, target), encoding="utf-8", errors="replace") as text:
            named.update(re.findall(re.escape(COMMON) + r"([A-Za-z0-9.+-]*[A-Za-z0-9+])", text.read()))
    if named:
        os.makedirs(os.path.join(args.out, "common-licenses"))
    for licence in sorted(named):
        if os.path.isfile(COMMON + licence):
            shutil.copyfile(COMMON + licence, os.path.join(args.out, "common-licenses", f"{licence}.txt"))
        else:
            faults.append(f"{COMMON}{licence} is named but not on this machine")

    with open(os.path.join(args.out, "README.txt"), "w", encoding="utf-8", newline="\r\n") as readme:
        readme.write(
            "The licences of what Talvern's programs are made of\n\n"
            "Talvern-LICENSE.txt is Talvern's own licence. Each other .txt file is the\n"
            "copyright file of the Debian source package a part was built from, with\n"
            "every licence text or notice it holds; a licence it names as a file in\n"
            "/usr/share/common-licenses (on Debian) is in common-licenses here.\n"
            "Generated from the linker's record of the build: what each program\n"
            "contains, and where it comes from:\n\n"
        )
        readme.writelines(report)
        if named:
            readme.write("Named licences: " + ", ".join(sorted(named)) + "\n")

    for fault in faults:
        print(f"windows_licences: {fault}", file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
