// The findings that registry_tool reports on a file: the closed set of rules with their ids,
// severities and descriptions, the one finding type, the findings on one file (with the suite's
// checks that ran on it), and the one way a finding's message quotes a text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/entries.hpp"
#include "models/restaurant.hpp"
#include "runner/stop.hpp"

namespace admin_cli::document {

// The rules that findings name, in the order in which their findings are reported: the
// conventions of the document format, then what `check` and `format --check` report besides them
// (a failed check, a document that does not read, one not in the layout), then the plausibility
// rules (the first two of them, times that no clock shows, errors). Each has a stable id in lower-case kebab form
// (rule_id) that every output form shows, a severity and a one-line description; the rule table in findings.cpp
// holds them.
enum class Rule : std::uint8_t {
    kEncoding,              // "encoding"
    kLayout,                // "layout"
    kBlocks,                // "blocks"
    kRepeatedDayKey,        // "repeated-day-key"
    kRoster,                // "roster"
    kAlias,                 // "alias"
    kRepeatedAlias,         // "repeated-alias"
    kAddress,               // "address"
    kPhone,                 // "phone"
    kToken,                 // "token"
    kPlaceId,               // "place-id"
    kRepeatedPlaceId,       // "repeated-place-id"
    kDayRules,              // "day-rules"
    kFailedCheck,           // "failed-check"
    kReadError,             // "read-error"
    kNotFormatted,          // "not-formatted"
    kHoursAbove23,          // "hours-above-23"
    kMinutesAbove59,        // "minutes-above-59"
    kEmptyInterval,         // "empty-interval"
    kOverlappingIntervals,  // "overlapping-intervals"
    kEmptyName,             // "empty-name"
    kNameSpaces,            // "name-spaces"
    kNameHiddenCharacters,  // "name-hidden-characters"
    kNameNotNfc,            // "name-not-nfc"
    kSimilarNames,          // "similar-names"
    kRepeatedAddress,       // "repeated-address"
};

inline constexpr std::size_t kRuleCount = static_cast<std::size_t>(Rule::kRepeatedAddress) + 1;

// `error` for the conventions of the format, failed checks and times that no clock shows (hours
// above 23, minutes above 59), `warning` for the other plausibility rules.
enum class Severity : std::uint8_t { kError, kWarning };

// The id of `rule`, as the comments above give it; the view is static.
std::string_view rule_id(Rule rule);
// The severity of every finding of `rule`.
Severity rule_severity(Rule rule);
// What `rule` asks, in one line (lower-case, no final full stop); the view is static.
std::string_view rule_description(Rule rule);
// "error" or "warning".
std::string_view severity_name(Severity severity);
// The address of `rule`'s entry in the README's rule list, published at `information_uri`:
// `<information_uri>#rule-<id>`, the one link that SARIF's rules and the editor's diagnostics give.
std::string rule_help_uri(std::string_view information_uri, Rule rule);

// Whether a finding of a rule carries a fix, and how far it may be trusted: kSafe keeps what the
// document means (only its form changes), kUnsafe changes a value, which an operator must agree to.
enum class FixSafety : std::uint8_t { kNone, kSafe, kUnsafe };

// The fix that findings of `rule` carry (kNone: no fix, a person must choose).
FixSafety rule_fix(Rule rule);
// "safe", "unsafe" or "none".
std::string_view fix_safety_name(FixSafety safety);

// Where a finding that names no place of its own stands: at line 1, column 1, spanning nothing.
inline constexpr Span kStartOfText = [] {
    Span span;
    span.line = span.end_line = 1;
    span.column = span.end_column = 1;
    return span;
}();

// One edit of a text: the bytes from `span.offset` to `span.end_offset` replaced by `replacement`
// (an empty span inserts it). The span's lines and columns are those of the same bytes.
struct Edit {
    Span span;
    std::string replacement;

    friend bool operator==(const Edit&, const Edit&) = default;
};

// The edits that mend a finding, and how far they may be trusted (kSafe or kUnsafe).
struct Fix {
    FixSafety safety = FixSafety::kSafe;
    std::vector<Edit> edits;

    friend bool operator==(const Fix&, const Fix&) = default;
};

// One broken convention, failed check, read error or warning. `message` says what broke and where (document lines and
// entry numbers count from 1), starts lower-case, has no final full stop and puts numbers and keys in backquotes.
struct Finding {
    Rule rule = Rule::kEncoding;
    std::string message;
    // What the finding is about: the value for a field form or a field that differs from the
    // roster, the key for a repeated or misplaced key, the line for a layout fault, the entry for a
    // block fault or a roster restaurant out of place, the character for an encoding fault, the entry or field that a
    // failed check is about, the character where reading stopped; kStartOfText when it names
    // no place of its own (a count, a missing part). Lines, columns and byte offsets are those of the text as given, CR
    // LF line ends included.
    Span span;
    // The mend of this finding, when its rule has one (rule_fix) and it could be made: edits of the text,
    // in the order of their spans, none overlapping.
    std::optional<Fix> fix = {};

    // The severity of the finding's rule.
    [[nodiscard]] Severity severity() const { return rule_severity(rule); }

    friend bool operator==(const Finding&, const Finding&) = default;
};

// One of the suite's checks as it ran on a file's records: its name (a static view, as the check
// table holds it) and, when it failed, its failure.
struct CheckRun {
    std::string_view name;
    std::optional<runner::Failure> failure;
};

// The findings on one file: `path` as the command line gave it, `text` the file's text (empty
// when it could not be read), which fingerprints take the text of each finding's span from. The
// views must outlive the value.
struct FileFindings {
    std::string_view path;
    std::string_view text;
    // In the order the forms show them: the failed checks, a read error, then the conventions and warnings.
    std::vector<Finding> findings;
    // `check`: every check of the suite that ran, in the check table's order; each failed one
    // stands in `findings` too, as a kFailedCheck finding, the n-th failed run the n-th such finding.
    std::vector<CheckRun> checks = {};
};

// Adds a check that ran on `file` to its checks and, when it failed, its kFailedCheck finding at
// `span` ("check NAME failed: MESSAGE", a failed comparison's values after "; left: " and "; right: ").
void add_check(FileFindings& file, std::string_view name, std::optional<runner::Failure> failure, const Span& span);

// The finding of a document that does not read: the reader's message at its span.
Finding read_error_finding(const models::restaurant::ReadError& error);

// Whether the findings of `file` fail it: a finding of an error, or with `strict` any finding.
bool fails(const FileFindings& file, bool strict);

// `text` in double quotes as messages of findings show it: `"` and `\` escaped by a backslash, as
// the diff's change lines and the suite's compared values show texts (json::quoted_text).
std::string quoted(std::string_view text);

}  // namespace admin_cli::document
