#include "console.h"

#include "platform.h"

#include <algorithm>

int readChar(Console &console) {
    if (console.inputStart == console.inputEnd) {
        if (console.inputEnded) {
            return endOfInput;
        }
        // The game is about to wait for the player, who must first see all it has said.
        flushOutput(console);
        console.inputStart = 0;
        console.inputEnd = readSome(console.inputFd, console.input.data(), console.input.size());
        if (console.inputEnd == 0) {
            console.inputEnded = true;
            return endOfInput;
        }
    }
    return static_cast<unsigned char>(console.input[console.inputStart++]);
}

void writeText(Console &console, std::string_view text) {
    while (!text.empty()) {
        if (console.outputUsed == console.output.size()) {
            flushOutput(console);
        }
        const std::size_t room = console.output.size() - console.outputUsed;
        const std::size_t taken = std::min(room, text.size());
        std::copy_n(text.data(), taken, console.output.data() + console.outputUsed);
        console.outputUsed += taken;
        text.remove_prefix(taken);
    }
}

void flushOutput(Console &console) {
    writeAll(console.outputFd, console.output.data(), console.outputUsed);
    console.outputUsed = 0;
}
