#!/usr/bin/env python3
"""Generated players at a real terminal, each game checked against the game itself.

Usage: players.py [--utf8] PROGRAM [--wine LAUNCHER] [--seconds N] [--seed N]

A player is a list of key events at a terminal (a pty, with bash as its shell, as a person has
it): digits and other characters, typed a key at a time or pasted, whole or split at any byte
with gaps between the parts; Backspace, Ctrl-U, Ctrl-R, Ctrl-D, Ctrl-C, Ctrl-Z and fg; escape
sequences; window resizes; at the closing wait a key, split after ESC or ESC [ or ESC O, with
the rest of a paste; a stop and fg (or bg and fg); a hang-up. Hypothesis makes them, as many as
the time given allows, and shrinks a failure to its shortest form; the seed it prints replays a
run exactly.

After every game: the program's output is what the same program writes, with the same clock,
through a pipe fed the bytes a terminal in canonical mode hands it for those keys (a model of
the terminal's line editing, here, against the program itself); the terminal's settings are as
the program found them; nothing of the keys is left for the shell, which runs only the next
command typed; the exit status is the game's.

With --wine LAUNCHER, PROGRAM is a Windows edition, played in Wine's console at the code page
each player sets (play_in_wine).
"""

import argparse
import fcntl
import json
import os
import re
import shlex
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time
from dataclasses import dataclass, field

from hypothesis import HealthCheck, Verbosity, given, reject, seed, settings
from hypothesis import strategies as st
from hypothesis.errors import UnsatisfiedAssumption

import end_to_end
from end_to_end import CODES, UTF8_TEXTS

PROMPT, WIN, PAUSE = end_to_end.PROMPT, end_to_end.WIN, end_to_end.PAUSE
PROGRAM = ""
UTF8 = False
PATIENCE = 20.0  # seconds for the game or the shell to do what it is asked
SHRINK_SECONDS = 300  # for shrinking a failure, after which the shortest so far stands
IUTF8 = getattr(termios, "IUTF8", 0o40000)  # Linux's; Python's termios may lack the name

# The clock each game is started with (faketime), which draws its secret.
CLOCKS = ["2026-01-01 00:00:00", "2026-02-03 04:05:06", "2026-07-08 09:10:11",
          "2027-12-24 23:59:58"]


# libfaketime of the program's own processor: the loader reads $LIB as its own folder of
# libraries (i386's beside amd64's, for the cross-built packages), where one of another would not
# be loaded and the game would draw from the real clock.
FAKETIME = "/usr/$LIB/faketime/libfaketime.so.1"


# libfaketime keeps a file or two in /dev/shm named by its process's number, and removes them
# as the process ends, but not when it is killed; a later process of that number then fails to
# start ("shm_open failed: File exists"). The program's process removes any of its number
# before it starts, and the players those of each they kill (forget_clock).
CLEAR_CLOCK = 'rm -f /dev/shm/faketime_shm_$$ /dev/shm/sem.faketime_sem_$$ && exec "$@"'


def clocked(clock):
    """The program, its clock started at clock, UTC (libfaketime, in the program's own
    process)."""
    return ["sh", "-c", CLEAR_CLOCK, "sh", "env", f"LD_PRELOAD={FAKETIME}", f"FAKETIME=@{clock}",
            "TZ=UTC", PROGRAM]


CLOCKED = []  # the processes with a clock that a game has started


def clock_files(pid):
    return [path for name in (f"faketime_shm_{pid}", f"sem.faketime_sem_{pid}")
            if os.path.exists(path := os.path.join("/dev/shm", name))]


def forget_clock(pid):
    for path in clock_files(pid):
        os.remove(path)


def no_clock_left():
    """Every process with a clock that the game started has ended, and none left its files."""
    left = [path for pid in CLOCKED for path in clock_files(pid)]
    CLOCKED.clear()
    assert not left, f"libfaketime's files left: {left}"


def secret_at(clock):
    """The secret the program draws at clock: every code guessed in turn until 4A0B."""
    game = subprocess.run(clocked(clock), input="".join(c + "\n" for c in CODES).encode(),
                          capture_output=True, timeout=PATIENCE, check=True)
    return CODES[len(end_to_end.RESULT.findall(game.stdout)) - 1]


# What a player does. Keys are bytes as the terminal sends them.
@dataclass(frozen=True)
class Type:  # keys typed one at a time, gap seconds apart
    keys: bytes
    gap: float


@dataclass(frozen=True)
class Paste:  # keys in one write, or in parts, each (bytes, seconds before the next)
    parts: tuple


@dataclass(frozen=True)
class Resize:  # the window resized: the terminal tells the program's group (SIGWINCH)
    rows: int
    columns: int


@dataclass(frozen=True)
class Suspend:  # Ctrl-Z while a guess is asked for, and fg to the shell
    pass


@dataclass(frozen=True)
class Stop:  # stopped from outside at the closing wait, then the shell's commands (fg; bg, fg)
    commands: tuple


@dataclass(frozen=True)
class Interrupt:  # Ctrl-C while a guess is asked for
    pass


