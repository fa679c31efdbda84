// Fixes: the mends that findings carry (findings.hpp), made for the rules that have one, and
// applied to a text round by round until none is left.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/entries.hpp"
#include "document/field_forms.hpp"
#include "document/findings.hpp"
#include "services/restaurant.hpp"

namespace admin_cli::document {

// The fix that puts `value` in place of the JSON string that stands at `span` (its quotes included),
// written as the JSON writer writes a string; nothing when `span` is empty.
std::optional<Fix> string_fix(const Span& span, std::string_view value, FixSafety safety);
// As string_fix, at the span of `value_node`; nothing when there is no node or it holds no string.
std::optional<Fix> string_fix(const Node* value_node, std::string_view value, FixSafety safety);

// The fix that puts the schedule that `signature` (a roster row's schedule signature) stands for in
// place of the value at `span`: one object, its days in week order (an `unknown` day left out), as a
// compact entry writes it; nothing when `span` is empty or `signature` is not seven days' signatures.
std::optional<Fix> schedule_fix(const Span& span, std::string_view signature, FixSafety safety);

// The roster's fix of `field` whose value stands at `span`: `value`, the roster's text (a schedule
// signature for the schedule), in place of it; unsafe.
std::optional<Fix> roster_fix(Field field, const Span& span, std::string_view value);

// What the name fixes put in place of a name: trimmed, each run of spaces made one space; without
// its hidden characters (unicode::hidden); in normalization form C.
std::string spaces_mended(std::string_view name);
std::string hidden_removed(std::u32string_view points);
std::string in_nfc(std::u32string_view points);

// `email`, whose alias is `alias`, with the tag `tag` in place of the alias's.
std::string with_tag(std::string_view email, const Alias& alias, std::string_view tag);

// Whether `finding` is mended by the layout itself (a layout fault, a byte-order mark, CR LF line
// ends): its fix is format's result, which is applied last, after every other fix.
bool mended_by_layout(const Finding& finding, std::string_view text);

// Gives each finding on `text` (a document that reads) that the layout mends its fix: the edit
// that turns `text` into format's result (the bytes from the first that differs to the last).
void add_layout_fixes(std::string_view text, std::vector<Finding>& findings);

// `text` with `edits` made, which must be in the order of their offsets and not overlap.
std::string with_edits(std::string_view text, const std::vector<const Edit*>& edits);

// At most this many rounds of fixes are made on one text; the layout comes after them.
inline constexpr std::size_t kFixRounds = 16;

// A text with its fixes applied, and what became of its findings: `fixed` counts the findings whose
// fix was applied, `remaining` every finding of the result, `unsafe_remaining` those of them that
// carry an unsafe fix.
struct FixResult {
    std::string text;
    std::size_t fixed = 0;
    std::size_t remaining = 0;
    std::size_t unsafe_remaining = 0;
};

// `text`, FILE `path`'s, judged against `roster` (judge.hpp) with its safe fixes applied (with
// `unsafe` the unsafe ones too) in rounds: each round applies the fixes that overlap none applied in
// it before them, in the order of the findings, and judges the text again; the rest wait for a later
// round, to at most kFixRounds. Then the layout: a text that reads is given in the document layout,
// which mends the findings that the layout mends (mended_by_layout).
// A text that does not read comes back as it is.
FixResult fix_document(std::string_view path, std::string_view text, services::restaurant::Roster roster, bool unsafe);

}  // namespace admin_cli::document
