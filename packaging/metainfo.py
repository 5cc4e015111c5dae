#!/usr/bin/env python3
"""Writes the AppStream metadata: the template with CHANGELOG.md's releases written in.

Usage: metainfo.py TEMPLATE CHANGELOG.md OUTPUT

The template is configured already but for the line "<!-- written in from CHANGELOG.md -->",
in its <releases>, which becomes one <release> for each release of the changelog, newest first,
its changes as a list.
"""

import sys
from xml.sax.saxutils import escape

from debian_changelog import releases


def release(version, time, changes):
    items = "".join(f"          <li>{escape(' '.join(change))}</li>\n" for change in changes)
    return (
        f'    <release version="{version}" date="{time:%Y-%m-%d}">\n'
        "      <description>\n"
        "        <ul>\n"
        f"{items}"
        "        </ul>\n"
        "      </description>\n"
        "    </release>"
    )


def main():
    template, changelog, output = sys.argv[1:]
    with open(changelog, encoding="utf-8") as source:
        found = releases(source.read().splitlines())
    if not found:
        sys.exit(f"{changelog}: no release headings")
    with open(template, encoding="utf-8") as source:
        text = source.read()
    marker = "    <!-- written in from CHANGELOG.md -->"
    if marker not in text:
        sys.exit(f"{template}: no line {marker.strip()}")
    text = text.replace(marker, "\n".join(release(*found_release) for found_release in found))
    with open(output, "w", encoding="utf-8", newline="\n") as metainfo:
        metainfo.write(text)


if __name__ == "__main__":
    main()
