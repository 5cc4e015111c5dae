// Coverage-guided fuzzing of the dialogue: any bytes as a game's whole input, against a secret
// drawn from the first four of them, and what the game says checked against the rules.

#include "game.h"
#include "rules.h"
#include "secret.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

const std::string_view prompt = "\xBD\xD0\xB2\x71\xA4\x40\xAD\xD3\x20\x34\x20\xA6\xEC\xBC\xC6"
                                "\xA4\xA3\xAD\xAB\xC2\xD0\xAA\xBA\xBC\xC6\xA6\x72\xA1\x47";
const std::string_view winLine = "\xB2\x71\xB9\xEF\xA4\x46\xA1\x49\n";

[[noreturn]] void fail(const char *what, std::string_view output) {
    std::fprintf(stderr, "dialogue broken: %s\noutput: %.*s\n", what,
                 static_cast<int>(output.size()), output.data());
    std::abort();
}

// The guesses a player typing input has made, read apart from the game: four digit characters
// each, white space between them; anything else costs the guess and the rest of its line.
struct Reading {
    std::vector<Code> scored; // the admissible guesses, up to the right one
    int prompts = 0;
    bool won = false;
};

Reading readAsAPlayerMeantIt(std::string_view input, const Code &secret) {
    Reading reading;
    std::size_t at = 0;
    while (!reading.won) {
        ++reading.prompts;
        Code guess{};
        std::size_t filled = 0;
        while (filled < 4) {
            at = input.find_first_not_of(" \t\n\v\f\r", at);
            if (at == std::string_view::npos) {
                return reading;
            }
            const char c = input[at++];
            if (c < '0' || c > '9') {
                at = input.find('\n', at);
                at = at == std::string_view::npos ? input.size() : at + 1;
                break;
            }
            guess[filled++] = c - '0';
        }
        std::vector<bool> seen(10);
        bool distinct = filled == 4;
        for (std::size_t i = 0; distinct && i < 4; ++i) {
            distinct = !seen[static_cast<std::size_t>(guess[i])];
            seen[static_cast<std::size_t>(guess[i])] = true;
        }
        if (distinct) {
            reading.scored.push_back(guess);
            reading.won = guess == secret;
        }
    }
    return reading;
}

// Checks the output's shape: prompts, each perhaps answered by a well-formed result line, and
// at the end either the win text right after a 4A0B or a lone line end after a prompt.
void checkDialogue(std::string_view output, const Code &secret, const Reading &reading,
                   Outcome outcome) {
    const std::string_view whole = output;
    int prompts = 0;
    std::size_t results = 0;
    while (output.substr(0, prompt.size()) == prompt) {
        output.remove_prefix(prompt.size());
        ++prompts;
        if (output.size() < 5 || output[1] != 'A' || output[3] != 'B' || output[4] != '\n') {
            continue;
        }
        const int a = output[0] - '0';
        const int b = output[2] - '0';
        if (a < 0 || b < 0 || a + b > 4 || (a == 4 && b != 0)) {
            fail("impossible result line", whole);
        }
        if (results == reading.scored.size()) {
            fail("a result line for a guess that was never typed", whole);
        }
        const Code &guess = reading.scored[results++];
        int shared = 0;
        for (const int digit : guess) {
            for (const int secretDigit : secret) {
                shared += digit == secretDigit ? 1 : 0;
            }
        }
        if (a != checkA(guess, secret) || a + b != shared) {
            fail("a result line that does not score the guess typed", whole);
        }
        output.remove_prefix(5);
        if (a == 4) {
            if (output != winLine || outcome != Outcome::won) {
                fail("4A0B not followed by the win text alone", whole);
            }
            output = {};
            break;
        }
    }
    if (outcome == Outcome::won ? !output.empty() : output != "\n") {
        fail("output that does not end as the outcome says", whole);
    }
    if (results != reading.scored.size() || prompts != reading.prompts) {
        fail("prompts or result lines missing", whole);
    }
    if ((outcome == Outcome::won) != reading.won) {
        fail("a win where the secret was not guessed, or none where it was", whole);
    }
}

std::string readAll(int fd) {
    std::string all(static_cast<std::size_t>(lseek(fd, 0, SEEK_END)), '\0');
    if (pread(fd, all.data(), all.size(), 0) != static_cast<ssize_t>(all.size())) {
        std::abort();
    }
    return all;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 4) {
        return 0;
    }
    Code secret{};
    std::size_t drawn = 0;
    setAnswer(secret, [&] { return static_cast<int>(data[drawn++]); });
    const std::string_view input(reinterpret_cast<const char *>(data) + 4, size - 4);

    const int in = memfd_create("input", 0);
    const int out = memfd_create("output", 0);
    if (in < 0 || out < 0 ||
        write(in, input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
        std::abort();
    }
    lseek(in, 0, SEEK_SET);
    Console console{in, out};
    const Outcome outcome = playGame(secret, console);
    const std::string output = readAll(out);
    close(in);
    close(out);

    checkDialogue(output, secret, readAsAPlayerMeantIt(input, secret), outcome);
    return 0;
}
