#pragma once

#include "code.h"
#include "console.h"

enum class Outcome { won, inputEnded };

// One game against answer: a prompt for each guess, a result line such as 1A2B for each
// admissible one, and the win text after 4A0B. When input ends first, the game ends the
// prompt's line and gives up. All it wrote has been sent when it returns.
Outcome playGame(const Code &answer, Console &console);