@dataclass(frozen=True)
class HangUp:  # the terminal hangs up (SIGHUP to the program's group)
    pass


@dataclass(frozen=True)
class Player:
    clock: str
    guessing: tuple  # while guesses are asked for
    ending: object  # "win" (with the wait's actions), "eof", Interrupt() or HangUp()
    waiting: tuple = ()  # at the closing wait, the last a key or a hang-up

    def actions(self):
        return len(self.guessing) + len(self.waiting) + 1


# The terminal's line editing in canonical mode, as Linux has it for a terminal as a shell
# leaves it (stty sane, with iutf8 for a UTF-8 terminal): Enter (CR) ends a line, Backspace
# (DEL) takes back a character (a byte without iutf8), Ctrl-U the line, Ctrl-D hands over the
# line so far or, on an empty one, ends the input; Ctrl-R only shows the line again. What it
# hands the program, line by line: lines, and None for the end of input.
@dataclass
class LineEditing:
    utf8: bool
    line: bytearray = field(default_factory=bytearray)
    handed: list = field(default_factory=list)

    def key(self, byte):
        if byte == 0x0D:  # ICRNL
            byte = 0x0A
        if byte == 0x0A:
            self.handed.append(bytes(self.line) + b"\n")
            self.line.clear()
        elif byte == 0x7F:
            while self.utf8 and self.line and 0x80 <= self.line[-1] <= 0xBF:
                self.line.pop()
            if self.line:
                self.line.pop()
        elif byte == 0x15:
            self.line.clear()
        elif byte == 0x04:
            self.handed.append(bytes(self.line) if self.line else None)
            self.line.clear()
        elif byte != 0x12:
            self.line.append(byte)

    def flush(self):  # a signal key (INTR, SUSP) drops what is not yet handed over
        self.line.clear()


# The keys a player types while guesses are asked for.
def guessing_keys(secret, utf8):
    other = ["é".encode(), "數".encode()] if utf8 else [bytes.fromhex("BCC6"), b"\xe9"]
    digit = st.sampled_from([str(d).encode() for d in range(10)])
    key = st.one_of(
        digit, digit, digit, st.sampled_from([c.encode() for c in secret]),
        st.sampled_from([b" ", b"\t", b"\r", b"\r", b"\x7f", b"\x15", b"\x12", b"\x04", b"x",
                         b"\x1b[A", b"\x1bOP", *other]))
    return st.lists(key, min_size=1, max_size=12).map(b"".join)


@st.composite
def split(draw, keys, longest_gap):
    """keys in one write, or split at any bytes with gaps between the parts."""
    cuts = sorted(draw(st.sets(st.integers(1, max(1, len(keys) - 1)), max_size=3)))
    cuts = [c for c in cuts if c < len(keys)]
    bounds = [0, *cuts, len(keys)]
    gap = st.sampled_from([0, 0.01, 0.03, 0.1, longest_gap])
    gaps = draw(st.lists(gap, min_size=len(bounds) - 1, max_size=len(bounds) - 1))
    return Paste(tuple(zip((keys[a:b] for a, b in zip(bounds, bounds[1:])), gaps)))


@st.composite
def players(draw, secrets, utf8):
    clock = draw(st.sampled_from(sorted(secrets)))
    secret = secrets[clock]
    keys = guessing_keys(secret, utf8)
    action = st.one_of(
        st.builds(Type, keys, st.sampled_from([0.0, 0.01, 0.05, 0.1])),
        keys.flatmap(lambda k: split(k, 0.3)),
        st.builds(Resize, st.integers(2, 60), st.integers(10, 200)),
        st.just(Suspend()))
    guessing = draw(st.lists(action, max_size=6))
    ending = draw(st.sampled_from(["win", "win", "win", "eof", Interrupt(), HangUp()]))
    waiting = ()
    if ending == "win":
        winning = secret.encode() + draw(st.sampled_from([b"\r", b"\r", b"5\r", b"\x04"]))
        guessing += (draw(st.one_of(st.builds(Type, st.just(winning), st.just(0.02)),
                                    split(winning, 0.1))),)
        # The key that ends the wait, as a terminal sends it, and what may follow it (the rest of
        # a paste), split at any byte with gaps shorter than the quiet the wait waits for.
        first = st.sampled_from([b"y", b"\r", b"\x03", b"\x04", b"\x1a", b"\x1b", b"\x1b[A",
                                 b"\x1bOP", b"\x1b[3~", b"\x1b[15;5~", "é".encode(),
                                 "請".encode()])
        rest = st.sampled_from([b"", b"", b"echo LEAK\r", b"1234\r5678\r", b"\x1b[B"])
        key = st.tuples(first, rest).map(b"".join).flatmap(lambda k: split(k, 0.2))
        before = st.one_of(st.builds(Resize, st.integers(2, 60), st.integers(10, 200)),
                           st.sampled_from([Stop(("fg",)), Stop(("bg", "fg"))]))
        waiting = (*draw(st.lists(before, max_size=2)),
                   draw(st.one_of(key, key, key, st.just(HangUp()))))
    return Player(clock, tuple(guessing), ending, waiting)


