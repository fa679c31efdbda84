// What the name warnings need of Unicode: canonical decomposition and composition (NFD, NFC),
// case folding, and the characters that do not show. The tables are generated from the Unicode
// Character Database by tools/unicode_tables.py (src/document/unicode_tables.cpp).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace admin_cli::document::unicode {

// The tables, each sorted by its first column.
struct CombiningClass {
    char32_t first;
    char32_t last;
    std::uint8_t value;  // the canonical combining class of [first, last], never 0
};
struct Mapping {
    char32_t code;
    std::uint16_t offset;  // into the table's pool
    std::uint8_t length;
};
struct Composition {
    char32_t first;
    char32_t second;
    char32_t composite;  // the primary composite of first and second
};
struct Range {
    char32_t first;
    char32_t last;
};

extern const std::string_view kVersion;  // of the Unicode Character Database the tables come from
extern const std::span<const CombiningClass> kCombiningClasses;
extern const std::span<const Mapping> kDecompositions;  // full canonical decompositions, Hangul aside
extern const std::span<const char32_t> kDecompositionPool;
extern const std::span<const Composition> kCompositions;  // full composition exclusions left out
extern const std::span<const Mapping> kFoldings;          // full case folding (statuses C and F)
extern const std::span<const char32_t> kFoldingPool;
extern const std::span<const Range> kHidden;

// The code points of UTF-8 `text`; a byte that starts no character as U+FFFD.
std::u32string code_points(std::string_view text);

// `text` in normalization form D (canonical decomposition, combining marks in canonical order).
std::u32string nfd(std::u32string_view text);
// `text` in normalization form C.
std::u32string nfc(std::u32string_view text);
// The full case folding of `text`.
std::u32string case_folded(std::u32string_view text);

// Whether the name `text` (or its code points) is in normalization form C.
bool is_nfc(std::string_view text);
bool is_nfc(std::u32string_view points);
// What two names have in common when they are equal but for letter case and normalization:
// NFD(fold(NFD(text))), the canonical caseless key.
std::u32string caseless_key(std::string_view text);

// Whether `c` does not show: a control, format, private-use or unassigned character, a line or
// paragraph separator, a default-ignorable character other than a variation selector, or one
// that reorders or hides the text around it (json::utf8::reorders_or_hides).
bool hidden(char32_t c);

}  // namespace admin_cli::document::unicode
