// Small text helpers shared by the document component's rules and messages.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "json/phrase.hpp"

namespace admin_cli::document {

inline bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

using json::ticked;

}  // namespace admin_cli::document
