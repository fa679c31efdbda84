// Small text helpers shared by the document component's rules and messages.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "json/phrase.hpp"

namespace admin_cli::document {

inline bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Whether every byte of `text` is below 0x80 (true for an empty text).
inline bool is_ascii(std::string_view text) {
    unsigned char seen = 0;
    for (const char c : text) seen |= static_cast<unsigned char>(c);
    return seen < 0x80;
}

using json::ticked;

// An entry as findings name it: its number (from 1) and the line it starts on (0 when not known).
// Only the numbers are kept; the words are made when a finding is written.
struct EntryName {
    std::size_t number = 0;
    std::size_t line = 0;

    // "entry `N` at line `L`", or "entry `N`" without a line.
    [[nodiscard]] std::string text() const {
        std::string said = "entry " + ticked(number);
        if (line != 0) said += " at line " + ticked(line);
        return said;
    }
};

}  // namespace admin_cli::document
