#!/usr/bin/env python3
"""Installs the build as a user and as a packager do, and checks that the desktop's menu entry
starts the program installed: with a prefix of one's own (cmake --install --prefix), and staged
in a folder for a package (DESTDIR), which must be no part of what the entry names.

Usage: install_test.py CMAKE BUILD_FOLDER
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

CMAKE = BUILD = None
ENTRY = "share/applications/invalid.oneatwob.game.desktop"


def fields(entry):
    with open(entry, encoding="utf-8") as lines:
        return dict(line.rstrip("\n").split("=", 1) for line in lines if "=" in line)


def unescaped(value):
    """A value as a desktop reads it from the entry: a backslash escapes the next."""
    return re.sub(r"\\(.)", r"\1", value)


def program_of(exec_value):
    """The program Exec names, as a desktop reads it: its first argument, quoted or not."""
    value = unescaped(exec_value).replace("%%", "%")
    if value.startswith('"'):
        return re.sub(r'\\([\"`$\\])', r"\1", value[1:value.rindex('"')])
    return value.split(" ")[0]


class MenuEntry(unittest.TestCase):
    def install(self, prefix, staging=None):
        environment = dict(os.environ)
        if staging:
            environment["DESTDIR"] = staging
        subprocess.run([CMAKE, "--install", BUILD, "--prefix", prefix], env=environment,
                       check=True, stdout=subprocess.DEVNULL)

    def assert_entry_starts(self, entry, program, installed):
        found = fields(entry)
        self.assertEqual(program_of(found["Exec"]), program)
        self.assertEqual(unescaped(found["TryExec"]), program)
        self.assertTrue(os.access(installed, os.X_OK), f"{installed} is not installed")
        if shutil.which("desktop-file-validate"):
            subprocess.run(["desktop-file-validate", entry], check=True)

    def test_an_install_to_a_prefix_of_ones_own(self):
        # Among them folders with a blank, and with characters that Exec reserves.
        for name in (".local", "my games", "$HOME's \"games\" 100%"):
            with self.subTest(prefix=name), tempfile.TemporaryDirectory() as home:
                prefix = os.path.join(home, name)
                self.install(prefix)
                program = os.path.join(prefix, "bin", "1a2b-utf8")
                self.assert_entry_starts(os.path.join(prefix, ENTRY), program, program)

    def test_an_install_staged_for_a_package(self):
        with tempfile.TemporaryDirectory() as staging:
            self.install("/opt/1a2b", staging)
            program = "/opt/1a2b/bin/1a2b-utf8"
            self.assert_entry_starts(os.path.join(staging, "opt/1a2b", ENTRY), program,
                                     staging + program)


if __name__ == "__main__":
    CMAKE, BUILD = sys.argv[1:3]
    unittest.main(argv=sys.argv[:1] + sys.argv[3:], verbosity=2)
