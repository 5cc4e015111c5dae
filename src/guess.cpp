#include "guess.h"

#include "rules.h"
#include "texts.h"

#include <array>
#include <cstddef>
#include <tuple>

namespace {

enum class Reading { complete, stray, ended };

// White space as the C library's scanf skips it between fields.
constexpr bool isBlank(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

constexpr bool isDigit(int c) {
    return c >= '0' && c <= '9';
}

int skipBlanks(Console &console) {
    int c = readChar(console);
    while (isBlank(c)) {
        c = readChar(console);
    }
    return c;
}

// After a stray character the rest of its line goes as well, so that one slip costs one
// prompt rather than one for every character that follows it. A stop ends the line too (the
// terminal drops a line not yet ended at Ctrl-Z): returns inputContinued then.
int discardLine(Console &console) {
    int c = readChar(console);
    while (c != '\n' && c != endOfInput && c != inputContinued) {
        c = readChar(console);
    }
    return c;
}

// Back in the foreground after a stop, the game finds its prompt's line lost under the shell's
// job messages: it asks again, at the start of the line, showing the digits of the guess it
// has taken so far.
void promptAgain(Console &console, const Code &guess, std::size_t taken) {
    std::array<char, std::tuple_size_v<Code>> digits{};
    for (std::size_t i = 0; i < taken; ++i) {
        digits[i] = static_cast<char>('0' + guess[i]);
    }
    writeText(console, texts::lineStart);
    writeText(console, texts::prompt);
    writeText(console, {digits.data(), taken});
}

// Four fields, each one digit character after any white space.
Reading readDigits(Code &guess, Console &console) {
    std::size_t taken = 0;
    while (taken < guess.size()) {
        const int c = skipBlanks(console);
        if (c == inputContinued) {
            promptAgain(console, guess, taken);
            continue;
        }
        if (c == endOfInput) {
            return Reading::ended;
        }
        if (!isDigit(c)) {
            return Reading::stray;
        }
        guess[taken++] = c - '0';
    }
    return Reading::complete;
}

} // namespace

bool getGuessDigits(Code &guess, Console &console) {
    for (;;) {
        writeText(console, texts::prompt);
        switch (readDigits(guess, console)) {
        case Reading::complete:
            if (isValid(guess)) {
                return true;
            }
            break;
        case Reading::stray:
            if (discardLine(console) == inputContinued) {
                writeText(console, texts::lineStart); // the prompt again, as after any stop
            }
            break;
        case Reading::ended:
            return false;
        }
    }
}
