#include "pause.h"

#include "platform.h"
#include "texts.h"

void pauseAfterWin(Console &console) {
    if (!isKeyboard(console.inputFd)) {
        return;
    }
    writeText(console, texts::pauseText);
    flushOutput(console);
    while (awaitKeyPress(console.inputFd) == KeyWait::continued) {
        // Stopped and brought back, the wait has lost its line to the shell's job messages: it
        // says again, from the start of the line, that a key is awaited.
        writeText(console, texts::lineStart);
        writeText(console, texts::pauseText);
        flushOutput(console);
    }
    writeText(console, texts::lineEnd);
    flushOutput(console);
}
