#!/usr/bin/env python3
"""Plays the built 1a2b from outside, as a script and as a person at a terminal would.

Usage: end_to_end.py [--crlf] [--utf8] PROGRAM [LAUNCHER ...] -- [unittest arguments]

The secret is never known in advance: the player here deduces it from the replies, guessing
only codes that agree with every reply so far, and so always wins within a few guesses.
"""

import fcntl
import itertools
import os
import re
import resource
import select
import shlex
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time
import unittest

# What the game says, in the Big5 edition; main() switches to the UTF-8 edition's bytes.
PROMPT = bytes.fromhex("BDD0 B271 A440 ADD3 203420 A6EC BCC6 A4A3 ADAB C2D0 AABA BCC6 A672 A147")
WIN = bytes.fromhex("B271 B9EF A446 A149")
PAUSE = bytes.fromhex("BDD0 ABF6 A5F4 B74E C1E4 C47E C4F2 202E202E202E20")
UTF8_TEXTS = (
    bytes.fromhex("E8AB8B E78C9C E4B880 E5808B 203420 E4BD8D E695B8 E4B88D E9878D E8A686 E79A84")
    + bytes.fromhex("E695B8 E5AD97 EFBC9A"),
    bytes.fromhex("E78C9C E5B08D E4BA86 EFBC81"),
    bytes.fromhex("E8AB8B E68C89 E4BBBB E6848F E98DB5 E7B9BC E7BA8C 202E202E202E20"),
)
RESULT = re.compile(rb"([0-4])A([0-4])B")

COMMAND = []  # the launcher, if any, then the program
UNDER_WINE = False
UTF8_EDITION = False
NEWLINE = b"\n"  # what a line end reaches a pipe as
PATIENCE = 20.0  # seconds to wait for the program to say something; more under a launcher

CODES = ["".join(p) for p in itertools.permutations("0123456789", 4)]


def score(guess, answer):
    in_place = sum(g == a for g, a in zip(guess, answer))
    return in_place, len(set(guess) & set(answer)) - in_place


# How long the key wait gives the rest of a key after a lone ESC, the rest of a paste after its
# last part, and the rest of a key that its bytes so far leave unfinished, in seconds.
KEY_WAIT_MOMENTS = (0.1, 0.4, 0.8)


def send_in_parts(fd, parts):
    """Writes the parts, a number between two being the pause there in seconds. Returns whether
    each pause, as the machine kept it, fell between the same two of the key wait's moments as
    the one asked for: a busy machine may stretch a pause, never shorten it, and a pause
    stretched past a moment tries another case than the one meant. A pause is taken at its
    longest, from before the write ahead of it to after the write behind it."""
    kept, asked, last_began = True, None, None
    for part in parts:
        if isinstance(part, float):
            time.sleep(part)
            asked = part
            continue
        began = time.monotonic()
        os.write(fd, part)
        if asked is not None:
            took = time.monotonic() - last_began
            kept = kept and moments_before(took) == moments_before(asked)
        asked, last_began = None, began
    return kept


def moments_before(pause):
    return sum(moment <= pause for moment in KEY_WAIT_MOMENTS)


STRETCHED = "the machine stretched a pause of this case past the key wait's moment, three times"


class Player:
    def __init__(self):
        self.candidates = CODES

    def guess(self):
        return self.candidates[0]

    def hear(self, guess, a, b):
        self.candidates = [c for c in self.candidates if score(guess, c) == (a, b)]


class Listener:
    """Reads what the program writes to fd, failing instead of hanging when it falls silent."""

    def __init__(self, fd):
        self.fd = fd
        self.raw = b""
        self.heard = b""
        self.taken = 0

    def hear(self, raw):
        """What is heard of the raw bytes: here all of them."""
        return raw

    def until(self, pattern):
        """Everything not yet taken, up to and including the first match of pattern."""
        deadline = time.monotonic() + PATIENCE
        while True:
            match = pattern.search(self.heard, self.taken)
            if match:
                taken, self.taken = self.heard[self.taken : match.end()], match.end()
                return taken, match
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.fd], [], [], left)[0]:
                raise AssertionError(f"waited in vain for {pattern.pattern!r} after {self.rest()!r}")
            chunk = self._read()
            if not chunk:
                raise AssertionError(f"output ended before {pattern.pattern!r}: {self.rest()!r}")
            self._add(chunk)

    def rest(self, linger=0.0):
        """What is left, with whatever arrives within linger seconds."""
        while select.select([self.fd], [], [], linger)[0]:
            chunk = self._read()
            if not chunk:
                break
            self._add(chunk)
        rest, self.taken = self.heard[self.taken :], len(self.heard)
        return rest

    def _add(self, chunk):
        self.raw += chunk
        self.heard = self.hear(self.raw)

    def _read(self):
        try:
            return os.read(self.fd, 65536)
        except OSError:  # a terminal whose last writer has gone
            return b""


def literal(text):
    return re.compile(re.escape(text))


def play_to_the_win(listener, send, echo=b"", newline=None):
    """Answers each prompt with a deduced guess until 4A0B; returns the result lines heard."""
    newline = newline or NEWLINE
    player = Player()
    results = []
    listener.until(literal(PROMPT))
    while True:
        guess = player.guess()
        send(guess)
        said, match = listener.until(RESULT)
        if echo:
            # A blank or Enter typed ahead after the guess before may be echoed after the prompt
            # that came since: the terminal echoes it, not the game, and may do so late.
            assert said.lstrip(b" \r\n").startswith(guess.encode() + echo), said
        a, b = int(match[1]), int(match[2])
        results.append(match[0])
        if a == 4:
            return results
        player.hear(guess, a, b)
        listener.until(literal(newline + PROMPT))


