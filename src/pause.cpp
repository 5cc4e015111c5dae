#include "pause.h"

#include "platform.h"
#include "texts.h"

void pauseAfterWin(Console &console) {
    if (!isKeyboard(console.inputFd)) {
        return;
    }
    writeText(console, texts::pauseText);
    flushOutput(console);
    awaitKeyPress(console.inputFd);
    writeText(console, texts::lineEnd);
    flushOutput(console);
}
