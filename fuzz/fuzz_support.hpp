// Shared by the fuzz targets: the bounds that every error position must keep, and an abort that
// says which invariant broke.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "json/error.hpp"

namespace admin_cli::fuzz {

[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

inline void require(bool condition, const char* what) {
    if (!condition) fail(what);
}

// Checks that `position` is the place of byte `offset` in `text`: 1 <= line <= the number of
// lines, the line being 1 + the line breaks before the offset, and the column within the line's
// length + 1. A column counts characters, so it lies between the number of bytes before the offset
// on its line that start a character (not 10xxxxxx) and the number of those bytes.
inline void require_position(std::string_view text, std::size_t offset, json::Position position) {
    require(offset <= text.size(), "error offset past the end of the text");
    std::size_t lines = 1;
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n') continue;
        ++lines;
        if (i < offset) {
            ++line;
            line_start = i + 1;
        }
    }
    require(position.line >= 1 && position.line <= lines, "error line outside the text");
    require(position.line == line, "error line is not the line of the offset");
    std::size_t line_end = text.find('\n', line_start);
    if (line_end == std::string_view::npos) line_end = text.size();
    std::size_t leads = 0;
    for (std::size_t i = line_start; i < offset; ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++leads;
    }
    require(position.column >= 1 && position.column <= line_end - line_start + 1, "error column outside its line");
    require(position.column - 1 >= leads && position.column - 1 <= offset - line_start,
            "error column does not count the characters before the offset");
}

}  // namespace admin_cli::fuzz
