// Positions as the language server protocol counts them: 0-based lines and characters counted in
// the position encoding that the server and its client agreed on, and the one index that turns
// byte offsets of a document's text into such positions and back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "json/span.hpp"

namespace admin_cli::lsp {

// The position encodings the server speaks: characters as UTF-8 bytes, UTF-16 code units (the
// protocol's default) or Unicode code points.
enum class Encoding : std::uint8_t { kUtf8, kUtf16, kUtf32 };

// "utf-8", "utf-16" or "utf-32", as the protocol names them; the view is static.
std::string_view encoding_name(Encoding encoding);
// The encoding of protocol name `name`, or nothing for one the server does not speak.
std::optional<Encoding> encoding_named(std::string_view name);

// A place in a text: 0-based line and character, the character in an encoding.
struct Position {
    std::size_t line = 0;
    std::size_t character = 0;

    friend bool operator==(const Position&, const Position&) = default;
};

struct Range {
    Position start;
    Position end;

    friend bool operator==(const Range&, const Range&) = default;
};

// The lines of one text, for positions in `encoding`, on the text's index of lines. A line ends
// after each line feed (a carriage return before it belongs to the line end); the text must be
// UTF-8 (a byte that starts no character counts as one character) and outlive the index.
class LineIndex {
public:
    LineIndex(std::string_view text, Encoding encoding);

    // The position of byte `offset` (clamped to the text's end); an offset inside a character
    // stands at that character.
    [[nodiscard]] Position position(std::size_t offset) const;
    // The byte offset of `position`: a line past the last one is the end of the text, a character
    // past its line's end is the line's end (before its line break), as the protocol asks.
    [[nodiscard]] std::size_t offset(Position position) const;
    // The range of bytes `offset` to `end_offset`.
    [[nodiscard]] Range range(std::size_t offset, std::size_t end_offset) const {
        return {position(offset), position(end_offset)};
    }
    [[nodiscard]] std::string_view text() const { return text_; }
    // The offset of the end of line `line` (before its line break); the text's end past the last.
    [[nodiscard]] std::size_t line_end(std::size_t line) const;

private:
    // The number of lines as the protocol counts them: a final line feed starts one more, empty.
    [[nodiscard]] std::size_t lines() const;

    std::string_view text_;
    Encoding encoding_;
    mutable json::LineIndex lines_;  // the text's one index of lines (from 1)
    // The last position found, so that many offsets of one long line in increasing order are
    // counted on from the one before rather than from the line's start.
    mutable std::size_t cached_line_ = 0;
    mutable std::size_t cached_offset_ = 0;
    mutable std::size_t cached_units_ = 0;
};

}  // namespace admin_cli::lsp
