// 1a2b: find the four distinct digits the program has drawn. Each guess is answered with the
// digits in place (A) and the digits elsewhere (B), until 4A0B.

#include "code.h"
#include "console.h"
#include "game.h"
#include "pause.h"
#include "platform.h"
#include "secret.h"

#include <cstdlib>
#include <ctime>

int main() {
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    Code answer{};
    setAnswer(answer, [] { return std::rand(); });

    Console console{standardInput, standardOutput};
    if (playGame(answer, console) == Outcome::inputEnded) {
        return EXIT_FAILURE;
    }
    pauseAfterWin(console);
    return EXIT_SUCCESS;
}
