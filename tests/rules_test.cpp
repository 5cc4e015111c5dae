/*
 * Checks the validity rule and the scoring, first on tables of worked cases, then on every ordered
 * pair of admissible codes. The exhaustive test filters its codes through isValid, so it relies on
 * that function as well. Its yardstick is a count of shared digits that ignores position, worked
 * out apart from checkA and checkB.
 */
#include "rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

struct ValidityCase {
    Code guess;
    bool valid;
};

TEST(IsValid, AcceptsExactlyFourDistinctDigits) {
    const ValidityCase cases[] = {
        {{0, 1, 2, 3}, true},   {{9, 8, 7, 6}, true},   {{1, 1, 2, 3}, false},
        {{1, 2, 3, 1}, false},  {{1, 2, 3, 3}, false},  {{0, 0, 0, 0}, false},
        {{-1, 1, 2, 3}, false}, {{1, 2, 3, 10}, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(isValid(c.guess), c.valid)
            << c.guess[0] << c.guess[1] << c.guess[2] << c.guess[3];
    }
}

struct ScoreCase {
    Code guess;
    Code answer;
    int a;
    int b;
};

TEST(Score, CountsDigitsInPlaceAndElsewhere) {
    // For example, 5162 against 1265 has the 6 in place and 5, 1 and 2 elsewhere: 1A3B.
    const ScoreCase cases[] = {
        {{1, 2, 3, 4}, {1, 2, 3, 4}, 4, 0}, {{1, 2, 3, 4}, {4, 3, 2, 1}, 0, 4},
        {{1, 2, 3, 4}, {5, 6, 7, 8}, 0, 0}, {{1, 2, 3, 4}, {1, 2, 4, 3}, 2, 2},
        {{5, 1, 6, 2}, {1, 2, 6, 5}, 1, 3}, {{0, 1, 2, 3}, {3, 2, 1, 0}, 0, 4},
        {{1, 2, 3, 4}, {3, 5, 6, 0}, 0, 1}, {{0, 3, 5, 6}, {3, 5, 6, 0}, 0, 4},
        {{3, 5, 0, 6}, {3, 5, 6, 0}, 2, 2}, {{9, 0, 7, 1}, {0, 9, 1, 8}, 0, 3},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(checkA(c.guess, c.answer), c.a)
            << c.guess[0] << c.guess[1] << c.guess[2] << c.guess[3] << " against " << c.answer[0]
            << c.answer[1] << c.answer[2] << c.answer[3];
        EXPECT_EQ(checkB(c.guess, c.answer), c.b)
            << c.guess[0] << c.guess[1] << c.guess[2] << c.guess[3] << " against " << c.answer[0]
            << c.answer[1] << c.answer[2] << c.answer[3];
    }
}

std::vector<Code> allAdmissibleCodes() {
    std::vector<Code> codes;
    for (int n = 0; n < 10000; ++n) {
        // Leading zeros count as digits: 123 becomes 0, 1, 2, 3.
        const Code code{n / 1000, n / 100 % 10, n / 10 % 10, n % 10};
        if (isValid(code)) {
            codes.push_back(code);
        }
    }
    return codes;
}

// Needs distinct digits in x, since a repeat counts each time: 1123 against 1456 gives 2.
int sharedDigits(const Code &x, const Code &y) {
    int shared = 0;
    for (const int digit : x) {
        shared += std::count(y.begin(), y.end(), digit) > 0 ? 1 : 0;
    }
    return shared;
}

// Over every pair of admissible codes: A + B is the number of digits the two share, and
// 4A comes exactly when they are equal (and then with 0B).
TEST(Score, AgreesWithSharedDigitsOnEveryPair) {
    const std::vector<Code> codes = allAdmissibleCodes();
    // 10 x 9 x 8 x 7 codes. A fatal check, because an empty list would let the loops below pass
    // with nothing compared.
    ASSERT_EQ(codes.size(), 5040U);
    int mismatches = 0;
    for (const Code &guess : codes) {
        for (const Code &answer : codes) {
            const int a = checkA(guess, answer);
            const int b = checkB(guess, answer);
            const bool right =
                a + b == sharedDigits(guess, answer) && (a == 4) == (guess == answer);
            // Every wrong pair is counted, but only the first five are reported, as there are over
            // 25 million pairs.
            if (!right && ++mismatches <= 5) {
                ADD_FAILURE() << guess[0] << guess[1] << guess[2] << guess[3] << " against "
                              << answer[0] << answer[1] << answer[2] << answer[3] << ": " << a
                              << "A" << b << "B";
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

} // namespace
