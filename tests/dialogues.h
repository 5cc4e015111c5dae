#pragma once

// Whole dialogues of the game: an answer, what the player types, and every byte the game must
// write in reply. The in-process tests play them, and the browser edition's tests hold that
// program to them too.

#include "code.h"
#include "game.h"

#include <string>

namespace dialogues {

using namespace std::string_literals;

// The bytes the player must see, written out here on their own rather than taken from the
// program, so that a wrong byte in the program's texts shows up. One table per edition.
#ifdef TEXTS_UTF8
inline const std::string P =
    "\xE8\xAB\x8B\xE7\x8C\x9C\xE4\xB8\x80\xE5\x80\x8B\x20\x34\x20\xE4\xBD\x8D"
    "\xE6\x95\xB8\xE4\xB8\x8D\xE9\x87\x8D\xE8\xA6\x86\xE7\x9A\x84\xE6\x95\xB8"
    "\xE5\xAD\x97\xEF\xBC\x9A";
inline const std::string WIN = "\xE7\x8C\x9C\xE5\xB0\x8D\xE4\xBA\x86\xEF\xBC\x81\n";
#else
inline const std::string P = "\xBD\xD0\xB2\x71\xA4\x40\xAD\xD3\x20\x34\x20\xA6\xEC\xBC\xC6\xA4\xA3"
                             "\xAD\xAB\xC2\xD0\xAA\xBA\xBC\xC6\xA6\x72\xA1\x47";
inline const std::string WIN = "\xB2\x71\xB9\xEF\xA4\x46\xA1\x49\n";
#endif
inline const std::string END = "\n";

struct DialogueCase {
    const char *what;
    Code answer;
    std::string input;
    std::string output;
    Outcome outcome;
};

inline const Outcome won = Outcome::won;
inline const Outcome ended = Outcome::inputEnded;

inline const DialogueCase cases[] = {
    // Whole games.
    {"repeat partial scores and win",
     {3, 5, 6, 0},
     "1123\n1234\n0356\n3506\n3560\n",
     P + P + "0A1B\n" + P + "0A4B\n" + P + "2A2B\n" + P + "4A0B\n" + WIN,
     won},
    {"first guess right", {0, 1, 2, 3}, "0123\n", P + "4A0B\n" + WIN, won},
    {"leading zero", {3, 2, 1, 0}, "0123\n3210\n", P + "0A4B\n" + P + "4A0B\n" + WIN, won},
    {"windows line ends", {5, 6, 7, 8}, "1234\r\n5678\r\n", P + "0A0B\n" + P + "4A0B\n" + WIN, won},

    // Input is a stream of digits, not of lines.
    {"fifth digit starts the next guess",
     {5, 6, 7, 8},
     "12345\n678\n",
     P + "0A0B\n" + P + "4A0B\n" + WIN,
     won},
    {"blanks tabs and lines between digits",
     {1, 2, 3, 4},
     " 1 2\t3\n\n 4",
     P + "4A0B\n" + WIN,
     won},
    {"guesses on one line",
     {5, 6, 7, 8},
     "1234 8765 5678\n",
     P + "0A0B\n" + P + "0A4B\n" + P + "4A0B\n" + WIN,
     won},
    {"what follows the win is left unread", {5, 6, 7, 8}, "5678 junk", P + "4A0B\n" + WIN, won},
    {"digits after a long run of blanks",
     {5, 6, 7, 8},
     std::string(10000, ' ') + "5678",
     P + "4A0B\n" + WIN,
     won},

    // A stray character costs the guess and the rest of its line, and nothing else.
    {"stray character drops its line",
     {5, 6, 7, 8},
     "12x4 5678\n5678\n",
     P + P + "4A0B\n" + WIN,
     won},
    {"signs are not digits", {5, 6, 7, 8}, "+5678\n-5\n5678\n", P + P + P + "4A0B\n" + WIN, won},
    {"bytes beyond ASCII",
     {5, 6, 7, 8},
     "\xBD\xD0\xFF\x80\n\x00\n5678"s,
     P + P + P + "4A0B\n" + WIN,
     won},
    {"long line after a slip",
     {5, 6, 7, 8},
     "x" + std::string(100000, '1') + "\n5678",
     P + P + "4A0B\n" + WIN,
     won},

    // End of input before the win: no result line for a partial guess, and the line ended.
    {"end before any digit", {5, 6, 7, 8}, "", P + END, ended},
    {"end after blanks only", {5, 6, 7, 8}, " \n\t", P + END, ended},
    {"end inside a guess", {5, 6, 7, 8}, "567", P + END, ended},
    {"end after a scored guess", {5, 6, 7, 8}, "1234\n", P + "0A0B\n" + P + END, ended},
    {"end after a repeated digit", {5, 6, 7, 8}, "1123\n", P + P + END, ended},
    {"end inside a discarded line", {5, 6, 7, 8}, "12x4", P + P + END, ended},
};

} // namespace dialogues
