#!/usr/bin/env python3
"""Writes the tables of cell-width.js from Python's Unicode database.

Usage: python3 make-cell-width.py [cell-width.js]

A character takes no cell when it is a mark that joins the one before it (nonspacing and
enclosing marks, format characters such as the zero-width joiner, the Hangul vowels and
finals that join a syllable), two when it is East Asian wide or full-width (the CJK
characters, full-width digits, emoji), and one otherwise. Unassigned code points between two
ranges of one width are given that width, so that the tables stay short.
"""

import re
import sys
import unicodedata

TABLE = re.compile(r"// The tables: [^\n]*\n.*?(// End of the tables\.)", re.S)


def width(code):
    """0, 1 or 2 cells, or None for a code point nothing is assigned to."""
    character = chr(code)
    category = unicodedata.category(character)
    if category in ("Cn", "Cs"):
        return None
    joins = category in ("Mn", "Me") or (category == "Cf" and code != 0xAD)
    if joins or 0x1160 <= code <= 0x11FF or 0xD7B0 <= code <= 0xD7FF or code == 0x200B:
        return 0
    return 2 if unicodedata.east_asian_width(character) in "WF" else 1


def ranges():
    """The ranges of width 0 and of width 2, each as [first, last, ...]."""
    found = {0: [], 2: []}
    last_assigned, last_width = None, None
    for code in range(0x300, 0x110000):
        cells = width(code)
        if cells is None:
            continue
        if cells != 1:
            table = found[cells]
            if last_width == cells and table and table[-1] == last_assigned:
                table[-1] = code
            else:
                table += [code, code]
        last_assigned, last_width = code, cells
    return found


def as_javascript(name, table):
    pairs = [f"0x{table[i]:x}, 0x{table[i + 1]:x}," for i in range(0, len(table), 2)]
    rows = [" ".join(pairs[i : i + 6]) for i in range(0, len(pairs), 6)]
    body = "\n".join(f"    {row}" for row in rows)
    return f"// prettier-ignore\nconst {name} = [\n{body}\n];\n"


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else "cell-width.js"
    found = ranges()
    tables = as_javascript("joining", found[0]) + as_javascript("wide", found[2])
    with open(path, encoding="utf-8") as source:
        text = source.read()
    heading = f"// The tables: Unicode {unicodedata.unidata_version}, written by make-cell-width.py.\n"
    text, replaced = TABLE.subn(lambda m: heading + tables + m[1], text)
    if replaced != 1:
        sys.exit(f"{path} has no tables to replace")
    with open(path, "w", encoding="utf-8") as source:
        source.write(text)


if __name__ == "__main__":
    main()
