#include "dialogues.h"
#include "game.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#ifdef _WIN32
#define fileno _fileno
#endif

namespace dialogues {

// A failing case is named by what it is about, not by its bytes.
void PrintTo(const DialogueCase &c, std::ostream *os) {
    *os << c.what;
}

} // namespace dialogues

namespace {

using namespace dialogues;

using File = std::unique_ptr<std::FILE, int (*)(std::FILE *)>;

File temporaryFile() {
    return {std::tmpfile(), &std::fclose};
}

struct Transcript {
    Outcome outcome;
    std::string output;
};

// Plays a game with input as the whole of standard input, and gives back all it wrote.
Transcript play(const Code &answer, const std::string &input) {
    const File in = temporaryFile();
    const File out = temporaryFile();
    std::fwrite(input.data(), 1, input.size(), in.get());
    std::fflush(in.get());
    std::rewind(in.get());

    Console console{fileno(in.get()), fileno(out.get())};
    const Outcome outcome = playGame(answer, console);

    std::string output;
    std::rewind(out.get());
    for (int c = std::getc(out.get()); c != EOF; c = std::getc(out.get())) {
        output += static_cast<char>(c);
    }
    return {outcome, output};
}

// Test names from the cases' descriptions: letters and digits only, as GoogleTest wants.
std::string caseName(const testing::TestParamInfo<DialogueCase> &info) {
    std::string name;
    bool startsWord = true;
    for (const char *c = info.param.what; *c != '\0'; ++c) {
        const auto letter = static_cast<unsigned char>(*c);
        if (std::isalnum(letter) != 0) {
            name += static_cast<char>(startsWord ? std::toupper(letter) : letter);
        }
        startsWord = std::isalnum(letter) == 0;
    }
    return name;
}

class Dialogue : public testing::TestWithParam<DialogueCase> {};

TEST_P(Dialogue, WritesExactlyTheseBytes) {
    const DialogueCase &c = GetParam();
    const Transcript transcript = play(c.answer, c.input);
    EXPECT_EQ(transcript.output, c.output);
    EXPECT_EQ(transcript.outcome, c.outcome);
}

INSTANTIATE_TEST_SUITE_P(Games, Dialogue, testing::ValuesIn(cases), caseName);

// A whole game, its input cut after every byte in turn: each cut ends the game with one line
// end after the last prompt, and scores only the guesses typed in full before the cut.
TEST(EndOfInput, AtEveryByteOfAWholeGame) {
    const std::string input = "1123\n1234\n0356\n3506\n3560\n";
    struct Step {
        std::size_t typedBy; // bytes of input that hold the guess in full
        std::string said;    // what the game says once it has the guess
    };
    const Step steps[] = {
        {4, P}, {9, "0A1B\n" + P}, {14, "0A4B\n" + P}, {19, "2A2B\n" + P}, {24, "4A0B\n" + WIN}};
    for (std::size_t cut = 0; cut <= input.size(); ++cut) {
        std::string expected = P;
        for (const Step &step : steps) {
            expected += cut >= step.typedBy ? step.said : "";
        }
        const bool won = cut >= steps[4].typedBy;
        const Transcript transcript = play({3, 5, 6, 0}, input.substr(0, cut));
        EXPECT_EQ(transcript.output, won ? expected : expected + END) << "cut after " << cut;
        EXPECT_EQ(transcript.outcome, won ? Outcome::won : Outcome::inputEnded) << cut;
    }
}

} // namespace
