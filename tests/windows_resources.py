#!/usr/bin/env python3
"""Checks what Windows shows of the built programs: their icon and their version information.

Usage: windows_resources.py WRESTOOL ICOTOOL VERSION PROGRAM.exe ...

Each program must carry the project's icon, at 16, 32, 48 and 256 pixels, and version
information naming the project, its version, the program's own file name and the licence's
copyright.
"""

import os
import re
import subprocess
import sys
import tempfile
import unittest

WRESTOOL = ICOTOOL = VERSION = None
PROGRAMS = []


def version_strings(program):
    """The StringFileInfo of the program's version resource, as a dict."""
    blob = subprocess.run(
        [WRESTOOL, "--extract", "--raw", "--type=version", program],
        capture_output=True,
        check=True,
    ).stdout
    # Every field of VS_VERSIONINFO is aligned to two bytes at least, so the whole of it reads
    # as UTF-16; each key is followed, after its padding, by its value.
    text = blob.decode("utf-16-le", errors="replace")
    keys = ("CompanyName", "FileDescription", "FileVersion", "InternalName", "LegalCopyright",
            "OriginalFilename", "ProductName", "ProductVersion")
    found = {}
    for key in keys:
        match = re.search(key + "\x00+([^\x00]+)", text)
        if match:
            found[key] = match[1]
    return found


def icon_sizes(program):
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run(
            [WRESTOOL, "--extract", "--type=group_icon", "--output=" + folder, program],
            check=True,
        )
        icons = [os.path.join(folder, name) for name in os.listdir(folder)]
        listing = subprocess.run([ICOTOOL, "--list"] + icons, capture_output=True, text=True,
                                 check=True).stdout
    return sorted(int(width) for width in re.findall(r"--width=(\d+)", listing))


class Resources(unittest.TestCase):
    def test_each_program_has_the_icon_in_every_size(self):
        for program in PROGRAMS:
            with self.subTest(program=os.path.basename(program)):
                self.assertEqual(icon_sizes(program), [16, 32, 48, 256])

    def test_each_program_names_itself_the_project_its_version_and_copyright(self):
        for program in PROGRAMS:
            name = os.path.basename(program)
            with self.subTest(program=name):
                strings = version_strings(program)
                self.assertEqual(strings.get("ProductName"), "1a2b")
                self.assertEqual(strings.get("ProductVersion"), VERSION)
                self.assertEqual(strings.get("FileVersion"), VERSION)
                self.assertEqual(strings.get("OriginalFilename"), name)
                self.assertEqual(strings.get("InternalName"), name.removesuffix(".exe"))
                self.assertEqual(strings.get("LegalCopyright"),
                                 "Copyright (c) 2026 The 1a2b developers")
                self.assertTrue(strings.get("FileDescription", "").startswith("1a2b: "))


def main():
    global WRESTOOL, ICOTOOL, VERSION
    WRESTOOL, ICOTOOL, VERSION, *PROGRAMS[:] = sys.argv[1:]
    unittest.main(argv=sys.argv[:1], verbosity=2)


if __name__ == "__main__":
    main()