class ThroughPipes(unittest.TestCase):
    def start(self):
        return subprocess.Popen(COMMAND, stdin=subprocess.PIPE, stdout=subprocess.PIPE, bufsize=0)

    def test_a_script_answering_each_prompt_wins_and_exits_0(self):
        # The script sends a guess only once it has read the prompt, so any prompt or
        # result line the program kept to itself would leave both sides waiting.
        with self.start() as game:
            listener = Listener(game.stdout.fileno())
            results = play_to_the_win(listener, lambda g: game.stdin.write(g.encode() + b"\n"))
            self.assertEqual(results[-1], b"4A0B")
            self.assertEqual(listener.rest(), NEWLINE + WIN + NEWLINE)
            self.assertEqual(game.wait(PATIENCE), 0)
        lines = b"".join(PROMPT + r + NEWLINE for r in results)
        self.assertEqual(listener.heard, lines + WIN + NEWLINE)

    def test_a_pipe_left_non_blocking_is_waited_for(self):
        # Some parents leave a pipe non-blocking (O_NONBLOCK): reading it fails at once while it is
        # empty, and writing it while it is full. Each guess goes only once its prompt has been
        # read, so the game meets an empty input at every one; before them, guesses with a
        # repeated digit bring prompts enough to fill the output, which is read a moment later.
        if UNDER_WINE:
            self.skipTest("needs a POSIX program's pipes")
        rejected = 5000
        cases = {"input": (True, False), "output": (False, True), "both": (True, True)}
        for name, (input_left, output_left) in cases.items():
            with self.subTest(left_non_blocking=name):
                game_input, to_game = os.pipe()
                from_game, game_output = os.pipe()
                os.set_blocking(game_input, not input_left)
                os.set_blocking(game_output, not output_left)
                game = subprocess.Popen(COMMAND, stdin=game_input, stdout=game_output)
                os.close(game_input)
                os.close(game_output)
                with open(to_game, "wb", buffering=0) as send, open(from_game, "rb") as heard:
                    send.write(b"1123\n" * rejected)
                    time.sleep(0.5)  # the output fills meanwhile
                    listener = Listener(heard.fileno())
                    results = play_to_the_win(listener, lambda g: send.write(g.encode() + b"\n"))
                    self.assertEqual(game.wait(PATIENCE), 0)
                    listener.rest()
                lines = b"".join(PROMPT + r + NEWLINE for r in results)
                self.assertEqual(listener.heard, PROMPT * rejected + lines + WIN + NEWLINE)

    def test_input_ending_before_the_win_ends_the_line_and_exits_1(self):
        # A repeated digit only brings the prompt back; a scored guess gets its line.
        cases = [
            (b"", PROMPT + NEWLINE),
            (b"12", PROMPT + NEWLINE),
            (b"1123\n", PROMPT + PROMPT + NEWLINE),
            (b"1123\n1234\n", PROMPT + PROMPT + b"#A#B" + NEWLINE + PROMPT + NEWLINE),
        ]
        for given, expected in cases:
            with self.subTest(input=given):
                game = subprocess.run(COMMAND, input=given, capture_output=True, timeout=PATIENCE)
                pattern = re.escape(expected).replace(b"\\#", b"#").replace(b"#", b"[0-4]")
                self.assertRegex(game.stdout, b"\\A" + pattern + b"\\Z")
                self.assertEqual(game.returncode, 1)
                self.assertEqual(game.stderr, b"")


