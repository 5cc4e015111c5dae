#pragma once

#include <string_view>

// What the game says. The Chinese texts are written as they stand, with no conversion at run
// time: Big5 (code page 950) bytes, as the game has always spoken, or UTF-8 in the edition
// built with TEXTS_UTF8 for today's terminals. Every other byte is the same in both.
//
// The prompt has no line end: the player types the guess on the same line. The pause text is
// what a Traditional Chinese console shows while it waits for a key.
namespace texts {

#ifdef TEXTS_UTF8

// 請猜一個 4 位數不重覆的數字：
inline constexpr std::string_view prompt = "\xE8\xAB\x8B" // 請
                                           "\xE7\x8C\x9C" // 猜
                                           "\xE4\xB8\x80" // 一
                                           "\xE5\x80\x8B" // 個
                                           " 4 "
                                           "\xE4\xBD\x8D"  // 位
                                           "\xE6\x95\xB8"  // 數
                                           "\xE4\xB8\x8D"  // 不
                                           "\xE9\x87\x8D"  // 重
                                           "\xE8\xA6\x86"  // 覆
                                           "\xE7\x9A\x84"  // 的
                                           "\xE6\x95\xB8"  // 數
                                           "\xE5\xAD\x97"  // 字
                                           "\xEF\xBC\x9A"; // ：

// 猜對了！
inline constexpr std::string_view winText = "\xE7\x8C\x9C"  // 猜
                                            "\xE5\xB0\x8D"  // 對
                                            "\xE4\xBA\x86"  // 了
                                            "\xEF\xBC\x81"; // ！

// 請按任意鍵繼續 . . .
inline constexpr std::string_view pauseText = "\xE8\xAB\x8B" // 請
                                              "\xE6\x8C\x89" // 按
                                              "\xE4\xBB\xBB" // 任
                                              "\xE6\x84\x8F" // 意
                                              "\xE9\x8D\xB5" // 鍵
                                              "\xE7\xB9\xBC" // 繼
                                              "\xE7\xBA\x8C" // 續
                                              " . . . ";

static_assert(prompt.size() == 42 && winText.size() == 12 && pauseText.size() == 28);

#else

// 請猜一個 4 位數不重覆的數字：
inline constexpr std::string_view prompt = "\xBD\xD0" // 請
                                           "\xB2\x71" // 猜
                                           "\xA4\x40" // 一
                                           "\xAD\xD3" // 個
                                           " 4 "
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
inline constexpr std::string_view pauseText = "\xBD\xD0" // 請
                                              "\xAB\xF6" // 按
                                              "\xA5\xF4" // 任
                                              "\xB7\x4E" // 意
                                              "\xC1\xE4" // 鍵
                                              "\xC4\x7E" // 繼
                                              "\xC4\xF2" // 續
                                              " . . . ";

static_assert(prompt.size() == 29 && winText.size() == 8 && pauseText.size() == 21);

#endif

inline constexpr std::string_view lineEnd = "\n";
// Back to the start of the line, where a text said again covers itself.
inline constexpr std::string_view lineStart = "\r";

} // namespace texts
