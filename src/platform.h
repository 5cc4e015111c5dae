#pragma once

#include <cstddef>

// What the game needs of the operating system, one source file per platform.

inline constexpr int standardInput = 0;
inline constexpr int standardOutput = 1;

// Waits for input and reads what there is, at most size bytes. Returns 0 at end of input and
// on a read error: either way no guess can come any more. Input left non-blocking is waited for
// all the same. On POSIX systems, at a terminal, it may instead return readContinued.
std::size_t readSome(int fd, char *buffer, std::size_t size);

// What readSome returns, having read nothing, when the program waited at a terminal, was stopped
// and is continued in the foreground (fg, after a stop or after bg): meanwhile the shell has
// written its job messages over the screen, so a prompt is due again before the next read. Not
// after a stop no shell saw (continued from outside, the terminal never the shell's): the line
// being typed is still on the screen.
inline constexpr std::size_t readContinued = static_cast<std::size_t>(-1);

// Writes all of data, waiting for output left non-blocking to take it. A failed write is
// dropped: the player has no other channel to be told on, and the game goes on until its input
// ends.
void writeAll(int fd, const char *data, std::size_t size);

// True when fd is a terminal (on Windows, a console) at which a person can press a key.
bool isKeyboard(int fd);

// How a wait for a key ended.
enum class KeyWait {
    pressed,   // a key came, or the keyboard went away
    continued, // the program was stopped and is continued in the foreground: meanwhile the shell
               // has written over the screen, and the wait has yet to take its key
};

// Waits for one key at the keyboard fd, unechoed; keys typed before the wait began don't
// count. The key is taken whole, however many bytes a terminal sends it as (an arrow, Delete, a
// function key, a character of several bytes), even when a slow link splits them (the rest of
// an unfinished sequence or character may come up to 0.8 s later; after a lone ESC, 0.1 s); and
// all that came with it or follows it until the keyboard has been quiet for 0.4 s (the rest of a
// paste, in as many parts as the link makes of it) is dropped: the shell gets none of it. The
// keyboard is left as it was found, however the wait ends. On POSIX systems a signal that ends a
// program by default and can be caught (HUP, INT, QUIT, TERM, USR1, USR2, ALRM, VTALRM, PROF,
// XCPU, XFSZ, PIPE) first restores the keyboard, then ends the program as it would have, with the
// same status; one the program was started with ignored or blocked is left so. A stop (STOP,
// TSTP) leaves the keyboard to the shell, which sets its own mode; once the program is back in
// the foreground (fg, after a stop or after bg) the wait returns continued, to be called again.
// On Windows, Ctrl-C is a key like any other during the wait, and Ctrl-Break is ignored.
KeyWait awaitKeyPress(int fd);