class AtATerminal(unittest.TestCase):
    def setUp(self, prepare=lambda: None):
        """Starts the game at a terminal of its own, after prepare() in its process."""
        if os.name != "posix" or UNDER_WINE:
            self.skipTest("needs a POSIX terminal and a POSIX program")
        self.master, self.terminal = os.openpty()
        self.addCleanup(os.close, self.master)
        self.addCleanup(os.close, self.terminal)
        self.found = termios.tcgetattr(self.terminal)

        def in_the_game():
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)
            resource.setrlimit(resource.RLIMIT_CORE, (0, 0))  # QUIT and others dump no core
            prepare()

        self.game = subprocess.Popen(
            COMMAND,
            stdin=self.terminal,
            stdout=self.terminal,
            stderr=self.terminal,
            start_new_session=True,
            preexec_fn=in_the_game,
        )
        self.addCleanup(self.game.wait)
        self.addCleanup(self.game.kill)
        self.listener = Listener(self.master)

    def key_wait_begins(self, ahead=b""):
        """Wins the game, each guess typed with ahead after it, and waits until the terminal is
        in its key-wait mode."""
        results = play_to_the_win(self.listener, lambda guess: self.type(guess, ahead),
                                  echo=b"\r\n")
        self.assertEqual(results[-1], b"4A0B")
        self.listener.until(literal(b"\r\n" + WIN + b"\r\n" + PAUSE))
        self.wait_for_key_wait_mode()

    def wait_for_key_wait_mode(self):
        deadline = time.monotonic() + PATIENCE
        while termios.tcgetattr(self.terminal)[3] & termios.ECHO:
            self.assertIsNone(self.game.poll(), "the game ended without waiting for a key")
            self.assertLess(time.monotonic(), deadline, "the terminal still echoes")
            time.sleep(0.01)
        self.assertFalse(termios.tcgetattr(self.terminal)[3] & termios.ICANON)

    def type(self, guess, ahead=b""):
        os.write(self.master, guess.encode() + b"\r" + ahead)

    def assert_terminal_as_found(self):
        self.assertEqual(termios.tcgetattr(self.terminal), self.found)

    def unread_input(self):
        return struct.unpack("i", fcntl.ioctl(self.terminal, termios.FIONREAD, b"\0" * 4))[0]

    def test_any_key_ends_the_wait_unechoed_whole_and_exits_0(self):
        # Each key as the terminal sends it, in one write or in parts as a slow link splits it:
        # none of its bytes may be left for the shell to run as a command. A number between two
        # parts is the pause there, in seconds: inside a key, longer than the wait gives the rest
        # of a paste (0.4 s) and shorter than it gives the rest of a key that its bytes so far
        # leave unfinished (0.8 s); after a lone ESC, which may be the Escape key, and in a
        # paste, shorter than the wait for the rest of a paste. A case whose pause the machine
        # stretched past its moment is played again: it tried another case.
        inside_a_key = 0.6
        after_escape = 0.3
        paste = b"".join(b"echo line %d of a long paste\r" % line for line in range(40))
        keys = {
            "a letter": [b"x"],
            "Ctrl-C": [b"\x03"],
            "Ctrl-D": [b"\x04"],
            "Ctrl-Z": [b"\x1a"],
            "Escape": [b"\x1b"],
            "an accented letter": ["é".encode()],
            "up arrow": [b"\x1b[A"],
            "Home": [b"\x1bOH"],
            "Delete": [b"\x1b[3~"],
            "F1": [b"\x1bOP"],
            "F1 on the Linux console": [b"\x1b[[A"],
            "Ctrl-F5": [b"\x1b[15;5~"],
            "Alt-Left": [b"\x1b\x1b[D"],
            "Delete, split after ESC": [b"\x1b", after_escape, b"[3~"],
            "Delete, split after ESC [": [b"\x1b[", inside_a_key, b"3~"],
            "Ctrl-F5, split in its parameters": [b"\x1b[15", inside_a_key, b";5~"],
            "F1, split after ESC O": [b"\x1bO", inside_a_key, b"P"],
            "F1 on the Linux console, split after ESC [ [": [b"\x1b[[", inside_a_key, b"A"],
            "Alt-é, split after ESC": [b"\x1b", after_escape, "é".encode()],
            "é, split between its bytes": [b"\xc3", inside_a_key, b"\xa9"],
            "請, in three parts": [b"\xe8", inside_a_key, b"\xab", inside_a_key, b"\x8b"],
            "a pasted line": [b"1234\rrm -rf x\r"],
            "a paste split by a slow link": [b"echo hel", 0.02, b"lo; echo PWNED\r"],
            "a paste split by a slower link": [b"echo hel", 0.3, b"lo; echo PWNED\r"],
            "a paste longer than a read, in parts": [paste[:500], 0.1, paste[500:900], 0.3,
                                                      paste[900:]],
        }
        for number, (name, parts) in enumerate(keys.items()):
            with self.subTest(key=name):
                for attempt in range(3):
                    if number > 0 or attempt > 0:
                        self.setUp()
                    self.key_wait_begins()
                    if send_in_parts(self.master, parts):
                        break
                else:
                    self.skipTest(STRETCHED)
                self.assertEqual(self.game.wait(PATIENCE), 0)
                self.assertEqual(self.listener.rest(linger=0.2), b"\r\n")
                self.assert_terminal_as_found()
                self.assertEqual(self.unread_input(), 0, "bytes were left for the shell")

    def test_keys_typed_before_the_wait_do_not_end_it(self):
        # Typed in one go with each guess, so with the winning one too, the key is in the
        # terminal before the wait begins: a second Enter, or a blank still waiting for its line
        # to end. Either is only white space to the guesses before.
        for ahead in (b"\r", b" "):
            with self.subTest(typed_ahead=ahead):
                if ahead != b"\r":
                    self.setUp()
                self.key_wait_begins(ahead)
                with self.assertRaises(subprocess.TimeoutExpired):
                    self.game.wait(0.5)
                os.write(self.master, b"y")
                self.assertEqual(self.game.wait(PATIENCE), 0)
                self.assertEqual(self.listener.rest(linger=0.2), b"\r\n")
                self.assert_terminal_as_found()

    def test_a_signal_during_the_wait_ends_the_program_with_the_terminal_restored(self):
        # Every signal that ends a program by default and can be caught: it ends the game as it
        # would have, with its status, but only once the terminal is as it was found.
        ending = ("SIGHUP", "SIGINT", "SIGQUIT", "SIGTERM", "SIGUSR1", "SIGUSR2", "SIGALRM",
                  "SIGVTALRM", "SIGPROF", "SIGXCPU", "SIGXFSZ", "SIGPIPE")
        for number, name in enumerate(ending):
            sent = getattr(signal, name)
            with self.subTest(signal=name):
                if number > 0:
                    self.setUp()
                self.key_wait_begins()
                self.game.send_signal(sent)
                self.assertEqual(self.game.wait(PATIENCE), -sent)
                self.assert_terminal_as_found()

    def test_after_a_stop_and_continue_the_wait_says_so_again_and_takes_a_single_key(self):
        # Stopped, the game loses the terminal to the shell, which sets its own mode (here: the
        # mode the game found); continued, the game says again that it waits for a key, from the
        # start of the line, and sets its key-wait mode again.
        self.key_wait_begins()
        self.game.send_signal(signal.SIGSTOP)
        os.waitid(os.P_PID, self.game.pid, os.WSTOPPED | os.WNOWAIT)
        termios.tcsetattr(self.terminal, termios.TCSANOW, self.found)
        self.game.send_signal(signal.SIGCONT)
        # Meanwhile the shell has written its job messages: the wait says again what it waits for.
        self.listener.until(literal(b"\r" + PAUSE))
        self.wait_for_key_wait_mode()
        os.write(self.master, b"x")
        self.assertEqual(self.game.wait(PATIENCE), 0)
        self.assert_terminal_as_found()

    def test_a_terminal_left_non_blocking_is_waited_for(self):
        # A parent may leave the terminal non-blocking (O_NONBLOCK), for the game's input and
        # output alike, which share it. Each guess is typed once its prompt shows, so every read
        # meets a terminal with nothing to read: the game waits all the same, to the win and the
        # key after it, every byte as ever.
        self.setUp(lambda: os.set_blocking(0, False))
        guesses = []

        def type_guess(guess):
            guesses.append(guess.encode())
            self.type(guess)

        results = play_to_the_win(self.listener, type_guess, echo=b"\r\n")
        self.listener.until(literal(WIN + b"\r\n" + PAUSE))
        self.wait_for_key_wait_mode()
        os.write(self.master, b"y")
        self.assertEqual(self.game.wait(PATIENCE), 0)
        self.listener.rest(linger=0.2)
        said = b"".join(PROMPT + g + b"\r\n" + r + b"\r\n" for g, r in zip(guesses, results))
        self.assertEqual(self.listener.heard, said + WIN + b"\r\n" + PAUSE + b"\r\n")
        self.assert_terminal_as_found()

    def test_a_signal_ignored_or_blocked_at_start_leaves_the_wait_to_a_key(self):
        def ignore():
            signal.signal(signal.SIGINT, signal.SIG_IGN)

        def block():
            signal.pthread_sigmask(signal.SIG_BLOCK, [signal.SIGTERM])

        for prepare, sent in ((ignore, signal.SIGINT), (block, signal.SIGTERM)):
            with self.subTest(started_with=prepare.__name__, signal=sent.name):
                self.setUp(prepare)
                self.key_wait_begins()
                self.game.send_signal(sent)
                with self.assertRaises(subprocess.TimeoutExpired):
                    self.game.wait(0.5)
                os.write(self.master, b"x")
                self.assertEqual(self.game.wait(PATIENCE), 0)
                self.assert_terminal_as_found()


