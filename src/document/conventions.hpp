// The layout and content conventions of a registry document: what every supplied document keeps
// beyond being readable (line layout, the two blocks, the roster, alias, address and phone forms,
// tokens, place identifiers and the two day rules), reported as findings with the plausibility
// warnings (plausibility.hpp); the one table of the rules that findings name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "document/entries.hpp"
#include "json/span.hpp"
#include "models/restaurant.hpp"
#include "services/restaurant.hpp"

namespace admin_cli::document {

// The rules that findings name, in the order in which their findings are reported: the
// conventions of the document format, then what `check` and `format --check` report besides them
// (a failed check, a document that does not read, one not in the layout), then the plausibility
// rules (the first two of them, times that no clock shows, errors). Each has a stable id in lower-case kebab form
// (rule_id) that every output form shows, a severity and a one-line description; the rule table in conventions.cpp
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

// Where a finding that names no place of its own stands: at line 1, column 1, spanning nothing.
inline constexpr Span kStartOfText{0, 0, 1, 1, 1, 1};

// One broken convention or warning. `message` says what broke and where (document lines and entry numbers
// count from 1), starts lower-case, has no final full stop and puts numbers and keys in backquotes.
struct Finding {
    Rule rule = Rule::kEncoding;
    std::string message;
    // What the finding is about: the value for a field form or a field that differs from the
    // roster, the key for a repeated or misplaced key, the line for a layout fault, the entry for a
    // block fault or a roster restaurant out of place, the character for an encoding fault; kStartOfText when it names
    // no place of its own (a count, a missing part). Lines, columns and byte offsets are those of the text as given, CR
    // LF line ends included.
    Span span;

    friend bool operator==(const Finding&, const Finding&) = default;
};

// At most this many findings are reported per rule; the rest of a rule's findings are summed up in
// one further finding of that rule ("`N` more findings of this rule").
inline constexpr std::size_t kFindingsPerRule = 5;

// The spans of the lines of a text, each line (from 1) without its line break: the one index of
// a text's lines.
using LineSpans = json::LineIndex;

// Holds `text`, a registry document, and `records`, the records that read_restaurants decoded
// from it, against the document conventions (the compact block against `roster`) and the
// plausibility rules. Returns the findings grouped by rule
// in the order of the rules above, each rule's findings in document order; empty when every convention holds.
// Requires that `records` were read from `text` (the caller judges only readable documents); when
// the layout shows another number of entries than there are records, the rules that need to know
// an entry's block (roster and the compact block's alias tags) are not applied.
std::vector<Finding> convention_findings(std::string_view text,
                                         const std::vector<models::restaurant::JsonRestaurant>& records,
                                         services::restaurant::tests::Roster roster);

}  // namespace admin_cli::document
