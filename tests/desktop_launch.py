#!/usr/bin/env python3
"""Opens the game from its installed desktop entry as a desktop does, and plays it there.

Usage: desktop_launch.py DESKTOP_ENTRY SCREENSHOT.png

Under Xvfb, `gio launch` starts the entry, which has Terminal=true: GLib opens it in the
desktop's terminal, xterm here. A whole game is typed into that window (xdotool) and a picture
of it after the win is saved; the key after the win must close the window. The secret is
pinned by running the game at a fixed time (libfaketime, which the launch passes on to the
game); what it is, a first game of the same program through pipes finds out. Needs xvfb,
xauth, libglib2.0-bin, xterm, xdotool, imagemagick and faketime.
"""

import configparser
import os
import re
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import end_to_end  # noqa: E402  (its player, which deduces the secret)

PATIENCE = 20.0
PINNED = {
    "LD_PRELOAD": "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1",
    "FAKETIME": "2026-01-01 00:00:00",  # no @: the clock stands still
    "LANG": "C.UTF-8",
}


def secret_of(program):
    """The secret the program draws at the pinned time, found by playing it through pipes."""
    environment = dict(os.environ, **PINNED)
    player = end_to_end.Player()
    while True:
        guess = player.guess()
        game = subprocess.run([program], input=f"{guess}\n".encode(), capture_output=True,
                              env=environment, timeout=PATIENCE)
        result = end_to_end.RESULT.search(game.stdout)
        a, b = int(result[1]), int(result[2])
        if a == 4:
            return guess
        player.hear(guess, a, b)


def x(*command, **options):
    return subprocess.run(command, check=True, capture_output=True, text=True, timeout=PATIENCE,
                          **options).stdout.strip()


def windows(name):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", name],
                           capture_output=True, text=True)
    return found.stdout.split()


def wait_for(what, condition):
    deadline = time.monotonic() + PATIENCE
    while not condition():
        if time.monotonic() > deadline:
            sys.exit(f"waited in vain for {what}")
        time.sleep(0.2)


def main():
    entry, screenshot = sys.argv[1:]
    if "DISPLAY" not in os.environ:
        # A display of its own: the same script again, under Xvfb.
        os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 1024x768x24",
                               sys.executable, *sys.argv])

    desktop = configparser.ConfigParser(interpolation=None)
    desktop.read(entry, encoding="utf-8")
    # The program itself, which Exec may start through a shell: TryExec, a backslash escaping the
    # next character.
    program = re.sub(r"\\(.)", r"\1", desktop["Desktop Entry"]["TryExec"])
    secret = secret_of(program)

    # The desktop's settings for its terminal: a font that has the game's Chinese.
    x("xrdb", "-merge", input="XTerm*faceName: Droid Sans Fallback\nXTerm*faceSize: 14\n")
    before = set(windows("xterm"))
    with tempfile.TemporaryDirectory() as home:
        environment = dict(os.environ, HOME=home, **PINNED)
        # What it starts keeps whatever gio had open: give it nothing to hold.
        subprocess.run(["gio", "launch", entry], env=environment, check=True, timeout=PATIENCE,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        wait_for("the game's window", lambda: set(windows("xterm")) - before)
        window = sorted(set(windows("xterm")) - before)[0]
        x("xdotool", "windowfocus", "--sync", window)
        time.sleep(1)  # for the game's prompt
        wrong = "0123" if secret != "0123" else "3210"
        for guess in (wrong, secret):
            x("xdotool", "type", "--delay", "50", guess)
            x("xdotool", "key", "Return")
            time.sleep(0.5)
        time.sleep(1)
        if window not in windows("xterm"):
            sys.exit("the window closed before the key after the win")
        x("import", "-window", window, screenshot)
        x("xdotool", "type", "y")
        wait_for("the window to close at the key after the win",
                 lambda: window not in windows("xterm"))
    print(f"played {secret} in the window opened from {entry}; its picture: {screenshot}")


if __name__ == "__main__":
    main()
