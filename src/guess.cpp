#include "guess.h"

#include "rules.h"
#include "texts.h"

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
// prompt rather than one for every character that follows it.
void discardLine(Console &console) {
    int c = readChar(console);
    while (c != '\n' && c != endOfInput) {
        c = readChar(console);
    }
}

// Four fields, each one digit character after any white space.
Reading readDigits(Code &guess, Console &console) {
    for (int &digit : guess) {
        const int c = skipBlanks(console);
        if (c == endOfInput) {
            return Reading::ended;
        }
        if (!isDigit(c)) {
            return Reading::stray;
        }
        digit = c - '0';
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
            discardLine(console);
            break;
        case Reading::ended:
            return false;
        }
    }
}
