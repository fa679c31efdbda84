// The JSON reader's own syntax errors, and the one place where an error is shown with its position
// (span.hpp's) and the line it stands on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "json/span.hpp"

namespace admin_cli::json {

// Every syntax error that the reader reports. The messages stand in one table in error.cpp.
enum class Error : std::uint8_t {
    kUnexpectedEnd,           // the text ended inside a value
    kTrailingCharacters,      // something after the top-level value, or after the last wanted element
    kTrailingComma,           // a comma right before `]` or `}`
    kExpectedValue,           // no value starts here
    kExpectedKey,             // an object member does not start with a string
    kExpectedColon,           // no `:` after an object key
    kExpectedCommaOrBracket,  // inside an array, after an element
    kExpectedCommaOrBrace,    // inside an object, after a member
    kInvalidLiteral,          // a misspelt `true`, `false` or `null`
    kLeadingZero,             // a digit after a leading `0`
    kExpectedDigit,           // a number lacks a digit (after `-`, `.` or the exponent mark)
    kNumberTooLarge,          // a finite number beyond the range of a double
    kInvalidEscape,           // `\` before a printable character that starts no escape (detail: it)
    kInvalidEscapeByte,       // `\` before a control or non-ASCII byte (detail: the byte)
    kInvalidUnicodeEscape,    // `\u` not followed by four hex digits
    kUnpairedSurrogate,       // a UTF-16 surrogate escape without its partner (detail: the code unit)
    kControlCharacter,        // a raw byte below 0x20 inside a string (detail: the byte)
    kInvalidUtf8,             // a byte sequence that is not UTF-8
    kTooDeep,                 // arrays and objects nested too deep (detail: the limit)
};

// A syntax error: what and where (the byte offset of the offending character, or the text's
// length for an unexpected end), with a detail that some messages show.
struct SyntaxError {
    Error code = Error::kUnexpectedEnd;
    std::size_t offset = 0;
    std::uint32_t detail = 0;

    friend bool operator==(const SyntaxError&, const SyntaxError&) = default;
};

// The message of `error`, without its position, e.g. "invalid escape `\q`".
std::string message(const SyntaxError& error);

// Shows an error for a person, in three lines each ending in `\n`:
//   <message> at line <L> column <C>
//   <the line of `text` that holds the offset, without its line break>
//   <a caret line: the shown line's tabs copied and a space for every other character before the
//    column, then `^`, so that it lines up at any tab width>
// The second line is shown through displayable. A line longer than kErrorWindow characters is shown
// as a window of at most that many characters around the column, with `...` where it is cut, and
// the caret line follows the window.
std::string format_error(std::string_view text, std::string_view message, std::size_t offset);

// The most characters of a document line that format_error shows.
inline constexpr std::size_t kErrorWindow = 120;

// How displayable shows a tab: as it stands (text whose columns a caret line follows), or escaped
// as `\t` with each backslash doubled, `\\` (text where a tab separates fields, as in
// `registry_tool signatures`: a tab and the two characters `\t` then show differently).
enum class Tabs : std::uint8_t { kKeep, kEscape };

// `text` as it may be shown on a terminal, the one display function for every text that comes
// from outside (document values, file names, arguments): every control character but tab (C0, DEL
// and C1, line breaks included) and every byte that is not UTF-8 becomes U+FFFD, one for each;
// characters that reorder, hide or break what is shown (the bidirectional controls U+202A to
// U+202E and U+2066 to U+2069, the zero-width and invisible U+200B to U+200F, U+2060 and U+FEFF,
// the separators U+2028 and U+2029) are written escaped, as `\u{202e}`; everything else stays as
// it is. So a text cannot send terminal control sequences, display reversed or hidden, or leave
// its line.
std::string displayable(std::string_view text, Tabs tabs = Tabs::kKeep);

}  // namespace admin_cli::json
