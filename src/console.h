#pragma once

#include <array>
#include <cstddef>
#include <string_view>

// The game's side of the console. Input is taken in blocks as it arrives and handed out a
// byte at a time; output is gathered and sent only when the game is about to wait for input
// (or is done), so a script reading the prompt never waits on a prompt still held here.
// The buffers are fixed: no input, however long its lines, costs more memory.
struct Console {
    int inputFd;
    int outputFd;
    std::array<char, 4096> input{};
    std::size_t inputStart = 0;
    std::size_t inputEnd = 0;
    bool inputEnded = false;
    std::array<char, 4096> output{};
    std::size_t outputUsed = 0;
};

inline constexpr int endOfInput = -1;
inline constexpr int inputContinued = -2;

// The next input byte (0..255), or endOfInput once input has ended or failed; it stays ended.
// Where input and output are both a terminal, also inputContinued: the game, stopped while it
// waited, is back in the foreground, and the shell has written over the screen meanwhile.
// Nothing was read; reading goes on after it. Output to a pipe or a file never meets it.
int readChar(Console &console);

// Adds text to what goes out at the next flush. A text is never split between two writes.
void writeText(Console &console, std::string_view text);

void flushOutput(Console &console);
