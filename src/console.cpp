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
        console.inputEnd = 0;
        std::size_t got = readSome(console.inputFd, console.input.data(), console.input.size());
        while (got == readContinued) {
            // Only a screen is written over: a pipe or a file goes on as it was.
            if (isKeyboard(console.outputFd)) {
                return inputContinued;
            }
            got = readSome(console.inputFd, console.input.data(), console.input.size());
        }
        console.inputEnd = got;
        if (console.inputEnd == 0) {
            console.inputEnded = true;
            return endOfInput;
        }
    }
    return static_cast<unsigned char>(console.input[console.inputStart++]);
}

void writeText(Console &console, std::string_view text) {
    // Each text goes out whole, in one write: a console that converts what it is written would
    // garble a character split between two.
    if (text.size() > console.output.size() - console.outputUsed) {
        flushOutput(console);
    }
    if (text.size() > console.output.size()) {
        writeAll(console.outputFd, text.data(), text.size());
        return;
    }
    std::copy_n(text.data(), text.size(), console.output.data() + console.outputUsed);
    console.outputUsed += text.size();
}

void flushOutput(Console &console) {
    writeAll(console.outputFd, console.output.data(), console.outputUsed);
    console.outputUsed = 0;
}
