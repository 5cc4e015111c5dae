#pragma once

#include "code.h"

#include <cstddef>
#include <numeric>

// Draws the secret: four distinct digits taken from 0..9 without replacement, by the first
// four steps of a forward Fisher-Yates shuffle. nextRandom is called exactly four times and
// must yield non-negative integers; the remainder is used as it is, bias and all.
template <typename Random> void setAnswer(Code &answer, Random &&nextRandom) {
    std::array<int, 10> pool{};
    std::iota(pool.begin(), pool.end(), 0);
    for (std::size_t i = 0; i < answer.size(); ++i) {
        const auto candidates = static_cast<unsigned>(pool.size() - i);
        const std::size_t slot = i + static_cast<unsigned>(nextRandom()) % candidates;
        answer[i] = pool[slot];
        // pool[i] is never read again, so only the freed slot needs the candidate it held.
        pool[slot] = pool[i];
    }
}
