#include "platform.h"

#include <emscripten.h>

// In a browser the game's console is a terminal on its page, which the page hands to the
// program as Module.terminal (web/game-run.js): one for input and output alike, so the descriptors
// name nothing here. Reading and the key wait sleep on the page's promises (Asyncify unwinds the
// game's stack meanwhile and rewinds it when the promise settles), so nothing runs while the
// player thinks.

namespace {

// At most size bytes of what the player has typed, once there is any; none at end of input.
EM_ASYNC_JS(int, readFromPage, (char *buffer, int size), {
    const typed = await Module.terminal.read(size);
    HEAPU8.set(typed, buffer);
    return typed.length;
});

// The page may show the bytes later than this returns: it gets a copy of its own.
EM_JS(void, writeToPage, (const char *data, int size),
      { Module.terminal.write(HEAPU8.slice(data, data + size)); });

EM_JS(int, pageHasKeyboard, (), { return Module.terminal.isKeyboard() ? 1 : 0; });

EM_ASYNC_JS(void, awaitKeyFromPage, (), { await Module.terminal.awaitKey(); });

} // namespace

std::size_t readSome(int /*fd*/, char *buffer, std::size_t size) {
    return static_cast<std::size_t>(readFromPage(buffer, static_cast<int>(size)));
}

void writeAll(int /*fd*/, const char *data, std::size_t size) {
    writeToPage(data, static_cast<int>(size));
}

bool isKeyboard(int /*fd*/) {
    return pageHasKeyboard() != 0;
}

KeyWait awaitKeyPress(int /*fd*/) {
    awaitKeyFromPage();
    return KeyWait::pressed;
}
