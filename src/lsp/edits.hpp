// Text edits as the protocol sends them: the one edit that turns a text into another (the lines
// they share at the start and the end left alone), and findings' edits placed in an encoding.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "document/findings.hpp"
#include "json/writer.hpp"
#include "lsp/positions.hpp"

namespace admin_cli::lsp {

// The bytes from `offset` to `end_offset` of a text replaced by `replacement`.
struct Replacement {
    std::size_t offset = 0;
    std::size_t end_offset = 0;
    std::string_view replacement;  // a view into the new text
};

// The one replacement that turns `old_text` into `new_text`, covering whole lines: the lines that
// both begin with and end with are left out. Nothing when the two are equal. The views of the
// result point into `new_text`.
std::optional<Replacement> text_change(std::string_view old_text, std::string_view new_text);

// Writes a TextEdit of `replacement` into `edits`.
void write_edit(json::ArrayWriter& edits, const Replacement& replacement, const LineIndex& lines);
// Writes the TextEdits of `fix` into `edits`.
void write_edits(json::ArrayWriter& edits, const document::Fix& fix, const LineIndex& lines);

}  // namespace admin_cli::lsp
