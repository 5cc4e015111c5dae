// The same game as plain buffered stdio renders it (printf, scanf, puts), for the benchmark
// to measure the game against. It is a yardstick, not a second game: it flushes only as stdio
// pleases and stops at the first read that fails.

#include "rules.h"
#include "secret.h"
#include "texts.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

int main() {
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    Code answer{};
    setAnswer(answer, [] { return std::rand(); });

    Code guess{};
    int aCount = 0;
    while (aCount != 4) {
        do {
            std::fwrite(texts::prompt.data(), 1, texts::prompt.size(), stdout);
            if (std::scanf("%1d%1d%1d%1d", &guess[0], &guess[1], &guess[2], &guess[3]) != 4) {
                return EXIT_FAILURE;
            }
        } while (!isValid(guess));
        aCount = checkA(guess, answer);
        std::printf("%1dA%1dB\n", aCount, checkB(guess, answer));
    }
    std::fwrite(texts::winText.data(), 1, texts::winText.size(), stdout);
    std::fputc('\n', stdout);
    return EXIT_SUCCESS;
}
