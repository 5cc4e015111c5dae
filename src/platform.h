#pragma once

#include <cstddef>

// What the game needs of the operating system, one source file per platform.

inline constexpr int standardInput = 0;
inline constexpr int standardOutput = 1;

// Waits for input and reads what there is, at most size bytes. Returns 0 at end of input and
// on a read error: either way no guess can come any more.
std::size_t readSome(int fd, char *buffer, std::size_t size);

// Writes all of data. A failed write is dropped: the player has no other channel to be told
// on, and the game goes on until its input ends.
void writeAll(int fd, const char *data, std::size_t size);

// True when fd is a terminal (on Windows, a console) at which a person can press a key.
bool isKeyboard(int fd);

// Waits for one key at the keyboard fd, unechoed; keys typed before the wait began don't
// count. The keyboard is left as it was found, also when a signal ends the program during the
// wait: the program then ends by that signal once the keyboard is restored.
void awaitKeyPress(int fd);
