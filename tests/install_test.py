#!/usr/bin/env python3
"""Installs the build as a user and as a packager do, and checks that the desktop's menu entry
starts the program installed: with a prefix of one's own (cmake --install --prefix), and staged
in a folder for a package (DESTDIR), which must be no part of what the entry names.

Each entry is loaded by GLib, as GNOME's and Xfce's menus load it (Gio.DesktopAppInfo), and
started by it (gio launch) in a stand-in for the desktop's terminal, which runs what GLib gives
it with its input from a pipe: the process it starts must be the installed program, and the
game's prompt must come. Needs Debian's python3-gi and libglib2.0-bin.

Usage: install_test.py CMAKE BUILD_FOLDER [--no-launch]
(--no-launch: the programs are another processor's; the entries are loaded, not started.)
"""

import errno
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import end_to_end  # noqa: E402  (the game's words)

CMAKE = BUILD = None
LAUNCHES = True  # but for programs built for another processor, which this machine cannot run
ENTRY = "share/applications/invalid.oneatwob.game.desktop"
PATIENCE = 20.0
GIO = shutil.which("gio")  # libglib2.0-bin
# What the UTF-8 edition writes when its input ends at the first guess.
UNWON = end_to_end.PROMPT.decode("big5").encode() + b"\n"

# The entries a menu shows: every file GLib lists by the ID (from the first folder it reads that
# has one, an install under /usr/share too).
LISTED = """
import sys, gi
gi.require_version("Gio", "2.0")
from gi.repository import Gio
for info in Gio.AppInfo.get_all():
    if info.get_id() == sys.argv[1]:
        print(info.get_filename())
"""

# The desktop's terminal as GLib opens it (xterm -e COMMAND...): the command runs with its input
# from the pipe keys and its output to the file screen; its process and its status are noted.
TERMINAL = """#!/bin/sh
shift
"$@" <{folder}/keys >{folder}/screen 2>&1 &
echo $! >{folder}/pid
wait $!
echo $? >{folder}/status
"""


def fields(entry):
    with open(entry, encoding="utf-8") as lines:
        return dict(line.rstrip("\n").split("=", 1) for line in lines if "=" in line)


def unescaped(value):
    """A value as a desktop reads it from the entry: a backslash escapes the next."""
    return re.sub(r"\\(.)", r"\1", value)


def wait_for(what, found):
    """What found() gives once it gives anything but None."""
    deadline = time.monotonic() + PATIENCE
    while (result := found()) is None:
        if time.monotonic() > deadline:
            raise AssertionError(f"waited in vain for {what}")
        time.sleep(0.05)
    return result


def launched(entry, program):
    """Starts the entry as a desktop does, in the stand-in terminal, the one program on the PATH:
    the program the terminal's command ran as (a shell may start it, and is then replaced by it),
    and what it wrote and its status once its input has ended."""
    with tempfile.TemporaryDirectory() as folder:
        def noted(name):
            """What the terminal has noted in the file, once it has: a line."""
            try:
                with open(os.path.join(folder, name), encoding="utf-8") as file:
                    line = file.read()
            except FileNotFoundError:
                return None
            return line.strip() if line.endswith("\n") else None

        def open_keys():
            try:
                return os.open(keys, os.O_WRONLY | os.O_NONBLOCK)
            except OSError as error:  # ENXIO: nothing reads them yet
                if error.errno != errno.ENXIO:
                    raise
                return None

        def ran_as():
            """The program, once the command runs as it; until then the command waits for its
            input, so that one that ends has run something else."""
            try:
                return program if os.path.samefile(process, program) else None
            except FileNotFoundError:
                return "a command that ended at once"

        terminal = os.path.join(folder, "xterm")
        with open(terminal, "w", encoding="utf-8") as script:
            script.write(TERMINAL.format(folder=shlex.quote(folder)))
        os.chmod(terminal, 0o755)
        keys = os.path.join(folder, "keys")
        os.mkfifo(keys)
        assert GIO, "no gio: install libglib2.0-bin"
        subprocess.run([GIO, "launch", entry], check=True, timeout=PATIENCE,
                       env=dict(os.environ, PATH=folder), stdin=subprocess.DEVNULL)
        writer = wait_for("the terminal to run a command", open_keys)
        try:
            process = f"/proc/{wait_for('its process', lambda: noted('pid'))}/exe"
            program_run = wait_for("the command to become the program", ran_as)
        finally:
            os.close(writer)
        status = wait_for("the command to end", lambda: noted("status"))
        with open(os.path.join(folder, "screen"), "rb") as screen:
            return program_run, screen.read(), int(status)