class InAShell(unittest.TestCase):
    """The closing wait in a job-control shell, stopped and brought back as a player does it."""

    def setUp(self):
        if os.name != "posix" or UNDER_WINE:
            self.skipTest("needs a POSIX terminal and shell")
        self.master, terminal = os.openpty()
        self.addCleanup(os.close, self.master)
        self.addCleanup(os.close, terminal)
        environment = {"PATH": os.environ["PATH"], "PS1": "$ ", "TERM": "dumb", "HOME": "/"}
        self.shell = subprocess.Popen(
            ["bash", "--norc", "--noprofile", "-i"], stdin=terminal, stdout=terminal,
            stderr=terminal, start_new_session=True, env=environment,
            preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
        self.addCleanup(self.shell.wait)
        self.addCleanup(self.shell.kill)
        self.listener = Listener(self.master)
        self.listener.until(literal(b"$ "))

    def type(self, text):
        os.write(self.master, text.encode() + b"\r")

    def game_pid(self):
        children = subprocess.run(["pgrep", "-P", str(self.shell.pid)], capture_output=True,
                                  text=True).stdout.split()
        self.assertEqual(len(children), 1, "the game is not the shell's one job")
        return int(children[0])

    def test_stopped_during_play_and_brought_back_the_prompt_shows_again(self):
        # Ctrl-Z while a guess is asked for, then fg, or bg and then fg: meanwhile the shell has
        # written its job messages. On the screen the prompt stands again on the line the player
        # types on, with the cursor after it and after the digits the game holds of the guess;
        # then the guesses typed play to the win.
        if any(os.path.basename(word) == "valgrind" for word in COMMAND[:-1]):
            self.skipTest("valgrind does not stop at Ctrl-Z (SIGTSTP) the program it runs")
        typed_before = {
            # keys (text, or a key as tmux names it), the bytes of them the game reads before
            # Ctrl-Z, the digits it then holds
            "nothing": ([], 0, b""),
            "digits not entered, which the terminal drops at Ctrl-Z": (["01"], 0, b""),
            "digits entered": (["01", "Enter"], 3, b"01"),
            "a stray character handed over, its line ended by the stop": (["x", "C-d"], 1, b""),
        }
        command = shlex.join(COMMAND).encode()
        for (name, (keys, read, held)), way in itertools.product(typed_before.items(),
                                                                (["fg"], ["bg", "fg"])):
            with self.subTest(typed=name, then=" then ".join(way)):
                screen = Screen(self)
                screen.type(command.decode())
                # The UTF-8 edition's prompt shows as itself; the Big5 one's as tmux draws it.
                screen.until("the prompt", lambda: screen.rows()[-2:-1] == [b"$ " + command]
                             and (not UTF8_EDITION or screen.rows()[-1] == PROMPT))
                prompt, (column, _) = screen.rows()[-1], screen.cursor()
                before = screen.read_by_job()
                for key in keys:
                    if key in ("Enter", "C-d"):
                        screen.press(key)
                    else:
                        screen.type(key, enter=False)
                screen.until("the game to read", lambda: screen.read_by_job() >= before + read)
                screen.press("C-z")
                screen.until("the stop", lambda: screen.row_at_cursor() == b"$ ")
                if way == ["bg", "fg"]:
                    screen.type("bg")
                    ran = [b"[1]+ " + command + b" &", b"$ "]
                    screen.until("the job in the background", lambda: screen.rows()[-2:] == ran)
                screen.type("fg")
                again = prompt + held
                screen.until("the prompt again", lambda: screen.row_at_cursor() == again)
                self.assertEqual(screen.cursor()[0], column + len(held))
                # After the shell's fg and the job it names, the prompt once.
                rows = screen.rows()
                self.assertEqual(rows[len(rows) - rows[::-1].index(b"$ fg"):], [command, again])

                player = Player()
                guess, rest = player.guess(), player.guess()[len(held):]
                while True:
                    heard = len(screen.results())
                    screen.type(rest)
                    screen.until("the result", lambda: len(screen.results()) > heard)
                    a, b = map(int, Screen.RESULT_ROW.fullmatch(screen.results()[-1]).groups())
                    if a == 4:
                        break
                    player.hear(guess, a, b)
                    screen.until("the next prompt", lambda: screen.row_at_cursor() == prompt)
                    guess = rest = player.guess()
                screen.until("the closing wait",
                             lambda: not termios.tcgetattr(screen.terminal)[3] & termios.ECHO)
                screen.type("y", enter=False)
                screen.until("the shell", lambda: screen.row_at_cursor() == b"$ ")
                screen.type("echo status $?")
                screen.until("the status", lambda: screen.rows()[-2:] == [b"status 0", b"$ "])

    def test_the_prompt_comes_again_only_where_the_shell_wrote_over_it(self):
        # Stopped (SIGSTOP) and continued from another shell where no shell took the terminal
        # meanwhile, the game alone in its terminal or run by a program that waits for it (whose
        # shell is told of no stop), the digits being typed are still on the screen and in the
        # terminal's line: typed on, the line shows the guess the game takes. Where the shell
        # did take the terminal, by Ctrl-Z under that program or by a stop of its own job, it
        # asks again after fg, showing the digits it holds.
        if any(os.path.basename(word) == "valgrind" for word in COMMAND[:-1]):
            self.skipTest("valgrind does not stop at Ctrl-Z (SIGTSTP) the program it runs")
        command = shlex.join(COMMAND)
        waited_for = shlex.join(["sh", "-c", command + "; true"])
        cases = {
            # how it is run, how it is stopped, the line typed before, the prompt again after
            "alone, stopped from outside": ("exec " + command, "outside", "12", False),
            "waited for, stopped from outside": (waited_for, "outside", "12", False),
            "waited for, Ctrl-Z": (waited_for, "C-z", "01\n", True),
            "a job, stopped from outside": (command, "outside", "01\n", True),
        }
        for name, (line, stop, typed, again) in cases.items():
            with self.subTest(name):
                screen = Screen(self)
                screen.type(line)
                screen.until("the prompt", lambda: screen.rows()[-2:-1] == [b"$ " + line.encode()]
                             and (not UTF8_EDITION or screen.rows()[-1] == PROMPT))
                prompt, (column, _) = screen.rows()[-1], screen.cursor()
                game = screen.game_pid()
                before = screen.read_by(game)
                digits = typed.rstrip("\n").encode()
                screen.type(digits.decode(), enter=typed.endswith("\n"))
                if typed.endswith("\n"):
                    screen.until("the game to read", lambda: screen.state(game) == "S"
                                 and screen.read_by(game) >= before + len(typed))
                else:
                    screen.until("the digits", lambda: screen.row_at_cursor() == prompt + digits)
                if stop == "outside":
                    os.kill(game, signal.SIGSTOP)
                else:
                    screen.press(stop)
                if line.startswith("exec "):
                    # tmux continues at once a program of its own that stops, as it does here.
                    time.sleep(0.3)
                else:
                    screen.until("the stop", lambda: screen.state(game) == "T")
                if again:
                    screen.until("the shell", lambda: screen.row_at_cursor() == b"$ ")
                    screen.type("fg")
                    held = prompt + digits
                    screen.until("the prompt again", lambda: screen.row_at_cursor() == held)
                    self.assertEqual(screen.rows()[-3:-1], [b"$ fg", line.encode()])
                    rest = "23"
                else:
                    os.kill(game, signal.SIGCONT)
                    # Back asleep, it has done all it does at a continue.
                    screen.until("the continue", lambda: screen.state(game) == "S")
                    rest = "34"
                screen.type(rest, enter=False)
                guess = digits + rest.encode()
                screen.until("the guess typed on", lambda: screen.row_at_cursor() == prompt + guess)
                self.assertEqual(screen.cursor()[0], column + len(guess))
                screen.press("Enter")
                # The game scored the guess the line shows, and asks for the next.
                screen.until("the result", lambda: len(screen.results()) == 1)
                rows = screen.rows()
                self.assertEqual(rows[-3:-1], [prompt + guess, screen.results()[0]])
                self.assertEqual(rows[-1], prompt)

    def test_stopped_and_brought_back_the_wait_says_again_what_it_waits_for(self):
        # fg continues a stopped job; after bg the job runs on in the background, and fg
        # brings it back with no signal at all.
        for way in (["fg"], ["bg", "fg"]):
            with self.subTest(way=" then ".join(way)):
                if way != ["fg"]:
                    self.setUp()
                self.type(shlex.join(COMMAND))
                play_to_the_win(self.listener, lambda guess: self.type(guess), echo=b"\r\n")
                self.listener.until(literal(b"\r\n" + WIN + b"\r\n" + PAUSE))
                time.sleep(0.5)  # until the wait has begun
                os.kill(self.game_pid(), signal.SIGSTOP)
                self.listener.until(re.compile(rb"Stopped.*\r\n\$ "))
                for command in way:
                    self.type(command)
                    time.sleep(0.5)  # for the game to take what the command did
                self.listener.until(literal(b"\r" + PAUSE))
                time.sleep(0.5)  # until the wait has set its mode again
                os.write(self.master, b"y")
                self.listener.until(literal(b"\r\n$ "))
                self.type("echo status $?")
                # Nothing of the key or of the game was left for the shell.
                self.listener.until(literal(b"status 0\r\n$ "))


class Screen:
    """A terminal emulator's screen, tmux's, with bash at it: what the player sees there, read
    from tmux rather than from the bytes the program writes, and keys typed as tmux sends them."""

    RESULT_ROW = re.compile(rb"([0-4])A([0-4])B")

    def __init__(self, case):
        self.case = case
        folder = tempfile.TemporaryDirectory(prefix="screen-")
        case.addCleanup(folder.cleanup)
        self.tmux = ["tmux", "-u", "-S", os.path.join(folder.name, "socket"), "-f", os.devnull]
        shell = ["env", "-i", "PATH=" + os.environ["PATH"], "PS1=$ ", "HOME=/", "TERM=screen",
                 "LC_ALL=C.UTF-8", "bash", "--norc", "--noprofile", "-i"]
        self.tmux_says("new-session", "-d", "-x", "80", "-y", "24", "--", *shell)
        case.addCleanup(subprocess.run, self.tmux + ["kill-server"], capture_output=True)
        # The terminal the pane's programs have, to tell what they have read and in which mode.
        self.terminal = os.open(self.tmux_says("display", "-p", "#{pane_tty}").strip(),
                                os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        case.addCleanup(os.close, self.terminal)
        self.until("the shell's prompt", lambda: self.row_at_cursor() == b"$ ")

    def tmux_says(self, *command):
        return subprocess.run(self.tmux + list(command), capture_output=True, check=True,
                              timeout=PATIENCE).stdout

    def type(self, text, enter=True):
        if text:
            self.tmux_says("send-keys", "-l", text)
        if enter:
            self.tmux_says("send-keys", "Enter")

    def press(self, key):
        self.tmux_says("send-keys", key)

    def rows(self):
        """Every row, those scrolled off the top too, as drawn (without trailing blanks)."""
        rows = self.tmux_says("capture-pane", "-p", "-N", "-J", "-S", "-")
        return rows.rstrip(b"\n").split(b"\n")

    def cursor(self):
        column, row = self.tmux_says("display", "-p", "#{cursor_x} #{cursor_y}").split()
        return int(column), int(row)

    def row_at_cursor(self):
        visible = self.tmux_says("capture-pane", "-p", "-N").split(b"\n")
        return visible[self.cursor()[1]]

    def results(self):
        return [row for row in self.rows() if self.RESULT_ROW.fullmatch(row)]

    def read_by_job(self):
        """How many bytes the shell's one job has read."""
        shell = self.tmux_says("display", "-p", "#{pane_pid}").decode().strip()
        jobs = subprocess.run(["pgrep", "-P", shell], capture_output=True, text=True).stdout
        self.case.assertEqual(len(jobs.split()), 1, "the game is not the shell's one job")
        with open(f"/proc/{jobs.split()[0]}/io", encoding="ascii") as io:
            return int(re.search(r"^rchar: (\d+)$", io.read(), re.MULTILINE)[1])

    def game_pid(self):
        """The game's process: the shell's last descendant, or the shell itself after exec."""
        process = self.tmux_says("display", "-p", "#{pane_pid}").decode().strip()
        while True:
            children = subprocess.run(["pgrep", "-P", process], capture_output=True,
                                      text=True).stdout.split()
            if not children:
                return int(process)
            self.case.assertEqual(len(children), 1, f"{process} runs more than one program")
            process = children[0]

    @staticmethod
    def state(pid):
        """The process's state: S asleep, T stopped, R running."""
        with open(f"/proc/{pid}/stat", encoding="ascii") as stat:
            return stat.read().rpartition(")")[2].split()[0]

    @staticmethod
    def read_by(pid):
        with open(f"/proc/{pid}/io", encoding="ascii") as io:
            return int(re.search(r"^rchar: (\d+)$", io.read(), re.MULTILINE)[1])

    def until(self, what, condition):
        deadline = time.monotonic() + PATIENCE
        while not condition():
            if time.monotonic() > deadline:
                screen = b"\n".join(self.rows()).decode(errors="replace")
                self.case.fail(f"waited in vain for {what}, the screen:\n{screen}")
            time.sleep(0.02)


class UnderStrain(unittest.TestCase):
    """Endless input and output that goes away: the game neither grows nor hangs."""

    def setUp(self):
        if os.name != "posix" or UNDER_WINE:
            self.skipTest("needs POSIX pipes and signals")
        # Under a launcher such as valgrind every byte costs far more: less of them.
        self.megabytes = 100 if len(COMMAND) == 1 else 1

    def run_fed(self, chunks, command=None, **options):
        """Runs the game on the chunks as its input and returns its status."""
        game = subprocess.Popen(command or COMMAND, stdin=subprocess.PIPE, **options)
        try:
            for chunk in chunks:
                game.stdin.write(chunk)
            game.stdin.close()
        except BrokenPipeError:
            pass
        return game.wait(PATIENCE)

    def run_measured(self, chunks):
        """Runs the game on the chunks; returns its status and peak memory (kB).

        GNU time starts the game and measures it: a child of this Python would count the
        interpreter's own memory, copied before the game replaced it, as the game's.
        """
        with tempfile.NamedTemporaryFile("r") as measure:
            timed = ["/usr/bin/time", "--quiet", "-f", "%M", "-o", measure.name] + COMMAND
            status = self.run_fed(chunks, timed, stdout=subprocess.DEVNULL)
            return status, int(measure.read())

    def test_input_without_end_costs_no_memory(self):
        status, short_game = self.run_measured([b"1123\n"])
        self.assertEqual(status, 1)
        megabyte = 1 << 20
        cases = {
            "blanks": [b" " * megabyte] * self.megabytes,
            "one line after a stray character": [b"x"] + [b"1" * megabyte] * self.megabytes,
            "repeated digits, each four a guess": [b"1" * megabyte] * (self.megabytes // 10 or 1),
        }
        for name, chunks in cases.items():
            with self.subTest(input=name):
                status, peak = self.run_measured(chunks)
                self.assertEqual(status, 1)
                self.assertLess(peak, short_game + 1024)

    def test_output_going_away_neither_spins_nor_hangs(self):
        guesses = [b"1123\n" * 10000] * 10
        with self.subTest("standard output closed: the game plays on to the end of input"):
            status = self.run_fed(guesses, preexec_fn=lambda: os.close(1))
            self.assertEqual(status, 1)
        with self.subTest("the reader stops: the game ends by SIGPIPE"):
            reader, writer = os.pipe()
            os.close(reader)
            status = self.run_fed(guesses, stdout=writer)
            os.close(writer)
            self.assertEqual(status, -signal.SIGPIPE)
        with self.subTest("the reader stops and SIGPIPE is ignored: on to the end of input"):
            reader, writer = os.pipe()
            os.close(reader)
            ignore = lambda: signal.signal(signal.SIGPIPE, signal.SIG_IGN)
            status = self.run_fed(guesses, stdout=writer, preexec_fn=ignore)
            os.close(writer)
            self.assertEqual(status, 1)


class WineConsoleListener(Listener):
    """Hears a Wine console through a terminal, which it draws in UTF-8 with moves of the cursor:
    heard is the screen as drawn, its rows (those scrolled off the top too) without trailing
    blanks, each but the last ended by LF. A row the console draws again, as it does its edit
    line, is heard once, as it stands.

    The Big5 program writes bytes, which the console shows as characters of its code page: heard
    here as the bytes those characters are in that code page, the bytes the program writes to a
    pipe where they reached the console as they are. The UTF-8 program writes characters to a
    console, which it shows as themselves: heard here as their UTF-8, the bytes the program
    writes to a pipe.
    """

    # Wine's console counts a cell for every character, a wide one too, and moves the cursor by
    # those cells; it wraps at 80 where the terminal gives it no width.
    WIDTH = 80
    # A move or an erase (CSI), a mode, or the window title cmd sets (OSC).
    ESCAPE = re.compile(r"\x1b\[([0-9;?]*)([A-Za-z])|\x1b\][^\x07\x1b]*\x07|\x1b|[\r\n\b]"
                        r"|[^\x1b\r\n\b]+")

    def __init__(self, fd, code_page):
        super().__init__(fd)
        self.code_page = code_page

    def screen(self, raw):
        """The characters the console has drawn, as UTF-8, a row's end as LF."""
        rows, wrapped = [[]], set()  # rows of characters; rows that go on in the next
        row = column = 0
        for token in self.ESCAPE.finditer(raw.decode("utf-8", errors="ignore")):
            text, final = token[0], token[2]
            if text == "\x1b":  # a sequence not yet whole: drawn once it is
                break
            if final:
                count = int(token[1] or 1) if token[1].isdigit() else 1
                if final == "C":
                    column += count
                elif final == "D":
                    column = max(0, column - count)
                elif final == "A":
                    row = max(0, row - count)
                elif final == "B":
                    row += count
                elif final == "H":  # a row of the window, the last 25 rows drawn
                    y, _, x = token[1].partition(";")
                    row = max(0, len(rows) - 25) + int(y or 1) - 1
                    column = int(x or 1) - 1
                elif final == "K":
                    del rows[row][column:]
                elif final == "J":
                    rows, row, column = [[]], 0, 0
            elif text == "\r":
                column = 0
            elif text == "\n":
                row += 1
            elif text == "\b":
                column = max(0, column - 1)
            elif not text.startswith("\x1b"):
                while len(rows) <= row:
                    rows.append([])
                cells = rows[row]
                for character in text:
                    if column >= self.WIDTH:
                        wrapped.add(row)
                        row, column = row + 1, 0
                        while len(rows) <= row:
                            rows.append([])
                        cells = rows[row]
                    cells.extend(" " * (column - len(cells)))
                    cells[column : column + 1] = [character]
                    column += 1
                    if column == self.WIDTH:
                        wrapped.add(row)
            while len(rows) <= row:
                rows.append([])
        lines, line = [], ""
        for at, cells in enumerate(rows):
            line += "".join(cells)
            if at not in wrapped or at + 1 == len(rows):
                lines.append(line.rstrip(" "))
                line = ""
        return "\n".join(lines).encode()

    def hear(self, raw):
        text = self.screen(raw)
        if UTF8_EDITION:
            return text
        # A character the code page lacks is no byte the program wrote: heard as a question mark,
        # which the game never says.
        characters = text.decode("utf-8", errors="ignore")
        return characters.encode(f"cp{self.code_page}", errors="replace")


class WineConsole(unittest.TestCase):
    """A Windows program of the build, in the console Wine makes of a terminal."""

    # Wine's console starts at the OEM code page of Wine's locale, US English where the C locale
    # is set: 437, as on an American Windows.
    CODE_PAGE = 437
    SHELL_PROMPT = re.compile(rb"\n[A-Z]:\\[^\n>]*>")

    def start(self, command, folder=None):
        """Starts command under Wine, in folder, at a terminal of its own."""
        if not UNDER_WINE:
            self.skipTest("needs the Windows program under Wine")
        self.master, self.terminal = os.openpty()
        self.addCleanup(os.close, self.master)
        self.addCleanup(os.close, self.terminal)
        environment = dict(os.environ, LC_ALL="C.UTF-8")
        self.game = subprocess.Popen(
            command, stdin=self.terminal, stdout=self.terminal, stderr=self.terminal,
            env=environment, cwd=folder
        )
        self.addCleanup(self.game.wait)
        self.addCleanup(self.game.kill)
        self.listener = WineConsoleListener(self.master, self.CODE_PAGE)

    def start_shell(self):
        """Starts cmd, in the program's folder, where its name is enough, as a player at a console
        runs it; returns the name. cmd starts in the folder Wine is started in."""
        folder, program = os.path.split(os.path.abspath(COMMAND[-1]))
        launcher = [os.path.abspath(word) if os.sep in word else word for word in COMMAND[:-1]]
        self.start(launcher + ["cmd"], folder)
        self.listener.until(self.SHELL_PROMPT)
        return program

    def type_when_read(self, keys):
        # Wine's console takes the terminal over (raw, with its own echo) only once the
        # program reads from it; keys typed before then would be cooked by the terminal.
        deadline = time.monotonic() + PATIENCE
        while termios.tcgetattr(self.terminal)[3] & termios.ECHO:
            self.assertLess(time.monotonic(), deadline, "Wine's console never took the terminal")
            time.sleep(0.05)
        os.write(self.master, keys)

    def key_wait_begins(self, ahead=b""):
        """Wins the game, each guess typed with ahead after it, until the pause text shows."""
        type_guess = lambda guess: self.type_when_read(guess.encode() + b"\r" + ahead)
        # What is typed ahead is echoed only once the program reads it, after the guess's reply.
        echo = b"" if ahead else b"\n"
        results = play_to_the_win(self.listener, type_guess, echo=echo, newline=b"\n")
        self.assertEqual(results[-1], b"4A0B")
        # The console draws its screen rather than pass bytes on: the trailing blank of the
        # pause text is a cursor position, not a character.
        self.listener.until(literal(b"\n" + WIN + b"\n" + PAUSE.rstrip()))


class AtAWineConsole(WineConsole):
    """The Windows key wait, the program alone in its console."""

    def setUp(self):
        self.start(COMMAND)

    def test_a_key_ends_the_wait_unechoed_and_exits_0(self):
        self.key_wait_begins()
        time.sleep(1)  # until the program has set the console's key-wait mode
        self.type_when_read(b"x")
        self.assertEqual(self.game.wait(PATIENCE), 0)
        self.assertEqual(self.listener.rest(linger=0.5), b"\n")

    def test_keys_typed_before_the_wait_do_not_end_it(self):
        # A second Enter typed with each guess: with the winning one, it is in the console's
        # input before the wait begins.
        self.key_wait_begins(ahead=b"\r")
        with self.assertRaises(subprocess.TimeoutExpired):
            self.game.wait(5)
        self.type_when_read(b"x")
        self.assertEqual(self.game.wait(PATIENCE), 0)


class InAWineShell(WineConsole):
    """The Windows key wait as a player at a console meets it: the program started from cmd, which
    takes the console's input back as the program ends."""

    def setUp(self):
        self.program = self.start_shell()

    def test_nothing_typed_or_pasted_after_the_key_reaches_the_shell(self):
        # The key, and at once the rest of a paste: a command whose output (42) cannot be taken
        # for its echo (6*7). A number between two parts is the pause there, in seconds, as a slow
        # link splits the paste: shorter than the wait gives the rest of a paste (0.4 s).
        paste = b"set /a 6*7\r"
        ways = {
            "in one write": [b"x" + paste],
            "split by a slow link": [b"x" + paste[:5], 0.02, paste[5:]],
            "split by a slower link": [b"x" + paste[:5], 0.3, paste[5:]],
        }
        checked = b"echo status %ERRORLEVEL%"
        for name, parts in ways.items():
            with self.subTest(paste=name):
                for attempt in range(3):
                    if attempt > 0:
                        self.setUp()  # a shell of its own: the last may have been handed the rest
                    self.type_when_read(self.program.encode() + b"\r")
                    self.key_wait_begins()
                    time.sleep(1)  # until the program has set the console's key-wait mode
                    if send_in_parts(self.master, parts):
                        break
                else:
                    self.skipTest(STRETCHED)
                # The program has ended: cmd asks for a command. A moment later, the player's own;
                # anything of the paste left to cmd would come before it.
                after_the_key, _ = self.listener.until(self.SHELL_PROMPT)
                time.sleep(0.5)
                self.type_when_read(checked + b"\r")
                said, _ = self.listener.until(re.compile(rb"ERRORLEVEL%\n[^\n]*\n"))
                heard = after_the_key + said
                # Each line cmd took shows after its prompt: a part of the paste left over would
                # be one, run or not (or would run in one with the player's).
                ran = re.findall(rb"(?m)^[A-Z]:\\[^\n>]*>(.*)$", heard)
                self.assertEqual(ran, [checked], f"cmd ran more than the player's: {heard!r}")
                self.assertNotIn(b"\n42\n", heard)
                # The program's exit status, as cmd has it.
                self.assertTrue(heard.endswith(b"\nstatus 0\n"), heard)


class AtEachCodePage(WineConsole):
    """The game in cmd after the player's chcp: the Big5 program's bytes reach the console as they
    are, shown as Chinese at code page 950 (a Traditional Chinese Windows's) and as other
    characters elsewhere; the UTF-8 program's characters show as Chinese at any code page."""

    CODE_PAGES = (437, 1252, 950)
    # What a console shows at code page 950, of either program.
    AT_950 = ("請猜一個 4 位數不重覆的數字：", "猜對了！", "請按任意鍵繼續 . . .")

    def test_a_game_shows_what_the_program_writes_to_a_pipe(self):
        for code_page in self.CODE_PAGES:
            with self.subTest(code_page=code_page):
                self.CODE_PAGE = code_page  # the listener's, from the start
                program = self.start_shell()
                self.type_when_read(f"chcp {code_page}\r".encode())
                self.listener.until(literal(f"\nActive code page: {code_page}\n".encode()))
                self.listener.until(self.SHELL_PROMPT)
                self.type_when_read(program.encode() + b"\r")
                self.key_wait_begins()
                if code_page == 950:
                    screen = self.listener.screen(self.listener.raw).decode("utf-8", "replace")
                    prompt, win, pause = self.AT_950
                    self.assertIn(f">{program}\n{prompt}", screen)
                    self.assertIn(f"\n4A0B\n{win}\n{pause.rstrip()}", screen)
                time.sleep(1)  # until the program has set the console's key-wait mode
                self.type_when_read(b"x")
                self.listener.until(self.SHELL_PROMPT)


def main():
    global NEWLINE, PATIENCE, UNDER_WINE, UTF8_EDITION, PROMPT, WIN, PAUSE
    args = sys.argv[1:]
    ours, rest = (args[: args.index("--")], args[args.index("--") + 1 :]) if "--" in args else (args, [])
    while ours and ours[0] in ("--crlf", "--utf8"):
        if ours.pop(0) == "--crlf":
            NEWLINE = b"\r\n"
        else:
            UTF8_EDITION = True
            PROMPT, WIN, PAUSE = UTF8_TEXTS
    program, launcher = ours[0], ours[1:]
    COMMAND[:] = launcher + [program]
    UNDER_WINE = any("wine" in os.path.basename(word) for word in launcher)
    if launcher:
        PATIENCE = 300.0
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
