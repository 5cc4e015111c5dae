#include "platform.h"

#include <io.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

// Standard input and output stay in the C runtime's text mode: a line end goes out as CR LF,
// and CR LF typed or piped in reads as a line end.

std::size_t readSome(int fd, char *buffer, std::size_t size) {
    const int got = _read(fd, buffer, static_cast<unsigned>(size));
    return got > 0 ? static_cast<std::size_t>(got) : 0;
}

void writeAll(int fd, const char *data, std::size_t size) {
    while (size > 0) {
        const int sent = _write(fd, data, static_cast<unsigned>(size));
        if (sent <= 0) {
            return;
        }
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
}

namespace {

// Ctrl-Break still raises its event with processed input off; during the wait it is ignored
// rather than left to end the program with the console in its key-wait mode.
BOOL WINAPI ignoreBreak(DWORD event) {
    return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
}

bool isModifier(WORD key) {
    return key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU || key == VK_CAPITAL ||
           key == VK_NUMLOCK || key == VK_SCROLL || key == VK_LWIN || key == VK_RWIN;
}

// Sleeps until a key other than a lone modifier goes down, as the console's own pause does.
void awaitKey(HANDLE console) {
    INPUT_RECORD record{};
    DWORD count = 0;
    while (ReadConsoleInputW(console, &record, 1, &count) != 0) {
        if (count == 1 && record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
            !isModifier(record.Event.KeyEvent.wVirtualKeyCode)) {
            return;
        }
    }
}

} // namespace

bool isKeyboard(int fd) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

void awaitKeyPress(int fd) {
    const auto input = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    DWORD found = 0;
    if (input == INVALID_HANDLE_VALUE || GetConsoleMode(input, &found) == 0) {
        return;
    }
    // One key, as it is typed: no line input, no echo, Ctrl-C a key like any other. Keys typed
    // before the wait began are not taken as the answer.
    FlushConsoleInputBuffer(input);
    SetConsoleCtrlHandler(ignoreBreak, TRUE);
    SetConsoleMode(input, 0);
    awaitKey(input);
    SetConsoleMode(input, found);
    SetConsoleCtrlHandler(ignoreBreak, FALSE);
}
