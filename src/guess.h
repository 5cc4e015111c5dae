#pragma once

#include "code.h"
#include "console.h"

// Prompts for a guess until the player has typed four distinct digits, and leaves them in
// guess. Input is one stream, not lines: what follows the fourth digit is where the next
// guess begins. Returns false when input ends before a whole guess has come.
bool getGuessDigits(Code &guess, Console &console);
