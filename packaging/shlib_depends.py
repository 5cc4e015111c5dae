#!/usr/bin/env python3
"""Prints the Debian dependencies of programs on the shared libraries they load, as
dpkg-shlibdeps computes them on the programs' own architecture. For a cross build, whose
target's libraries are installed here only in Debian's -cross packages, dpkg-shlibdeps cannot.

Usage: shlib_depends.py OBJDUMP LIBRARY_FOLDER PROGRAM...

OBJDUMP reads the programs (the target's objdump); LIBRARY_FOLDER holds the target's libraries
(/usr/TRIPLET/lib for a cross build, /lib/MULTIARCH natively). Each library a program needs is
found there, and the package that installed it says in its shlibs file which package the
target's own systems have it in (libgcc_s.so.1: libgcc-s1). The least version is, where that
package has a symbols file, the newest that the symbols the programs use need there; else the
newest of the library's symbol versions they use (GLIBC_2.34 needs 2.34), as libc6's own
symbols file has it for nearly every symbol.
"""

import os
import re
import subprocess
import sys


def output(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def version_key(version):
    return [int(part) for part in re.split(r"[.:]", version)]


def read_program(objdump, program):
    """Of each library the program needs, the symbol versions it uses; and the symbols it uses,
    as name@version."""
    versions = {}
    library = None
    for line in output(objdump, "-p", program).splitlines():
        if match := re.fullmatch(r"\s+NEEDED\s+(\S+)", line):
            versions.setdefault(match[1], set())
        elif match := re.fullmatch(r"\s+required from (\S+):", line):
            library = match[1]
        elif library and (match := re.fullmatch(r"\s+0x\w+ 0x\w+ \d+ (\S+)", line)):
            versions[library].add(match[1])
        else:
            library = None
    undefined = re.findall(r"\*UND\*\s+\S+\s+\(?([\w.]+)\)?\s+(\S+)$",
                           output(objdump, "-T", program), re.M)
    return versions, {f"{name}@{version}" for version, name in undefined}


def package_of(path):
    """The installed package that holds the library at path (or the file its link leads to)."""
    for candidate in (path, os.path.realpath(path)):
        found = subprocess.run(["dpkg-query", "-S", candidate], capture_output=True, text=True)
        if found.returncode == 0:
            return found.stdout.split(": ")[0]
    sys.exit(f"no installed package holds {path}")


def control_file(package, name):
    path = output("dpkg-query", "--control-path", package, name).strip()
    return path if path and os.path.exists(path) else None


def dependency(library, package, versions, used):
    """The dependency, (name, least version or None), that loading library from package makes."""
    name = None
    soname = re.fullmatch(r"(.+)\.so\.(\d+)", library)
    shlibs = control_file(package, "shlibs")
    if soname and shlibs:
        with open(shlibs, encoding="utf-8") as entries:
            for fields in map(str.split, entries):
                if fields[:2] == [soname[1], soname[2]]:
                    name = fields[2].split(":")[0]
                    break
    if name is None:
        sys.exit(f"{package} names no package for {library} in its shlibs file")
    least = []
    symbols = control_file(package, "symbols")
    if symbols:
        with open(symbols, encoding="utf-8") as entries:
            ours = False
            for entry in entries:
                if not entry.startswith((" ", "|", "*")):
                    ours = entry.split()[0] == library
                elif ours and entry.startswith(" ") and entry.split()[0] in used:
                    least.append(entry.split()[1])
    else:
        least = [re.sub(r"^[A-Z]+_", "", version) for version in versions]
    least = [version for version in least if re.fullmatch(r"\d[\d.:]*", version)]
    return name, max(least, key=version_key, default=None)


def main():
    objdump, folder, *programs = sys.argv[1:]
    depends = {}
    for program in programs:
        versions, used = read_program(objdump, program)
        for library, library_versions in versions.items():
            package = package_of(os.path.join(folder, library))
            name, least = dependency(library, package, library_versions, used)
            found = [version for version in (depends.get(name), least) if version]
            depends[name] = max(found, key=version_key, default=None)
    print(", ".join(f"{name} (>= {least})" if least else name
                    for name, least in sorted(depends.items())))


if __name__ == "__main__":
    main()
