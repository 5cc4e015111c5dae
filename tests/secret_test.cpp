#include "rules.h"
#include "secret.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

// Hands out the given results in turn and counts how many were asked for.
struct ScriptedRandom {
    std::vector<int> results;
    std::size_t calls = 0;

    int operator()() { return results.at(calls++); }
};

struct DrawCase {
    std::vector<int> results;
    Code answer;
};

TEST(SetAnswer, TakesEachDigitFromTheSlotTheGeneratorPicks) {
    const DrawCase cases[] = {
        {{0, 0, 0, 0}, {0, 1, 2, 3}},    // the lowest slot left, every time
        {{9, 8, 7, 6}, {9, 0, 1, 2}},    // the highest slot, refilled from the front
        {{13, 4, 100, 7}, {3, 5, 6, 0}}, // the last draw finds the 0 the first one moved
        {{10, 9, 8, 7}, {0, 1, 2, 3}},   // results wrap around the candidates left
        {{2147483647, 2147483647, 2147483647, 2147483647}, {7, 2, 9, 4}},
    };
    for (const auto &c : cases) {
        ScriptedRandom random{c.results};
        Code answer{-1, -1, -1, -1};
        setAnswer(answer, random);
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(random.calls, 4U);
    }
}

// The remainders 10 x 9 x 8 x 7 map one to one onto the 5040 admissible codes: every secret
// can be drawn, and none twice.
TEST(SetAnswer, DrawsEveryAdmissibleCodeFromExactlyOneChoiceOfSlots) {
    std::set<Code> drawn;
    for (int first = 0; first < 10; ++first) {
        for (int second = 0; second < 9; ++second) {
            for (int third = 0; third < 8; ++third) {
                for (int fourth = 0; fourth < 7; ++fourth) {
                    ScriptedRandom random{{first, second, third, fourth}};
                    Code answer{};
                    setAnswer(answer, random);
                    ASSERT_TRUE(isValid(answer));
                    drawn.insert(answer);
                }
            }
        }
    }
    EXPECT_EQ(drawn.size(), 5040U);
}

} // namespace
