#pragma once

#include <array>

// A code of the game: four decimal digits, element 0 the leftmost, first typed.
using Code = std::array<int, 4>;
