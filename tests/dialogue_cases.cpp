// Prints the dialogues of dialogues.h for tests in other languages, one JSON object a line:
// {"what": "...", "answer": "3560", "input": HEX, "output": HEX, "won": true}, the bytes as hex.

#include "dialogues.h"

#include <cstdio>
#include <string>

namespace {

std::string hex(const std::string &bytes) {
    std::string digits;
    for (const char byte : bytes) {
        constexpr char hexDigits[] = "0123456789abcdef";
        const auto value = static_cast<unsigned char>(byte);
        digits += hexDigits[value >> 4U];
        digits += hexDigits[value & 0xFU];
    }
    return digits;
}

} // namespace

int main() {
    for (const dialogues::DialogueCase &dialogue : dialogues::cases) {
        std::string answer;
        for (const int digit : dialogue.answer) {
            answer += static_cast<char>('0' + digit);
        }
        std::printf("{\"what\": \"%s\", \"answer\": \"%s\", \"input\": \"%s\", \"output\": \"%s\", "
                    "\"won\": %s}\n",
                    dialogue.what, answer.c_str(), hex(dialogue.input).c_str(),
                    hex(dialogue.output).c_str(),
                    dialogue.outcome == Outcome::won ? "true" : "false");
    }
}
