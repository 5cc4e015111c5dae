#include "game.h"

#include "guess.h"
#include "rules.h"
#include "texts.h"

namespace {

constexpr int allInPlace = 4;

// Both counts lie in 0..4, so the line is always four characters and its end, as in 1A2B.
void writeResultLine(Console &console, int aCount, int bCount) {
    const char line[] = {static_cast<char>('0' + aCount), 'A', static_cast<char>('0' + bCount), 'B',
                         '\n'};
    writeText(console, {line, sizeof line});
}

} // namespace

Outcome playGame(const Code &answer, Console &console) {
    Code guess{};
    int aCount = 0;
    while (aCount != allInPlace) {
        if (!getGuessDigits(guess, console)) {
            // Leaves the shell's next prompt a line of its own.
            writeText(console, texts::lineEnd);
            flushOutput(console);
            return Outcome::inputEnded;
        }
        aCount = checkA(guess, answer);
        writeResultLine(console, aCount, checkB(guess, answer));
    }
    writeText(console, texts::winText);
    writeText(console, texts::lineEnd);
    flushOutput(console);
    return Outcome::won;
}
