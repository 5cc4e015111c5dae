#!/usr/bin/env python3
"""The page players' oracle, players.py --lines: the program through a pipe a line at a time,
its clock pinned. Stopped as the page players stop it (SIGTERM, once a game is checked), it
leaves none of libfaketime's files in /dev/shm: a later process given the same number would
fail to start.

Usage: players_lines.py PROGRAM (the UTF-8 edition; with Debian's Python, as players.py)
"""

import json
import os
import signal
import subprocess
import sys
import time
import unittest

PLAYERS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "players.py")
PROGRAM = sys.argv.pop(1) if len(sys.argv) > 1 else None


def clock_files(pid):
    return [name for name in os.listdir("/dev/shm") if name.endswith(f"_{pid}")]


class Lines(unittest.TestCase):
    def start(self):
        oracle = subprocess.Popen(
            [sys.executable, PLAYERS, "--utf8", PROGRAM, "--lines", "2027-01-01 00:00:00"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.addCleanup(oracle.wait)
        self.addCleanup(oracle.kill)
        return oracle

    def ask(self, oracle, line):
        oracle.stdin.write(json.dumps(line.hex()).encode() + b"\n")
        oracle.stdin.flush()
        return json.loads(oracle.stdout.readline())

    def test_stopped_in_a_game_or_after_it_leaves_no_clock(self):
        for lines in ([], [b"1234\n"], [b"1234\n", b"12\n"]):
            with self.subTest(lines=lines):
                oracle = self.start()
                first = json.loads(oracle.stdout.readline())
                self.assertIsNone(first["status"], "the game waits for a guess")
                for line in lines:
                    self.assertIsNone(self.ask(oracle, line)["status"])
                game = subprocess.run(["pgrep", "-P", str(oracle.pid)], capture_output=True,
                                      text=True, check=True).stdout.split()
                self.assertEqual(len(game), 1, "the program runs under the oracle")
                self.assertTrue(clock_files(game[0]), "the program has its clock's files")
                oracle.send_signal(signal.SIGTERM)
                oracle.wait(10)
                deadline = time.monotonic() + 5
                while os.path.exists(f"/proc/{game[0]}") and time.monotonic() < deadline:
                    time.sleep(0.05)
                self.assertEqual(clock_files(game[0]), [], "libfaketime's files left")


if __name__ == "__main__":
    unittest.main()
