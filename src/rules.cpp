#include "rules.h"

#include <cstddef>

bool isValid(const Code &guess) {
    std::array<bool, 10> seen{};
    for (const int digit : guess) {
        // seen is indexed by the digit, so anything else must never reach it.
        if (digit < 0 || digit > 9 || seen[static_cast<std::size_t>(digit)]) {
            return false;
        }
        seen[static_cast<std::size_t>(digit)] = true;
    }
    return true;
}

int checkA(const Code &guess, const Code &answer) {
    int count = 0;
    for (std::size_t i = 0; i < guess.size(); ++i) {
        count += guess[i] == answer[i] ? 1 : 0;
    }
    return count;
}

int checkB(const Code &guess, const Code &answer) {
    int count = 0;
    for (std::size_t i = 0; i < answer.size(); ++i) {
        for (std::size_t j = 0; j < guess.size(); ++j) {
            // A digit in its own place is an A, never also a B.
            if (j != i && guess[j] == answer[i]) {
                ++count;
                break;
            }
        }
    }
    return count;
}
