#pragma once
// Small edits of plain text shared by settings, headers, typed fields and folder names: blanks at
// the ends, ASCII letter case, and replacing every occurrence of a piece.

#include <string>
#include <string_view>

// Spaces, tabs and line breaks: the blanks a typed value or a header line carries at its ends.
inline constexpr std::string_view kBlanks = " \t\r\n";

// The text without `blanks` at either end.
[[nodiscard]] std::string_view TrimBlanks(std::string_view text, std::string_view blanks = kBlanks);

// True when the text is empty or holds only `blanks`.
[[nodiscard]] bool IsBlank(std::string_view text, std::string_view blanks = kBlanks);

// a-z become A-Z; every other byte stays, so UTF-8 stays valid.
[[nodiscard]] std::string UpperAscii(std::string_view text);

// Every occurrence of `from` replaced by `to`, left to right, never inside a replacement; an
// empty `from` changes nothing.
[[nodiscard]] std::string ReplaceAll(std::string text, std::string_view from, std::string_view to);
