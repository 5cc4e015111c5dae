#pragma once

#include "code.h"

// True when the four digits of guess are pairwise distinct (and each is a digit at all).
bool isValid(const Code &guess);

// The digits that are right and in the right position.
int checkA(const Code &guess, const Code &answer);

// The digits of the answer that the guess holds in another position.
int checkB(const Code &guess, const Code &answer);
