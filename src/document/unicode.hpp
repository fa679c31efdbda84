// What the name warnings need of Unicode: canonical decomposition and composition (NFD, NFC),
// case folding, and the characters that do not show, all from libutf8proc's database.
#pragma once

#include <string>
#include <string_view>

namespace admin_cli::document::unicode {

// The version of the Unicode Character Database that the name warnings follow; the library linked
// in must carry this one (a test holds it to the library and to the installed database).
inline constexpr std::string_view kVersion = "15.0.0";

// The version of the Unicode Character Database of the library linked in.
std::string_view library_version();

// The code points of UTF-8 `text`; a byte that starts no character as U+FFFD.
std::u32string code_points(std::string_view text);

// `text` in normalization form D (canonical decomposition, combining marks in canonical order).
std::u32string nfd(std::u32string_view text);
// `text` in normalization form C.
std::u32string nfc(std::u32string_view text);
// The full case folding of `text` (the foldings of status C and F).
std::u32string case_folded(std::u32string_view text);

// The functions on names below that take UTF-8 answer an ASCII name (is_ascii, text.hpp) from its
// bytes: its code points are its bytes, so it is in NFC, and its caseless key is its ASCII lower
// case. Only other names are decoded; the answers equal those of the functions on code points.

// Whether the name `text` (or its code points) is in normalization form C.
bool is_nfc(std::string_view text);
bool is_nfc(std::u32string_view points);

// What two names have in common when they are equal but for letter case and normalization:
// NFD(fold(NFD(text))), the canonical caseless key, as UTF-8, so that keys compare as bytes.
// The first form writes the key of `text` to `key` (replacing what it held), which spares an
// allocation per name when `key` is used again.
void caseless_key(std::string_view text, std::string& key);
std::string caseless_key(std::u32string_view points);

// Whether the name `text` holds a character that does not show (hidden).
bool has_hidden(std::string_view text);

// Whether `c` does not show: a control, format, private-use or unassigned character, a line or
// paragraph separator, a default-ignorable character other than a variation selector, or one
// that reorders or hides the text around it (json::utf8::reorders_or_hides).
bool hidden(char32_t c);

}  // namespace admin_cli::document::unicode
