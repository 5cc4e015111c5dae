#pragma once

#include <string_view>

// What the game says. The Chinese texts are Big5 (code page 950) bytes, written as they
// stand with no conversion; the console's code page decides how they look.
namespace texts {

// 請猜一個 4 位數不重覆的數字：
// No line end: the player types the guess on the same line.
inline constexpr std::string_view prompt = "\xBD\xD0"  // 請
                                           "\xB2\x71"  // 猜
                                           "\xA4\x40"  // 一
                                           "\xAD\xD3"  // 個
                                           " 4 "       //
                                           "\xA6\xEC"  // 位
                                           "\xBC\xC6"  // 數
                                           "\xA4\xA3"  // 不
                                           "\xAD\xAB"  // 重
                                           "\xC2\xD0"  // 覆
                                           "\xAA\xBA"  // 的
                                           "\xBC\xC6"  // 數
                                           "\xA6\x72"  // 字
                                           "\xA1\x47"; // ：

// 猜對了！
inline constexpr std::string_view winText = "\xB2\x71"  // 猜
                                            "\xB9\xEF"  // 對
                                            "\xA4\x46"  // 了
                                            "\xA1\x49"; // ！

// 請按任意鍵繼續 . . .
// What a Traditional Chinese console shows while it waits for a key; the cursor stays on
// this line until the key comes.
inline constexpr std::string_view pauseText = "\xBD\xD0" // 請
                                              "\xAB\xF6" // 按
                                              "\xA5\xF4" // 任
                                              "\xB7\x4E" // 意
                                              "\xC1\xE4" // 鍵
                                              "\xC4\x7E" // 繼
                                              "\xC4\xF2" // 續
                                              " . . . ";

inline constexpr std::string_view lineEnd = "\n";

static_assert(prompt.size() == 29 && winText.size() == 8 && pauseText.size() == 21);

} // namespace texts
