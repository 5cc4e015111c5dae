#include "platform.h"

#include <algorithm>
#include <array>
#include <string_view>

#include <io.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

// Standard input and output stay in the C runtime's text mode: a line end goes out to a pipe or
// a file as CR LF, and CR LF typed or piped in reads as a line end.

namespace {

// The console behind fd, or nullptr when fd is a pipe, a file or nothing.
HANDLE consoleOf(int fd) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0 ? handle : nullptr;
}

void writeBytes(int fd, const char *data, std::size_t size) {
    while (size > 0) {
        const int sent = _write(fd, data, static_cast<unsigned>(size));
        if (sent <= 0) {
            return;
        }
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
}

// A console is written here, not through the C runtime's _write, which may convert bytes to a
// console by the runtime's locale (Wine's shows Big5 as Latin-1, whatever the code page). A line
// end goes out as CR LF, as in text mode. The console converts each write on its own, so every
// write holds whole characters: whole texts (writeText), and one longer than a piece here is cut
// before a character, not inside one.
//
// Each edition has its console's unit, the start of a text a piece takes (wholeCharacters), the
// units of a line without its end, at most one a byte (toUnits), and the console's write.
constexpr std::size_t pieceSize = 4096;

#ifdef TEXTS_UTF8

// The UTF-8 edition writes characters, in UTF-16, which a console shows whatever its code
// page; bytes it would show in that code page, which is seldom UTF-8 (950 on a Traditional
// Chinese Windows, 437 or 1252 on most others).
using Unit = wchar_t;

constexpr bool continuesACharacter(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

std::size_t wholeCharacters(std::string_view text) {
    std::size_t taken = std::min(text.size(), pieceSize);
    while (taken < text.size() && taken > 1 && continuesACharacter(text[taken])) {
        --taken;
    }
    return taken;
}

std::size_t toUnits(std::string_view line, Unit *units) {
    return static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, line.data(),
                                                        static_cast<int>(line.size()), units,
                                                        static_cast<int>(line.size())));
}

BOOL writeUnits(HANDLE console, const Unit *units, DWORD count, DWORD *written) {
    return WriteConsoleW(console, units, count, written, nullptr);
}

#else

// The Big5 edition writes its bytes as they are, which a console shows as Chinese at code
// page 950.
using Unit = char;

// A Big5 character is one byte, or two after a byte of 0x81 to 0xFE; the second may be ASCII,
// so characters are counted from the start.
constexpr bool leadsTwoBytes(char byte) {
    return static_cast<unsigned char>(byte) >= 0x81 && static_cast<unsigned char>(byte) != 0xFF;
}

std::size_t wholeCharacters(std::string_view text) {
    std::size_t taken = 0;
    while (taken < text.size()) {
        const std::size_t next = taken + (leadsTwoBytes(text[taken]) ? 2 : 1);
        if (next > pieceSize) {
            return taken;
        }
        taken = next;
    }
    return text.size();
}

std::size_t toUnits(std::string_view line, Unit *units) {
    return line.copy(units, line.size());
}

BOOL writeUnits(HANDLE console, const Unit *units, DWORD count, DWORD *written) {
    return WriteConsoleA(console, units, count, written, nullptr);
}

#endif

// A piece of text in the units the console is written, with CR LF for each line end; returns the
// units written to units, which needs room for two per byte of text.
std::size_t toConsoleText(std::string_view text, Unit *units) {
    std::size_t used = 0;
    for (;;) {
        const std::size_t lineEnd = text.find('\n');
        if (const std::string_view line = text.substr(0, lineEnd); !line.empty()) {
            used += toUnits(line, units + used);
        }
        if (lineEnd == std::string_view::npos) {
            return used;
        }
        units[used++] = '\r';
        units[used++] = '\n';
        text.remove_prefix(lineEnd + 1);
    }
}

void writeToConsole(HANDLE console, std::string_view text) {
    std::array<Unit, 2 * pieceSize> units{};
    while (!text.empty()) {
        const std::size_t taken = wholeCharacters(text);
        const std::size_t count = toConsoleText(text.substr(0, taken), units.data());
        text.remove_prefix(taken);
        for (std::size_t sent = 0; sent < count;) {
            DWORD written = 0;
            if (writeUnits(console, units.data() + sent, static_cast<DWORD>(count - sent),
                           &written) == 0 ||
                written == 0) {
                return;
            }
            sent += written;
        }
    }
}

} // namespace

std::size_t readSome(int fd, char *buffer, std::size_t size) {
    const int got = _read(fd, buffer, static_cast<unsigned>(size));
    return got > 0 ? static_cast<std::size_t>(got) : 0;
}

void writeAll(int fd, const char *data, std::size_t size) {
    if (const HANDLE console = consoleOf(fd); console != nullptr) {
        writeToConsole(console, {data, size});
        return;
    }
    writeBytes(fd, data, size);
}

bool isKeyboard(int fd) {
    return consoleOf(fd) != nullptr;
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

// How long the rest of a paste may take to come after its last part, as on POSIX systems: a slow
// link (a remote session, ssh) delivers it in several parts some milliseconds apart.
constexpr DWORD restOfPaste = 400; // milliseconds

// Drops every input event that follows the key until the console has been quiet for a moment:
// the key's release and the rest of a paste, in however many parts it comes. Left to the shell,
// it would be run as a command. The console's input is signalled while events wait in it.
void dropWhatFollows(HANDLE console) {
    while (WaitForSingleObject(console, restOfPaste) == WAIT_OBJECT_0 &&
           FlushConsoleInputBuffer(console) != 0) {
    }
}

} // namespace

KeyWait awaitKeyPress(int fd) {
    const HANDLE input = consoleOf(fd);
    DWORD found = 0;
    if (input == nullptr || GetConsoleMode(input, &found) == 0) {
        return KeyWait::pressed;
    }
    // One key, as it is typed: no line input, no echo, Ctrl-C a key like any other. Keys typed
    // before the wait began are not taken as the answer.
    FlushConsoleInputBuffer(input);
    SetConsoleCtrlHandler(ignoreBreak, TRUE);
    SetConsoleMode(input, 0);
    awaitKey(input);
    dropWhatFollows(input);
    SetConsoleMode(input, found);
    // Anything that came in the instant since the last look goes too.
    FlushConsoleInputBuffer(input);
    SetConsoleCtrlHandler(ignoreBreak, FALSE);
    return KeyWait::pressed;
}
