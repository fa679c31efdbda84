// The phrases of messages: keys and numbers in backquotes, texts quoted, and how a value that is
// not what a reader wanted is named ("integer `7`", "string \"x\"", "sequence"); one phrase for
// every record, table and document that the project reads.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "json/reader.hpp"

namespace admin_cli::json {

// A key or a number as messages show them, in backquotes.
inline std::string ticked(std::string_view text) { return "`" + std::string(text) + "`"; }
inline std::string ticked(std::size_t number) { return ticked(std::to_string(number)); }

// "integer `7`", "integer `-7`" (as written), "floating point `7.5`" (shortest round-trip form; a
// whole number keeps a fraction, `9.0`, so that it does not read like an integer).
std::string number_phrase(const Number& number);

// What quoted_text does with control characters: writes them as \n, \r, \t or \u{hex}, or
// keeps them as they are (for texts that reach a terminal only through json::displayable).
enum class Controls { kEscaped, kKept };

// `"text"`, with `"` and `\` escaped by a backslash and control characters as `controls` says:
// the one quoting of a text in the messages of both programs.
std::string quoted_text(std::string_view text, Controls controls = Controls::kEscaped);

// `string "text"`, the text as quoted_text writes it.
std::string string_phrase(std::string_view text);

// A value found where another kind was wanted: its phrase, and the offset that an error about it
// names (a scalar's last character; an array's or object's opening bracket).
struct Found {
    std::string phrase;
    std::size_t offset = 0;
};

// Reads the next value, of `kind` (as peek() told it), far enough to name it: a scalar is read
// whole (a malformed one is the reader's syntax error instead, and this returns false), an array
// or object is not entered. `scratch` is a buffer for the moment.
[[nodiscard]] bool read_found(Reader& reader, Kind kind, std::string& scratch, Found& found);

}  // namespace admin_cli::json
