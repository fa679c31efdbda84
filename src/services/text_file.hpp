// Reading a whole file, or standard input, into memory: the documents and rosters that operators
// hand to the programs.
#pragma once

#include <string>
#include <string_view>

namespace admin_cli::services {

// Reads the whole of `path` (`-`: standard input) into `text`. On failure returns false with the
// system's reason in `reason` (strerror's text).
[[nodiscard]] bool read_text_file(std::string_view path, std::string& text, std::string& reason);

}  // namespace admin_cli::services
