#!/usr/bin/env python3
"""How the Wine players read Wine's console: the screen as its bytes draw it, and the lines the
console handed the program as their echoes show them, on what Wine's console has drawn.

Usage: wine_screen.py (with Debian's Python, which has Hypothesis for players.py)
"""

import unittest

import end_to_end
import players

PROMPT, WIN, PAUSE = end_to_end.UTF8_TEXTS
RESULTS = [b"0A2B", b"1A0B", b"4A0B"]


def drawn(*parts):
    """What a row of parts draws, as Wine's console writes it to its terminal."""
    return b"".join(part.encode() if isinstance(part, str) else part for part in parts)


class Screen(unittest.TestCase):
    def setUp(self):
        end_to_end.UTF8_EDITION = True
        self.listener = end_to_end.WineConsoleListener(-1, 437)

    def test_the_screen_is_its_rows_as_drawn(self):
        hide, show = b"\x1b[?25l", b"\x1b[?25h"
        cases = {
            "the edit line drawn again, back by cells": (
                drawn(PROMPT, hide, "40", show, hide, "\x1b[2D", "40251", "\r\r\n", show),
                PROMPT + b"40251\n"),
            "back by one, and an erase": (drawn("1234", "\b", "5", "\x1b[K", "\r\n"), b"1235\n"),
            "an erase to the end of the row": (drawn("12345", "\x1b[3D", "\x1b[K", "\r\n"),
                                               b"12\n"),
            "a blank drawn as a move": (drawn("12", "\x1b[1C", "3\r\r\n"), b"12 3\n"),
            "the title, and a row moved back to": (
                drawn("\x1b]0;cmd\x07", "ab\r\n", "cd", "\x1b[1A", "\r", "AB", "\r\n\r\n"),
                b"AB\ncd\n"),
            "a row that wraps at 80 cells, wide ones too": (
                drawn("請" * 80, "\r\r\n", "1 1\r\r\n"), "請".encode() * 80 + b"1 1\n"),
            "a sequence not yet whole": (drawn("12\x1b[1"), b"12"),
        }
        for name, (raw, screen) in cases.items():
            with self.subTest(name):
                self.assertEqual(self.listener.hear(raw), screen)

    def test_big5_is_heard_as_the_program_wrote_it(self):
        end_to_end.UTF8_EDITION = False
        at_950 = end_to_end.WineConsoleListener(-1, 950)
        self.assertEqual(at_950.hear(drawn(PROMPT.decode(), "12\r\n")), end_to_end.PROMPT + b"12\n")


class HandedLines(unittest.TestCase):
    """The first game a player of CI's played when Wine's console, under load, handed the start
    of a pasted line twice: its screen, and what the game says for the lines typed and for the
    lines handed."""

    def setUp(self):
        players.WIN, players.PAUSE = WIN, PAUSE
        self.typed = [b"40251x", b"5972"]
        self.screen = (PROMPT + b"4025140251x\n0A2B\n" + PROMPT + b"1A0B\n" + PROMPT + PROMPT
                       + b"5972\n4A0B\n" + WIN + b"\n" + PAUSE.rstrip() + b"\n")
        # 4025 1402 51x; 5972
        self.said = (PROMPT + b"0A2B\n" + PROMPT + b"1A0B\n" + PROMPT + PROMPT + b"4A0B\n" + WIN
                     + b"\n" + PAUSE.rstrip() + b"\n")
        # What the program had written when it read each line.
        self.reads = [len(PROMPT), self.said.index(b"4A0B")]

    def test_a_start_handed_twice_is_the_line_handed(self):
        handed = players.handed_lines(self.typed, self.screen)
        self.assertEqual(handed, [b"4025140251x", b"5972"])
        self.assertTrue(players.interleavings(self.said, handed, self.screen, self.reads))

    def test_what_the_program_writes_is_held_to_every_byte(self):
        handed = players.handed_lines(self.typed, self.screen)
        cases = {
            "a prompt written twice": self.screen.replace(PROMPT, PROMPT + PROMPT, 1),
            "an answer written twice": self.screen.replace(b"1A0B\n", b"1A0B\n1A0B\n"),
            "an answer left out": self.screen.replace(b"1A0B\n" + PROMPT, b""),
            # The program read on before it had said all it had for the line before.
            "a line echoed before the words for the last": self.screen.replace(
                b"x\n0A2B\n", b"x\n5972\n0A2B\n").replace(PROMPT + b"5972\n", PROMPT),
            "the words for a line before it was read": self.screen.replace(
                b"4025140251x\n0A2B\n", b"0A2B\n4025140251x\n"),
        }
        for name, screen in cases.items():
            with self.subTest(name):
                self.assertFalse(players.interleavings(self.said, handed, screen, self.reads))

    def test_an_echo_not_of_its_line_is_held_to_the_line_typed(self):
        cases = {
            "the end of a line again": ([b"251x", b"5972"], [b"251x", b"5972"]),
            "more than the line": ([b"40251x", b"597"], [b"4025140251x", b"597"]),
            "a line not echoed": ([b"40251x", b"5972", b"1"], [b"40251x", b"5972", b"1"]),
        }
        for name, (typed, handed) in cases.items():
            with self.subTest(name):
                self.assertEqual(players.handed_lines(typed, self.screen), handed)

    def test_the_lines_handed_by_their_starts(self):
        cases = [
            (b"40251x", b"40251x", b"40251x"),
            (b"00x", b"0000x", b"0000x"),
            (b"12 ", b"12", b"12 "),
            (b"12x", b"1121212x", b"1121212x"),
            (b"12x", b"1x12x", None),
            (b"12x", b"2112x", None),
        ]
        for typed, echoed, handed in cases:
            with self.subTest(typed=typed, echoed=echoed):
                self.assertEqual(players.as_handed(typed, echoed), handed)


if __name__ == "__main__":
    unittest.main()
