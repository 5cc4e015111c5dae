#!/usr/bin/env python3
"""Writes CHANGELOG.md in Debian's changelog format, as the native package's changelog.

Usage: debian_changelog.py CHANGELOG.md PACKAGE MAINTAINER OUTPUT

Each release is a heading "## VERSION (YYYY-MM-DD HH:MM UTC)" followed by its changes, each a
line "- ..." continued by lines indented two blanks.
"""

import datetime
import email.utils
import re
import sys

HEADING = re.compile(r"## (\S+) \((\d{4}-\d\d-\d\d \d\d:\d\d) UTC\)")


def releases(lines):
    """(version, time, changes) for each release, newest first; each change a list of lines."""
    found = []
    for line in lines:
        heading = HEADING.fullmatch(line)
        if heading:
            time = datetime.datetime.strptime(heading[2], "%Y-%m-%d %H:%M")
            found.append((heading[1], time.replace(tzinfo=datetime.timezone.utc), []))
        elif found and line.startswith("- "):
            found[-1][2].append([line[2:]])
        elif found and found[-1][2] and line.startswith("  "):
            found[-1][2][-1].append(line.strip())
    return found


def entry(package, maintainer, version, time, changes):
    items = "".join(
        "  * " + "\n    ".join(change) + "\n" for change in changes
    )
    stamp = email.utils.format_datetime(time)
    return f"{package} ({version}) unstable; urgency=medium\n\n{items}\n -- {maintainer}  {stamp}\n"


def main():
    source, package, maintainer, output = sys.argv[1:]
    with open(source, encoding="utf-8") as changelog:
        found = releases(changelog.read().splitlines())
    if not found:
        sys.exit(f"{source}: no release headings")
    entries = [entry(package, maintainer, *release) for release in found]
    with open(output, "w", encoding="utf-8", newline="\n") as debian:
        debian.write("\n".join(entries))


if __name__ == "__main__":
    main()
