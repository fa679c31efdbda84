// Text edits: the changed lines of two texts, and the edits of fixes.
#include "lsp/edits.hpp"

#include <algorithm>

#include "lsp/session.hpp"

namespace admin_cli::lsp {

std::optional<Replacement> text_change(std::string_view old_text, std::string_view new_text) {
    if (old_text == new_text) return std::nullopt;
    // The bytes both begin with, back to the start of the line they end in.
    const std::size_t shorter = std::min(old_text.size(), new_text.size());
    const auto differ =
        std::mismatch(old_text.begin(), old_text.begin() + static_cast<std::ptrdiff_t>(shorter), new_text.begin());
    std::size_t prefix = static_cast<std::size_t>(differ.first - old_text.begin());
    const std::size_t line_start = old_text.substr(0, prefix).rfind('\n');
    prefix = line_start == std::string_view::npos ? 0 : line_start + 1;
    // The bytes both end with after the prefix, from just after a line feed (or the whole rest).
    std::size_t suffix = 0;
    const std::size_t most = shorter - prefix;
    while (suffix < most && old_text[old_text.size() - 1 - suffix] == new_text[new_text.size() - 1 - suffix]) {
        ++suffix;
    }
    while (suffix > 0 && old_text.size() - suffix > prefix && old_text[old_text.size() - suffix - 1] != '\n') {
        --suffix;
    }
    if (suffix > 0 && old_text.size() - suffix > prefix && old_text[old_text.size() - suffix - 1] != '\n') suffix = 0;
    return Replacement{prefix, old_text.size() - suffix, new_text.substr(prefix, new_text.size() - suffix - prefix)};
}

void write_edit(json::ArrayWriter& edits, const Replacement& replacement, const LineIndex& lines) {
    auto edit = edits.object(json::Layout::kCompact);
    write_range(edit, "range", lines.range(replacement.offset, replacement.end_offset));
    edit.member("newText", replacement.replacement);
}

void write_edits(json::ArrayWriter& edits, const document::Fix& fix, const LineIndex& lines) {
    const std::string_view text = lines.text();
    const auto inside_character = [&](std::size_t at) {
        return at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
    };
    for (const document::Edit& edit : fix.edits) {
        // An edit that starts or ends inside a character (the layout's edit is made of the bytes
        // that differ) is widened to whole characters, the bytes it takes in kept in its text, so
        // that the positions of every encoding say where it stands.
        std::size_t from = std::min(edit.span.offset, text.size());
        std::size_t to = std::clamp(edit.span.end_offset, from, text.size());
        while (inside_character(from)) --from;
        while (inside_character(to)) ++to;
        const std::string replacement = std::string(text.substr(from, edit.span.offset - from)) + edit.replacement +
                                        std::string(text.substr(edit.span.end_offset, to - edit.span.end_offset));
        write_edit(edits, {from, to, replacement}, lines);
    }
}

}  // namespace admin_cli::lsp
