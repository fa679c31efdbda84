// Fixes: made for the rules that have one, and applied to a text in rounds.
#include "document/fixes.hpp"

#include <algorithm>
#include <utility>

#include "document/format.hpp"
#include "document/judge.hpp"
#include "document/unicode.hpp"
#include "json/error.hpp"
#include "json/utf8.hpp"
#include "json/writer.hpp"

namespace admin_cli::document {

std::optional<Fix> string_fix(const Span& span, std::string_view value, FixSafety safety) {
    // An empty or inverted span gives no fix, so no edit is ever made with its end before its
    // start.
    if (span.end_offset <= span.offset) return std::nullopt;
    // One edit replaces the whole span with the quoted text, so the span must take in the old
    // string's quotes.
    return Fix{safety, {Edit{span, json::quote(value)}}};
}

std::optional<Fix> string_fix(const Node* value_node, std::string_view value, FixSafety safety) {
    if (value_node == nullptr || value_node->kind != Node::Kind::kString) return std::nullopt;
    return string_fix(value_node->span, value, safety);
}

std::string spaces_mended(std::string_view name) {
    std::string mended;
    for (const char c : name) {
        // A space is dropped when it would lead the name or follow a space already kept. For
        // example, "  a  b " keeps 'a', one space, 'b' and one space.
        if (c == ' ' && (mended.empty() || mended.back() == ' ')) continue;
        mended += c;
    }
    // At most one space can trail after the loop, so one pop trims it: the example becomes "a b".
    if (!mended.empty() && mended.back() == ' ') mended.pop_back();
    return mended;
}

std::string hidden_removed(std::u32string_view points) {
    std::string kept;
    for (const char32_t c : points) {
        if (!unicode::hidden(c)) json::utf8::append(kept, c);
    }
    return kept;
}

std::string in_nfc(std::u32string_view points) {
    std::string text;
    for (const char32_t c : unicode::nfc(points)) json::utf8::append(text, c);
    return text;
}

std::string with_tag(std::string_view email, const Alias& alias, std::string_view tag) {
    // The offset comes from pointer arithmetic, so `alias.tag` must be a view into `email` itself.
    const auto start = static_cast<std::size_t>(alias.tag.data() - email.data());
    return std::string(email.substr(0, start)) + std::string(tag) + std::string(email.substr(start + alias.tag.size()));
}

bool mended_by_layout(const Finding& finding, std::string_view text) {
    if (finding.rule == Rule::kLayout || finding.rule == Rule::kNotFormatted) return true;
    // An encoding finding counts only when its span lies within `text` and covers exactly a
    // byte-order mark or a single carriage return.
    if (finding.rule != Rule::kEncoding || finding.span.end_offset > text.size()) return false;
    const std::string_view bytes = text.substr(finding.span.offset, finding.span.end_offset - finding.span.offset);
    return bytes == "\xEF\xBB\xBF" || bytes == "\r";
}

namespace {

// The edit that turns `text` into `formatted`: whole lines, from the first line that differs to the
// last.
Edit whole_lines_edit(std::string_view text, std::string_view formatted) {
    const std::size_t shorter = std::min(text.size(), formatted.size());
    std::size_t prefix =
        std::mismatch(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(shorter), formatted.begin()).first -
        text.begin();
    // Backs the common prefix up to the start of its line; with no line feed in it, rfind gives
    // npos, and npos + 1 wraps to 0.
    prefix = text.substr(0, prefix).rfind('\n') + 1;  // npos + 1: none, the first line
    std::size_t suffix = 0;
    // The common end is capped at `shorter - prefix` so that it never runs into the prefix in
    // either text.
    while (suffix < shorter - prefix && text[text.size() - 1 - suffix] == formatted[formatted.size() - 1 - suffix])
        ++suffix;
    // The common end begins at a line: after the first line feed in it.
    const std::size_t feed = text.substr(text.size() - suffix).find('\n');
    // Keeps only the common bytes after the first line feed, or none. For example, "a\nb\nc\n"
    // against "a\nB\nc\n" gives prefix 2 and suffix 3, which shrinks to 2, so the edit replaces
    // "b\n" with "B\n".
    suffix = feed == std::string_view::npos ? 0 : suffix - feed - 1;
    json::Locator locator(text);
    const json::Position start = locator.at(prefix);
    const json::Position end = locator.at(text.size() - suffix);
    return Edit{Span{prefix, text.size() - suffix, start.line, start.column, end.line, end.column},
                std::string(formatted.substr(prefix, formatted.size() - suffix - prefix))};
}

}  // namespace

void add_layout_fixes(std::string_view text, std::vector<Finding>& findings) {
    // Formatting is skipped entirely when no finding would take its result.
    if (std::none_of(findings.begin(), findings.end(), [&](const Finding& f) { return mended_by_layout(f, text); }))
        return;
    const auto formatted = format_document(text);
    // A text that fails to format, or is already formatted, gives no layout fix.
    if (!formatted.ok() || formatted.value() == text) return;
    // Every layout-mended finding gets a copy of this one fix.
    const Fix fix{FixSafety::kSafe, {whole_lines_edit(text, formatted.value())}};
    for (Finding& finding : findings) {
        if (mended_by_layout(finding, text)) finding.fix = fix;
    }
}

std::string with_edits(std::string_view text, const std::vector<const Edit*>& edits) {
    std::string edited;
    std::size_t at = 0;
    for (const Edit* edit : edits) {
        // Copies the untouched bytes since the last edit's end; an edit starting before `at` would
        // break this.
        edited.append(text.substr(at, edit->span.offset - at));
        edited += edit->replacement;
        at = edit->span.end_offset;
    }
    edited.append(text.substr(at));
    return edited;
}

namespace {

bool overlap(const Edit& a, const Edit& b) {
    // Edits starting at the same offset conflict even when both are empty insertions; otherwise
    // only strictly intersecting ranges overlap, so adjacent edits may share a round.
    return a.span.offset == b.span.offset || (a.span.offset < b.span.end_offset && b.span.offset < a.span.end_offset);
}

// The edits of the fixes that one round makes on `file`: each fix that `unsafe` allows, in the order
// of the findings, whose edits overlap none taken before it; the layout's wait for the end. Counts
// the fixes taken into `fixed`.
std::vector<const Edit*> round_edits(const FileFindings& file, bool unsafe, std::size_t& fixed) {
    std::vector<const Edit*> taken;
    for (const Finding& finding : file.findings) {
        if (!finding.fix || (finding.fix->safety == FixSafety::kUnsafe && !unsafe) ||
            mended_by_layout(finding, file.text))
            continue;
        const std::vector<Edit>& edits = finding.fix->edits;
        // A fix is taken only if none of its edits overlaps an edit already taken; otherwise the
        // whole fix waits.
        const bool free = std::none_of(edits.begin(), edits.end(), [&](const Edit& edit) {
            return std::any_of(taken.begin(), taken.end(), [&](const Edit* other) { return overlap(edit, *other); });
        });
        if (!free) continue;
        // These pointers point into `file.findings`, so the result is valid only while those
        // findings live.
        for (const Edit& edit : edits) taken.push_back(&edit);
        ++fixed;
    }
    // Taken edits never share an offset, so this unstable sort still gives the order with_edits
    // needs.
    std::sort(taken.begin(), taken.end(), [](const Edit* a, const Edit* b) { return a->span.offset < b->span.offset; });
    return taken;
}

}  // namespace

FixResult fix_document(std::string_view path, std::string_view text, services::restaurant::tests::Roster roster,
                       bool unsafe) {
    FixResult result{std::string(text)};
    std::optional<JudgedText> judged;
    for (std::size_t round = 0;; ++round) {
        judged.emplace(judge_document(path, result.text, roster));
        // The last judgment always describes `result.text`. At `round == kFixRounds` the text is
        // judged but not edited, so at most kFixRounds rounds of edits are made.
        if (judged->decoded.error || round == kFixRounds) break;
        const std::vector<const Edit*> edits = round_edits(judged->findings, unsafe, result.fixed);
        if (edits.empty()) break;
        result.text = with_edits(result.text, edits);
    }
    if (!judged->decoded.error) {
        const std::vector<Finding>& findings = judged->findings.findings;
        // Counted on the final findings before formatting, but added to `fixed` only if formatting
        // changes the text.
        const auto mended =
            static_cast<std::size_t>(std::count_if(findings.begin(), findings.end(), [&](const Finding& f) {
                return f.fix && mended_by_layout(f, result.text);
            }));
        auto formatted = format_document(result.text);
        if (formatted.ok() && formatted.value() != result.text) {
            result.text = std::move(formatted).value();
            result.fixed += mended;
            // Judges again so that `remaining` reflects the formatted text.
            judged.emplace(judge_document(path, result.text, roster));
        }
    }
    const std::vector<Finding>& remaining = judged->findings.findings;
    result.remaining = remaining.size();
    result.unsafe_remaining =
        static_cast<std::size_t>(std::count_if(remaining.begin(), remaining.end(), [](const Finding& f) {
            return f.fix && f.fix->safety == FixSafety::kUnsafe;
        }));
    return result;
}

}  // namespace admin_cli::document
