// Positions in the encodings of the protocol: a line index of line starts, and counting of code
// units within a line.
#include "lsp/positions.hpp"

#include <algorithm>

#include "json/utf8.hpp"

namespace admin_cli::lsp {

namespace {

// The code units in `encoding` of the character of `length` bytes.
std::size_t units_of(std::size_t length, Encoding encoding) {
    switch (encoding) {
        case Encoding::kUtf8: return length;
        case Encoding::kUtf16: return length == 4 ? 2 : 1;
        case Encoding::kUtf32: break;
    }
    return 1;
}

// The length of the character at `p` (a byte that starts none counts as one).
std::size_t character_length(const unsigned char* p, const unsigned char* end) {
    if (*p < 0x80) return 1;
    const std::size_t length = json::utf8::sequence_length(p, end);
    return length == 0 ? 1 : length;
}

}  // namespace

std::string_view encoding_name(Encoding encoding) {
    switch (encoding) {
        case Encoding::kUtf8: return "utf-8";
        case Encoding::kUtf16: return "utf-16";
        case Encoding::kUtf32: break;
    }
    return "utf-32";
}

std::optional<Encoding> encoding_named(std::string_view name) {
    for (const Encoding encoding : {Encoding::kUtf8, Encoding::kUtf16, Encoding::kUtf32}) {
        if (encoding_name(encoding) == name) return encoding;
    }
    return std::nullopt;
}

LineIndex::LineIndex(std::string_view text, Encoding encoding) : text_(text), encoding_(encoding), lines_(text) {}

std::size_t LineIndex::lines() const { return lines_.count() + (text_.empty() || text_.back() == '\n' ? 1 : 0); }

std::size_t LineIndex::line_end(std::size_t line) const {
    if (line + 1 >= lines()) return text_.size();
    return lines_.start(line + 1) + lines_.text(line + 1).size();
}

Position LineIndex::position(std::size_t offset) const {
    offset = std::min(offset, text_.size());
    const std::size_t line = lines_.line_of(offset) - 1;
    std::size_t at = lines_.start(line + 1);
    std::size_t units = 0;
    if (line == cached_line_ && cached_offset_ >= at && cached_offset_ <= offset) {
        at = cached_offset_;
        units = cached_units_;
    }
    const auto* const base = reinterpret_cast<const unsigned char*>(text_.data());
    const auto* const end = base + text_.size();
    if (encoding_ == Encoding::kUtf8) {
        units += offset - at;
        at = offset;
    }
    while (at < offset) {
        const std::size_t length = character_length(base + at, end);
        if (at + length > offset) break;  // inside a character: it stands there
        units += units_of(length, encoding_);
        at += length;
    }
    cached_line_ = line;
    cached_offset_ = at;
    cached_units_ = units;
    return {line, units};
}

std::size_t LineIndex::offset(Position position) const {
    if (position.line >= lines()) return text_.size();
    const std::size_t end_of_line = line_end(position.line);
    const auto* const base = reinterpret_cast<const unsigned char*>(text_.data());
    const auto* const end = base + text_.size();
    std::size_t at = lines_.start(position.line + 1);
    std::size_t units = 0;
    while (at < end_of_line && units < position.character) {
        const std::size_t length = character_length(base + at, end);
        units += units_of(length, encoding_);
        // A character position inside a character's units (a lone half of a surrogate pair, a
        // byte inside a sequence) stands before that character.
        if (units > position.character) break;
        at += length;
    }
    return std::min(at, end_of_line);
}

}  // namespace admin_cli::lsp
