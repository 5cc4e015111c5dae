#pragma once

#include "console.h"

// The closing wait after a win. When the console's input is a keyboard: shows the pause text,
// waits for any key and ends the line. Otherwise nobody can press a key, and it returns at
// once without a word.
void pauseAfterWin(Console &console);
