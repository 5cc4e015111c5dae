#include "console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#if defined(__linux__)
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Every write the console makes, each received whole: a sequenced-packet socket keeps the
// bounds of what was written.
class ConsoleWrites : public testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends), 0); }
    void TearDown() override {
        close(ends[0]);
        close(ends[1]);
    }

    std::vector<std::string> writesMade() {
        close(ends[1]);
        std::vector<std::string> writes;
        std::vector<char> packet(1 << 16);
        for (ssize_t got; (got = recv(ends[0], packet.data(), packet.size(), 0)) > 0;) {
            writes.emplace_back(packet.data(), static_cast<std::size_t>(got));
        }
        ends[1] = -1;
        return writes;
    }

    int ends[2] = {-1, -1};
};

// Texts of an odd length, so that the buffer fills in the middle of one; each in brackets.
std::string text(int number) {
    std::string numbered = "[" + std::to_string(number);
    return numbered + std::string(41 - numbered.size() - 1, '.') + "]";
}

TEST_F(ConsoleWrites, NeverSplitATextBetweenTwoWrites) {
    Console console{-1, ends[1]};
    std::string all;
    for (int number = 0; number < 500; ++number) {
        writeText(console, text(number));
        all += text(number);
    }
    const std::string longText = "[" + std::string(5000, '=') + "]";
    writeText(console, longText);
    writeText(console, text(500));
    flushOutput(console);
    all += longText + text(500);

    const std::vector<std::string> writes = writesMade();
    ASSERT_GT(writes.size(), 2U); // the buffer did fill up, more than once
    std::string received;
    for (const std::string &write : writes) {
        EXPECT_EQ(write.front(), '[') << "a write began inside a text";
        EXPECT_EQ(write.back(), ']') << "a write ended inside a text";
        EXPECT_LE(write.size(), console.output.size() + longText.size());
        received += write;
    }
    EXPECT_EQ(received, all);
    EXPECT_NE(std::find(writes.begin(), writes.end(), longText), writes.end())
        << "a text longer than the buffer went out in pieces";
}

} // namespace
#endif