class MenuEntry(unittest.TestCase):
    def install(self, prefix, staging=None):
        environment = dict(os.environ)
        if staging:
            environment["DESTDIR"] = staging
        # What it says (that a temporary prefix is in no menu) only if it fails.
        install = subprocess.run([CMAKE, "--install", BUILD, "--prefix", prefix],
                                 env=environment, capture_output=True, text=True)
        self.assertEqual(install.returncode, 0, install.stderr)

    def assert_entry_starts(self, entry, program):
        self.assertEqual(unescaped(fields(entry)["TryExec"]), program)
        if shutil.which("desktop-file-validate"):
            subprocess.run(["desktop-file-validate", entry], check=True)
        try:
            info = Gio.DesktopAppInfo.new_from_filename(entry)
        except TypeError:  # no entry: PyGObject's word for GLib's NULL
            info = None
        self.assertIsNotNone(info, f"GLib does not load {entry}")
        self.assertTrue(info.should_show(), f"a menu does not show {entry}")
        if LAUNCHES:
            self.assertEqual(launched(entry, program), (program, UNWON, 1))

    def test_an_install_to_a_prefix_of_ones_own(self):
        # Among them folders with a blank, with characters that Exec reserves, with a % (which
        # GLib reads only after it has looked for the program) and with Chinese and a character
        # beyond the BMP.
        for name in (".local", "my games", "$HOME's \"games\" 100%", "100%games", "遊戲🎲"):
            with self.subTest(prefix=name), tempfile.TemporaryDirectory() as home:
                prefix = os.path.join(home, name)
                self.install(prefix)
                self.assert_entry_starts(os.path.join(prefix, ENTRY),
                                         os.path.join(prefix, "bin", "1a2b-utf8"))

    def test_an_install_staged_for_a_package(self):
        # Staged, then put in place as the package manager unpacks it: the staging folder is
        # gone by then.
        with tempfile.TemporaryDirectory() as root:
            prefix = os.path.join(root, "opt/1a2b")
            staging = os.path.join(root, "staging")
            self.install(prefix, staging)
            os.makedirs(os.path.dirname(prefix))
            os.rename(staging + prefix, prefix)
            shutil.rmtree(staging)
            self.assert_entry_starts(os.path.join(prefix, ENTRY),
                                     os.path.join(prefix, "bin", "1a2b-utf8"))

    def test_an_install_the_menu_does_not_read(self):
        # A menu shows the entries GLib lists, from the folders the session's environment names
        # (as the install's has it here). An install to a prefix whose entry it leaves out says
        # so, and one whose entry it lists says nothing of it. Each under its own root, as
        # {root}, with its home in {root}/home.
        opt = "{root}/opt/1a2b; 100% games"
        for prefix, environment in (
            ("{root}/home/.local", {}),
            ("{root}/home/.local", {"XDG_DATA_DIRS": "/usr/share/"}),
            (opt, {}),
            (opt, {"XDG_DATA_DIRS": f"/usr/local/share/:{opt}/share/:/usr/share"}),
            (opt, {"XDG_DATA_HOME": f"{opt}/share"}),
            ("{root}/usr", {"XDG_DATA_DIRS": "{root}/usr/share"}),
            ("{root}/usr", {"XDG_DATA_DIRS": "{root}/usr/share/games:/usr/share"}),
        ):
            with self.subTest(prefix=prefix, **environment), tempfile.TemporaryDirectory() as root:
                prefix = prefix.format(root=root)
                session = {name: value for name, value in os.environ.items()
                           if name not in ("XDG_DATA_HOME", "XDG_DATA_DIRS")}
                session["HOME"] = os.path.join(root, "home")
                for name, value in environment.items():
                    session[name] = value.format(root=root)
                install = subprocess.run([CMAKE, "--install", BUILD, "--prefix", prefix],
                                         env=session, check=True, capture_output=True,
                                         text=True)
                listed = subprocess.run([sys.executable, "-c", LISTED, os.path.basename(ENTRY)],
                                        env=session, check=True, capture_output=True,
                                        text=True).stdout.splitlines()
                shown = os.path.join(prefix, ENTRY) in listed
                said = "where desktops do not look" in install.stderr
                self.assertNotEqual(shown, said, install.stderr)

    def test_no_entry_for_a_program_it_cannot_name(self):
        # An entry's values hold no control character, and are UTF-8: for a program whose path
        # holds one or is not (Latin-1's é, a lone continuation byte, a UTF-16 surrogate), the
        # install says it writes no entry, and installs the programs all the same. (GLib would
        # load such an entry and show it, without the Exec it could not read.)
        for name in ("a\tb", "line\nend", "caf\udce9", "x\udc80", "\udced\udca0\udc80"):
            with self.subTest(prefix=name), tempfile.TemporaryDirectory() as home:
                prefix = os.path.join(home, name)
                install = subprocess.run([CMAKE, "--install", BUILD, "--prefix", prefix],
                                         check=True, capture_output=True, text=True,
                                         errors="surrogateescape")
                self.assertIn("No menu entry is installed", install.stderr)
                self.assertTrue(os.access(os.path.join(prefix, "bin", "1a2b-utf8"), os.X_OK))
                self.assertFalse(os.path.exists(os.path.join(prefix, ENTRY)))


if __name__ == "__main__":
    CMAKE, BUILD = sys.argv[1:3]
    options = sys.argv[3:]
    if "--no-launch" in options:
        LAUNCHES = False
        options.remove("--no-launch")
    unittest.main(argv=sys.argv[:1] + options, verbosity=2)