class Terminal:
    """A pty with bash at it, as a person's terminal has it."""

    def __init__(self, utf8):
        self.master, self.slave = os.openpty()
        mode = termios.tcgetattr(self.slave)
        if utf8:
            mode[0] |= IUTF8
        else:
            mode[0] &= ~IUTF8
        termios.tcsetattr(self.slave, termios.TCSANOW, mode)
        self.folder = tempfile.mkdtemp(prefix="players-")
        environment = {"PATH": os.environ["PATH"], "PS1": "$ ", "TERM": "dumb", "HOME": "/",
                       "LC_ALL": "C.UTF-8" if utf8 else "C"}
        self.shell = subprocess.Popen(
            ["bash", "--norc", "--noprofile", "-i"], stdin=self.slave, stdout=self.slave,
            stderr=self.slave, start_new_session=True, env=environment, cwd=self.folder,
            preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
        self.listener = end_to_end.Listener(self.master)
        self.listener.until(end_to_end.literal(b"$ "))

    def close(self):
        self.shell.kill()
        self.shell.wait()
        os.close(self.master)
        os.close(self.slave)
        subprocess.run(["rm", "-rf", self.folder], check=True)

    def path(self, name):
        return os.path.join(self.folder, name)

    def read(self, name):
        with open(self.path(name), "rb") as file:
            return file.read()

    def write(self, data):
        os.write(self.master, data)
        self.listener.rest()  # the echo, drained

    def until(self, what, condition):
        deadline = time.monotonic() + PATIENCE
        while not condition():
            if time.monotonic() > deadline:
                self.listener.rest()
                raise AssertionError(f"waited in vain for {what}: {self.listener.raw[-300:]!r}"
                                     f" {self.state()}")
            self.listener.rest(linger=0.01)

    def state(self):
        """Who has the terminal, in which mode, and what each process of the session does."""
        mode = termios.tcgetattr(self.slave)
        said = [f"foreground {os.tcgetpgrp(self.master)}, lflag {mode[3]:o}, unread "
                f"{self.unread()}"]
        session = subprocess.run(["ps", "-o", "pid,pgid,stat,wchan:20,args", "-s",
                                  str(self.shell.pid)], capture_output=True, text=True)
        return "; ".join(said + session.stdout.splitlines())

    def unread(self):
        return struct.unpack("i", fcntl.ioctl(self.slave, termios.FIONREAD, b"\0" * 4))[0]

    def in_foreground(self, job):
        """The job has the terminal, and runs: a shell's fg gives it the terminal, then
        continues it (a stop signal meanwhile would be dropped)."""
        if os.tcgetpgrp(self.master) != job:
            return False
        members = subprocess.run(["pgrep", "-g", str(job)], capture_output=True, text=True)
        for pid in members.stdout.split():
            try:
                with open(f"/proc/{pid}/stat", encoding="ascii") as stat:
                    if stat.read().rsplit(")", 1)[1].split()[0] in "Tt":
                        return False
            except FileNotFoundError:
                pass
        return True

    def canonical(self):
        return bool(termios.tcgetattr(self.slave)[3] & termios.ICANON)

    def echoing(self):
        return bool(termios.tcgetattr(self.slave)[3] & termios.ECHO)


def oracle(clock, handed):
    """The program, with the same clock, through a pipe fed the lines handed over: what it
    writes, and its status; or, where the input has not ended, what it has written by the time
    it waits for more, and None."""
    data = b"".join(line for line in handed if line is not None)
    if None in handed:
        game = subprocess.run(clocked(clock), input=data, capture_output=True, timeout=PATIENCE)
        return game.stdout, game.returncode
    with subprocess.Popen(clocked(clock), stdin=subprocess.PIPE, stdout=subprocess.PIPE) as game:
        CLOCKED.append(game.pid)
        game.stdin.write(data)
        game.stdin.flush()
        until_it_waits(game)  # or has won
        if game.poll() is None:
            game.kill()
            game.wait()
            forget_clock(game.pid)
            return game.stdout.read(), None
        return game.stdout.read(), game.wait()


def answer_lines(clock):
    """The program with clock through a pipe, a line at a time: reads lines from standard input,
    each a JSON string of hex (null for the end of input), hands each to the program, and
    answers each, and first the program's start, with a JSON line: what the program wrote by the
    time it waits for more or ends, and its status once it has ended (else null)."""
    # Stopped by a signal (the page's players kill this when a game is checked), the program
    # ends here too, its clock's files with it: left to end on a broken pipe, it leaves them.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    with subprocess.Popen(clocked(clock), stdin=subprocess.PIPE, stdout=subprocess.PIPE) as game:
        try:
            answer_each_line(game)
        finally:
            if game.poll() is None:
                game.kill()
            game.wait()
            forget_clock(game.pid)


def answer_each_line(game):
    """Answers the program's start, then each line asked for (see answer_lines)."""
    os.set_blocking(game.stdout.fileno(), False)

    def answer():
        until_it_waits(game)
        written = b""
        while chunk := read_some(game.stdout.fileno()):
            written += chunk
        print(json.dumps({"written": written.hex(), "status": game.poll()}), flush=True)

    answer()
    for request in sys.stdin:
        line = json.loads(request)
        if game.poll() is None:
            if line is None:
                game.stdin.close()
                game.wait(PATIENCE)
            else:
                game.stdin.write(bytes.fromhex(line))
                game.stdin.flush()
        answer()


def read_some(fd):
    try:
        return os.read(fd, 65536)
    except BlockingIOError:
        return b""


def until_it_waits(game):
    """Until the program through a pipe has taken all it was given and sleeps on the pipe for
    more, or has ended."""
    deadline = time.monotonic() + PATIENCE
    while game.poll() is None and not waits_for_input(game.pid, game.stdin.fileno()):
        assert time.monotonic() < deadline, "the program through a pipe neither ends nor waits"
        time.sleep(0.002)


def waits_for_input(pid, pipe):
    """The process sleeps, and what it was given lies read in its own buffer."""
    left = struct.unpack("i", fcntl.ioctl(pipe, termios.FIONREAD, b"\0" * 4))[0]
    with open(f"/proc/{pid}/stat", encoding="ascii") as stat:
        state = stat.read().rsplit(")", 1)[1].split()[0]
    with open(f"/proc/{pid}/wchan", encoding="ascii") as wchan:
        asleep = state == "S" and "pipe" in wchan.read()
    # In a read of this pipe: Wine's program also sleeps on a pipe of its own while its server
    # answers a request.
    with open(f"/proc/{pid}/syscall", encoding="ascii") as call:
        arguments = call.read().split()[1:2]
    try:
        reading = os.readlink(f"/proc/{pid}/fd/{int(arguments[0], 16)}")
    except (IndexError, ValueError, OSError):
        return False
    return left == 0 and asleep and reading == f"pipe:[{os.fstat(pipe).st_ino}]"


def resize(terminal, action):
    fcntl.ioctl(terminal.master, termios.TIOCSWINSZ,
                struct.pack("HHHH", action.rows, action.columns, 0, 0))


def reject_if(condition, why):
    if condition:
        print(f"  (not counted: {why})", flush=True)
        reject()


def play(player):
    """Plays one game and checks it; returns nothing, raises what does not hold."""
    CLOCKED.clear()
    terminal = Terminal(UTF8)
    try:
        check(player, terminal)
        no_clock_left()
    finally:
        terminal.close()


# How many bytes the terminal holds unread, as the game leaves them for the shell; counted in
# non-canonical mode, as a canonical count leaves out a line not ended (an escape key's bytes).
UNREAD = """
import fcntl, struct, termios
found = termios.tcgetattr(0)
raw = found[:3] + [found[3] & ~termios.ICANON] + found[4:]
termios.tcsetattr(0, termios.TCSANOW, raw)
print(struct.unpack("i", fcntl.ioctl(0, termios.FIONREAD, bytes(4)))[0])
termios.tcsetattr(0, termios.TCSANOW, found)
"""


def check(player, terminal):
    # The game is a job of the shell's, with its status kept: a shell of the job's own waits for
    # it, ignoring what the terminal sends it; for the game every signal is as a shell leaves it.
    game = " ".join(map(shlex.quote, clocked(player.clock)))
    with open(terminal.path("job"), "w") as job:
        job.write(f"ulimit -c 0\n"
                  f"stty -g >before\n"
                  f"trap '' INT QUIT HUP TERM\n"
                  f"env --default-signal=INT,QUIT,HUP,TERM {game} >out\n"
                  f"echo $? >status\n"
                  f"stty -g >after\n"
                  f"{shlex.quote(sys.executable)} -c {shlex.quote(UNREAD)} >unread\n"
                  f"echo job-$((6*7))\n")
    terminal.write(b"sh job\r")
    terminal.until("the game's first prompt",
                   lambda: os.path.exists(terminal.path("out")) and PROMPT in terminal.read("out"))
    job = int(subprocess.run(["pgrep", "-P", str(terminal.shell.pid)], capture_output=True,
                             text=True).stdout.split()[0])
    terminal.until("the game in the foreground", lambda: terminal.in_foreground(job))
    program = int(subprocess.run(["pgrep", "-P", str(job)], capture_output=True,
                                 text=True).stdout.split()[0])
    CLOCKED.append(program)

    editing = LineEditing(UTF8)
    ended = None  # how the game ended, once it has: "won", "eof", "interrupt", "hangup"

    def settled():  # the game has read every line handed over, and waits for more
        terminal.until("the game to read its lines", lambda: terminal.unread() == 0)
        time.sleep(0.02)

    def keys(data):
        """The keys of data up to the one that ends the game's guessing, if one does: a line
        that wins (the program says so itself) or the end of input."""
        nonlocal ended
        for at, byte in enumerate(data):
            lines = len(editing.handed)
            editing.key(byte)
            if len(editing.handed) > lines:
                if editing.handed[-1] is None:
                    ended = "eof"
                elif oracle(player.clock, editing.handed)[1] == 0:
                    ended = "won"
                if ended:
                    return data[: at + 1]
        return data

    def type_to_shell(command):
        terminal.write(command.encode() + b"\r")

    def stopped():  # the job stopped, and the shell reads a command again
        terminal.until("the stop", lambda: re.search(rb"Stopped.*\n\$ ", terminal.listener.raw))
        terminal.until("the shell reading", lambda: not terminal.canonical())
        time.sleep(0.2)  # as a person types, not in the instant bash sets up its line editing
        terminal.listener.heard = terminal.listener.raw = b""
        terminal.listener.taken = 0

    def suspended_then_fg():
        settled()
        terminal.write(b"\x1a")
        editing.flush()
        stopped()
        type_to_shell("fg")
        terminal.until("the game back in the foreground", lambda: terminal.in_foreground(job))

    for action in player.guessing:
        if ended:
            break
        if isinstance(action, Type):
            for byte in keys(action.keys):
                terminal.write(bytes([byte]))
                time.sleep(action.gap)
        elif isinstance(action, Paste):
            for part, gap in action.parts:
                part = keys(part)
                terminal.write(part)
                time.sleep(gap)
                if ended:
                    break
        elif isinstance(action, Resize):
            resize(terminal, action)
        elif isinstance(action, Suspend):
            suspended_then_fg()

    # The game ends as the player ends it, if it has not ended yet.
    if ended is None:
        settled()
        if isinstance(player.ending, Interrupt):
            terminal.write(b"\x03")
            ended = "interrupt"
        elif isinstance(player.ending, HangUp):
            ended = "hangup"
            os.killpg(job, signal.SIGHUP)
            # A terminal that hangs up drops what was typed on it and not yet read (here, the
            # line being typed): the shell after would not get it either.
            termios.tcflush(terminal.slave, termios.TCIFLUSH)
        else:  # the line so far rubbed out, and the end of input
            terminal.write(keys(b"\x15\x04"))

    # What the program has written, it says itself: the same keys through a pipe.
    said, said_status = oracle(player.clock, editing.handed)
    stops = 0
    if ended == "won":
        terminal.until("the closing wait", lambda: not terminal.echoing())
        time.sleep(0.05)
        for action in player.waiting or (Paste(((b"y", 0),)),):
            if isinstance(action, Resize):
                resize(terminal, action)
            elif isinstance(action, Stop):
                os.killpg(job, signal.SIGSTOP)
                stopped()
                for command in action.commands:
                    type_to_shell(command)
                    time.sleep(0.3)
                stops += 1
                again = said + PAUSE + (b"\r" + PAUSE) * stops
                terminal.until("the wait said again", lambda: terminal.read("out") == again)
                time.sleep(0.2)  # until it has set its mode again
            elif isinstance(action, HangUp):
                ended = "hangup"
                os.killpg(job, signal.SIGHUP)
            else:  # the key, and the rest of a paste
                written = []
                for part, gap in action.parts:
                    written.append(time.monotonic())
                    terminal.write(part)
                    time.sleep(gap)
                # On a busy machine a part may come later than the player meant: after the
                # keyboard has been quiet long enough for the wait to end, when the rest is the
                # shell's. Such a player shows nothing either way.
                late = [b - a for a, b in zip(written, written[1:]) if b - a > 0.35]
                reject_if(late, f"the paste's parts came {late} s apart")

    terminal.until("the end of the game", lambda: b"job-42\r\n$ " in terminal.listener.raw)
    forget_clock(program)  # ended by a signal, it left its clock's files
    status = int(terminal.read("status"))
    output = terminal.read("out")
    if ended == "won":
        expected, expected_status = said + PAUSE + (b"\r" + PAUSE) * stops + b"\n", 0
    elif ended == "hangup" and said_status == 0:
        expected, expected_status = said + PAUSE + (b"\r" + PAUSE) * stops, 129
    elif ended == "eof":
        expected, expected_status = said, 1
    else:  # killed by a signal while a guess was asked for
        expected, expected_status = said, 130 if ended == "interrupt" else 129
    assert output == expected, f"the game wrote {output!r}, not {expected!r}"
    assert status == expected_status, f"status {status}, not {expected_status}"
    assert terminal.read("after") == terminal.read("before"), "the terminal not as found"
    unread = int(terminal.read("unread"))
    assert unread == 0, f"{unread} bytes typed were left for the shell"

    # Nothing was left for the shell: it runs the next command typed, and that alone.
    after_job = terminal.listener.raw.index(b"job-42\r\n") + len(b"job-42\r\n")
    type_to_shell("echo next-$((6*7))")
    terminal.until("the next command", lambda: b"next-42\r\n$ " in terminal.listener.raw)
    # Its prompt, the command (which the shell may show scrolled), its output and the prompt.
    shell_got = terminal.listener.raw[after_job:]
    lines = shell_got.split(b"\r\n")
    said = [line for line in lines if not line.startswith(b"$ ")]
    assert len(lines) == 3 and said == [b"next-42"], f"the shell got {shell_got!r}"


# The Windows programs in Wine's console, as a player at a Windows console has them: one cmd for
# each player (Wine starts slowly), at the code page the player sets with chcp, several games in
# it. The console's screen is read back from the terminal Wine draws it on, decoded by the code
# page (end_to_end.WineConsoleListener): at 950 the Big5 edition's texts must show as Chinese.
LAUNCHER = []
WINE_CODE_PAGES = {False: (437, 1252, 950), True: (437, 1252, 950, 65001)}


@dataclass(frozen=True)
class WineGame:
    guessing: tuple  # Type and Paste of keys the console's line input takes as they are
    key: bytes  # the key that ends the closing wait


@dataclass(frozen=True)
class ConsolePlayer:
    code_page: int
    games: tuple

    def actions(self):
        return sum(len(game.guessing) + 2 for game in self.games)


def console_keys():
    # Keys whose line editing is the same in every console: no Backspace, Escape or arrows, which
    # Windows' line input edits otherwise than a terminal, and no ^Z, which it hands on.
    key = st.one_of(st.sampled_from([str(d).encode() for d in range(10)]),
                    st.sampled_from([b" ", b"\r", b"x"]))
    return st.lists(key, min_size=1, max_size=12).map(b"".join)


@st.composite
def console_players(draw, utf8):
    keys = console_keys()
    action = st.one_of(st.builds(Type, keys, st.sampled_from([0.0, 0.01, 0.05])),
                       keys.flatmap(lambda k: split(k, 0.2)))
    game = st.builds(WineGame, st.lists(action, max_size=5).map(tuple),
                     st.sampled_from([b"y", b"\r", b" "]))
    return ConsolePlayer(draw(st.sampled_from(WINE_CODE_PAGES[utf8])),
                         tuple(draw(st.lists(game, min_size=1, max_size=3))))


def as_handed(typed, echoed):
    """The line typed as its echo on the screen (without trailing blanks) shows it: the line, or
    under load the line after keys of it shown twice (Wine's console then shows the keys typed
    so far again, a start of the line each time, having handed them so or only drawn them so);
    None where the echo is neither."""
    shown = typed.rstrip(b" ")
    if not echoed.endswith(shown):
        return None
    again = echoed[: len(echoed) - len(shown)]
    # Starts of the line, one after another, that make up what came again.
    made = {0}
    for at in range(1, len(again) + 1):
        if any(at - n in made and again[at - n : at] == typed[:n] for n in range(1, at + 1)):
            made.add(at)
    return again + typed if len(again) in made else None


def handed_lines(typed, screen):
    """The lines typed, each as the console's echo shows it: the end of a row
    the program did not end (as it ends an answer, the win and the wait), after the last
    character that no key typed draws (the end of the prompt). Where the rows are not one a line
    typed, or an echo is not of its line, the lines typed: the screen is then held to them."""
    rows = screen.split(b"\n")[:-1]
    echoed = [re.search(rb"[0-9 x]*$", row)[0] for row in rows
              if not re.search(rb"[0-4]A[0-4]B$", row) and row not in (WIN, PAUSE.rstrip())]
    if len(echoed) != len(typed):
        return typed
    return [as_handed(line, echo) or line for line, echo in zip(typed, echoed)]


def interleavings(expected, lines, screen, reads):
    """Whether screen is expected with the echo of each line put in whole, in order, where the
    program read it: the console echoes a line as the program reads it, after what the program
    wrote before that read (reads[k], bytes of expected; None where it never read the line)."""
    # (bytes of expected, lines echoed) that the screen holds up to at.
    seen, ways = set(), [(0, 0, 0)]
    while ways:
        taken, shown, at = ways.pop()
        if (taken, shown, at) == (len(expected), len(lines), len(screen)):
            return True
        if (taken, shown, at) in seen:
            continue
        seen.add((taken, shown, at))
        if taken < len(expected) and at < len(screen) and screen[at] == expected[taken]:
            ways.append((taken + 1, shown, at + 1))
        echo = lines[shown].rstrip(b" ") + b"\n" if shown < len(lines) else None
        if echo is not None and reads[shown] in (None, taken) and screen.startswith(echo, at):
            ways.append((taken, shown + 1, at + len(echo)))
    return False


class WineShell:
    """cmd in Wine's console, at a terminal of its own, at the code page given."""

    PROMPT = re.compile(rb"\n[A-Z]:\\[^\n>]*>")

    def __init__(self, code_page):
        self.master, self.slave = os.openpty()
        self.folder, self.program = os.path.split(PROGRAM)
        self.shell = subprocess.Popen(
            LAUNCHER + ["cmd"], stdin=self.slave, stdout=self.slave, stderr=self.slave,
            env=dict(os.environ, LC_ALL="C.UTF-8"), cwd=self.folder, start_new_session=True)
        self.listener = end_to_end.WineConsoleListener(self.master, code_page)
        self.listener.until(self.PROMPT)
        self.type(f"chcp {code_page}\r".encode())
        self.listener.until(end_to_end.literal(f"\nActive code page: {code_page}\n".encode()))
        self.listener.until(self.PROMPT)

    def type(self, keys):
        # Wine's console takes the terminal (raw, with its own echo) once something reads it.
        deadline = time.monotonic() + PATIENCE
        while termios.tcgetattr(self.slave)[3] & termios.ECHO:
            assert time.monotonic() < deadline, "Wine's console never took the terminal"
            time.sleep(0.01)
        os.write(self.master, keys)

    def close(self):
        os.killpg(self.shell.pid, signal.SIGKILL)
        self.shell.wait()
        os.close(self.master)
        os.close(self.slave)


def through_a_pipe():
    """The program through a pipe, fed later."""
    return subprocess.Popen(LAUNCHER + [PROGRAM], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL)


def fed_a_line_at_a_time(game, lines, written):
    """What the program through a pipe writes, given what it has written so far, fed the lines
    one at a time, each once it waits for it; and how much of that it had written (LF for a line
    end) when it read each line, None for one it never read (having won)."""
    os.set_blocking(game.stdout.fileno(), False)
    reads = []
    for line in lines:
        until_it_waits(game)
        while chunk := read_some(game.stdout.fileno()):
            written += chunk
        if game.poll() is not None:
            reads.append(None)
            continue
        reads.append(len(written.replace(b"\r\n", b"\n")))
        game.stdin.write(line + b"\r\n")
        game.stdin.flush()
    game.stdin.close()
    assert game.wait(PATIENCE) == 0, "the program through a pipe did not win"
    os.set_blocking(game.stdout.fileno(), True)
    written += game.stdout.read()
    game.stdout.close()
    return written.replace(b"\r\n", b"\n"), reads


def play_in_wine(player):
    shell = WineShell(player.code_page)
    try:
        for game in player.games:
            check_in_wine(game, shell)
    finally:
        shell.close()


def check_in_wine(game, shell):
    # The secret is drawn from the clock's second: the game in the console, the same program
    # through a pipe (which says what it writes) and one that finds the secret start in the
    # same second, or the player is not counted.
    time.sleep(1.03 - time.time() % 1)
    began = time.time()
    # Two, for the two ways a line shown with its start again may have been handed over.
    oracles = [through_a_pipe(), through_a_pipe()]
    finder = through_a_pipe()
    shell.type(shell.program.encode() + b"\r")
    shell.listener.until(end_to_end.literal(shell.program.encode() + b"\n"))
    start = shell.listener.taken  # the game's screen, from its start
    # The program's first words on the screen, whatever they are, come after its draw.
    deadline = time.monotonic() + PATIENCE
    while len(shell.listener.heard) == start:
        assert time.monotonic() < deadline, "the program in the console never wrote"
        shell.listener.rest(linger=0.002)
    shown = time.time()
    oracle_game = oracles[0]
    os.set_blocking(oracle_game.stdout.fileno(), False)
    written = b""
    deadline = time.monotonic() + PATIENCE
    while PROMPT not in written.replace(b"\r\n", b"\n"):
        assert time.monotonic() < deadline, "the program through a pipe never asked"
        written += read_some(oracle_game.stdout.fileno())
        time.sleep(0.002)
    found, _ = finder.communicate("".join(c + "\n" for c in CODES).encode(), timeout=PATIENCE)
    ended = time.time()
    reject_if(int(began) != int(max(shown, ended) + 0.02),
              f"the games started {max(shown, ended) - began:.2f} s apart, across a second")
    secret = CODES[len(end_to_end.RESULT.findall(found)) - 1]

    # The player's keys, then a line that ends any guess begun (a letter is no digit), then the
    # secret.
    lines, line = [], b""
    for action in game.guessing:
        parts = [(bytes([k]), action.gap) for k in action.keys] if isinstance(action, Type) \
            else action.parts
        for part, gap in parts:
            shell.type(part)
            time.sleep(gap)
            for key in part:
                if key == 0x0D:
                    lines.append(line)
                    line = b""
                else:
                    line += bytes([key])
    shell.listener.rest(linger=0.3)
    reject_if(WIN in shell.listener.heard[start:], "the player's own digits won")
    shell.type(line + b"x\r" + secret.encode() + b"\r")
    lines += [line + b"x", secret.encode()]

    # The closing wait, once the screen is still (its text is what is checked, after), and the
    # key that ends it; the console shows the wait's trailing blank as the cursor.
    while shell.listener.rest(linger=0.5):
        pass
    shell.type(game.key)
    _, match = shell.listener.until(shell.PROMPT)
    screen = shell.listener.heard[start : match.start()]

    # The same program through a pipe, fed the lines the console handed over, says what the
    # console must show. A line shown with its start again was handed so, or only drawn so (Wine's
    # console then draws the line again from its start without going back): the program's words
    # on the screen must be the pipe's for one of the two.
    echoes = handed_lines(lines, screen)
    ways = [echoes, lines] if echoes != lines else [lines]
    shown, read_at = [], []
    for oracle_game, fed in zip(oracles, ways):
        said, reads = fed_a_line_at_a_time(
            oracle_game, fed, written if oracle_game is oracles[0] else b"")
        shown.append(said + PAUSE.rstrip() + b"\n")
        read_at.append(reads)
        if interleavings(shown[-1], echoes, screen, reads):
            break
    else:
        raise AssertionError(f"the console showed {screen!r}, not {shown!r} with the lines"
                             f" {ways!r} handed over, each read after that many bytes of it:"
                             f" {read_at!r}")
    if echoes != lines:
        which = "shown" if fed is echoes else "typed"
        print(f"  (the console showed the lines typed {lines!r} as {echoes!r}; the program's"
              f" words were those for the lines {which})", flush=True)
    for oracle_game in oracles[len(shown) :]:
        oracle_game.kill()
        oracle_game.communicate()
    shell.type(b"echo status %ERRORLEVEL%\r")
    _, match = shell.listener.until(re.compile(rb"\nstatus (\d+)\n"))
    assert match[1] == b"0", f"status {match[1]!r}, not 0"
    shell.listener.until(shell.PROMPT)


class BudgetSpent(Exception):
    """The time given is up: no more players."""


def main():
    global PROGRAM, UTF8, PROMPT, WIN, PAUSE, PATIENCE
    parser = argparse.ArgumentParser()
    parser.add_argument("--utf8", action="store_true")
    parser.add_argument("program")
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--player", help="plays this one player, as a failure printed it")
    parser.add_argument("--wine", metavar="LAUNCHER",
                        help="the Windows program, in Wine's console, started with LAUNCHER")
    parser.add_argument("--lines", metavar="CLOCK",
                        help="the program with this clock through a pipe, a line at a time: "
                        "for the browser edition's players (answer_lines)")
    options = parser.parse_args()
    PROGRAM, UTF8 = os.path.abspath(options.program), options.utf8
    if UTF8:
        PROMPT, WIN, PAUSE = UTF8_TEXTS
    generated, played = players, play
    if options.wine:
        LAUNCHER[:] = [os.path.abspath(options.wine)]
        end_to_end.UTF8_EDITION = UTF8
        PATIENCE = end_to_end.PATIENCE = 120.0
        generated, played = (lambda _, utf8: console_players(utf8)), play_in_wine
    if options.lines:
        answer_lines(options.lines)
        return
    if options.player:
        played(eval(options.player))  # pylint: disable=eval-used
        print("it held")
        return
    run_seed = options.seed if options.seed is not None else int.from_bytes(os.urandom(4), "big")
    secrets = {} if options.wine else {clock: secret_at(clock) for clock in CLOCKS}
    where = "in Wine's console" if options.wine else "at a terminal"
    print(f"players {where}, {options.seconds:g} s, --seed {run_seed}", flush=True)

    deadline = time.monotonic() + options.seconds
    tried = {"players": 0, "actions": 0}
    failing = []
    shrinking_ends = None  # once a player has failed: when its shrinking has had its time

    @seed(run_seed)
    @settings(max_examples=1_000_000, deadline=None, database=None, print_blob=True,
              suppress_health_check=list(HealthCheck), verbosity=Verbosity.quiet)
    @given(generated(secrets, UTF8))
    def every_player(player):
        nonlocal shrinking_ends
        if not failing and time.monotonic() > deadline:
            raise BudgetSpent
        # Past its time, shrinking tries no other player: each passes unplayed, and the shortest
        # that failed, played again last, stands.
        if shrinking_ends is not None and time.monotonic() > shrinking_ends \
                and repr(player) != repr(failing[-1]):
            return
        tried["players"] += 1
        tried["actions"] += player.actions()
        try:
            played(player)
        except UnsatisfiedAssumption:
            raise
        except BaseException as error:
            if not failing:
                print(f"found after {tried['players']} players: {player!r}\n  {error!r}",
                      flush=True)
                shrinking_ends = time.monotonic() + SHRINK_SECONDS
            failing.append(player)
            raise

    try:
        every_player()
    except BudgetSpent:
        pass
    except Exception as error:
        for failure in getattr(error, "exceptions", [error]):
            print(*getattr(failure, "__notes__", []), sep="\n")
            print(f"{type(failure).__name__}: {failure}")
        # The player that failed last is the shortest: shrinking ends by playing it again.
        if shrinking_ends is not None and time.monotonic() > shrinking_ends:
            print(f"(shrinking stopped after {SHRINK_SECONDS} s: what Hypothesis says of the"
                  " players after that, unplayed, is not to be believed)")
        if failing:
            print(f"shrunk to: {failing[-1]!r}")
        print(f"FAILED: {tried['players']} players with shrinking; replay with --seed {run_seed},"
              " or the player above with --player")
        sys.exit(1)
    print(f"{tried['players']} players, {tried['actions']} actions: all held", flush=True)


if __name__ == "__main__":
    main()
