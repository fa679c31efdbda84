// The rule table, and the findings that stand for a failed check and a read error.
#include "document/findings.hpp"

#include <array>
#include <utility>

#include "json/phrase.hpp"

namespace admin_cli::document {

namespace {

// A row of the rule table; `fix` defaults to kNone, so a row that names no fix carries none.
struct RuleEntry {
    Rule rule;
    std::string_view id;
    Severity severity;
    std::string_view description;
    FixSafety fix = FixSafety::kNone;
};

constexpr Severity kError = Severity::kError;
constexpr Severity kWarning = Severity::kWarning;
constexpr FixSafety kSafe = FixSafety::kSafe;
constexpr FixSafety kUnsafe = FixSafety::kUnsafe;

// In the order of the enum, so that an entry is found by index.
constexpr std::array kRules = {
    RuleEntry{Rule::kEncoding, "encoding", kError,
              "the text is UTF-8 with line feeds, no byte-order mark, no backslash", kSafe},
    RuleEntry{Rule::kLayout, "layout", kError, "the text stands in the document layout", kSafe},
    RuleEntry{Rule::kBlocks, "blocks", kError, "entries have their block's keys in order, the compact block last"},
    RuleEntry{Rule::kRepeatedDayKey, "repeated-day-key", kError, "a day key stands once in a schedule"},
    RuleEntry{Rule::kRoster, "roster", kError, "the compact block holds the roster's rows, in its order", kUnsafe},
    RuleEntry{Rule::kAlias, "alias", kError, "e-mail addresses are `info+<tag>@<domain>` of one domain", kUnsafe},
    RuleEntry{Rule::kRepeatedAlias, "repeated-alias", kError, "no two entries have the same e-mail alias"},
    RuleEntry{Rule::kAddress, "address", kError, "addresses have one of the four address forms"},
    RuleEntry{Rule::kPhone, "phone", kError,
              "phone numbers are `+49`, a space, a prefix of `3` or `4` digits beginning with `1`, a space and `7` or "
              "`8` digits"},
    RuleEntry{Rule::kToken, "token", kError, "tokens are three base64url segments joined by `.`"},
    RuleEntry{Rule::kPlaceId, "place-id", kError, "place ids are `27` letters, digits, `-` or `_`"},
    RuleEntry{Rule::kRepeatedPlaceId, "repeated-place-id", kError, "no two entries have the same place id"},
    RuleEntry{Rule::kDayRules, "day-rules", kError, "a closed day has no rules, an open day has some"},
    RuleEntry{Rule::kFailedCheck, "failed-check", kError, "the suite's checks pass on the document's records"},
    RuleEntry{Rule::kReadError, "read-error", kError, "the document decodes into records"},
    RuleEntry{Rule::kNotFormatted, "not-formatted", kError, "the file stands as `format` writes it", kSafe},
    RuleEntry{Rule::kHoursAbove23, "hours-above-23", kError, "hours of a time are at most `23`"},
    RuleEntry{Rule::kMinutesAbove59, "minutes-above-59", kError, "minutes of a time are at most `59`"},
    RuleEntry{Rule::kEmptyInterval, "empty-interval", kWarning, "an interval does not open and close at one time"},
    RuleEntry{Rule::kOverlappingIntervals, "overlapping-intervals", kWarning, "the intervals of a day do not overlap"},
    RuleEntry{Rule::kEmptyName, "empty-name", kWarning, "a name is not empty"},
    RuleEntry{Rule::kNameSpaces, "name-spaces", kWarning,
              "a name has no leading or trailing space and no two spaces in a row", kUnsafe},
    RuleEntry{Rule::kNameHiddenCharacters, "name-hidden-characters", kWarning,
              "a name holds no control, invisible or bidirectional control characters", kUnsafe},
    RuleEntry{Rule::kNameNotNfc, "name-not-nfc", kWarning, "a name is in Unicode normalization form C", kSafe},
    RuleEntry{Rule::kSimilarNames, "similar-names", kWarning,
              "no two names are equal when letter case and normalization are ignored"},
    RuleEntry{Rule::kRepeatedAddress, "repeated-address", kWarning, "no two entries have the same address"},
};

// Checked at compile time: row i must hold the rule whose enum value is i, so the lookups below
// can index kRules directly. A rule added to the enum without a row in the same place stops the
// build, as does the size check against kRuleCount.
constexpr bool rules_in_enum_order() {
    for (std::size_t i = 0; i < kRules.size(); ++i) {
        if (static_cast<std::size_t>(kRules[i].rule) != i) return false;
    }
    return true;
}
static_assert(rules_in_enum_order());
static_assert(kRules.size() == kRuleCount);

// A failure on one line: a failed comparison's values follow its message after "; ".
std::string one_line(const runner::Failure& failure) {
    // Without compared values the message stands alone. Otherwise the message "names differ" with
    // left "a" and right "b" gives "names differ; left: a; right: b".
    if (!failure.values) return failure.message;
    return failure.message + "; left: " + failure.values->left + "; right: " + failure.values->right;
}

}  // namespace

// The four lookups index kRules by the rule's enum value, which the static assertions keep in
// range and in step with the table.
std::string_view rule_id(Rule rule) { return kRules[static_cast<std::size_t>(rule)].id; }

Severity rule_severity(Rule rule) { return kRules[static_cast<std::size_t>(rule)].severity; }

std::string_view rule_description(Rule rule) { return kRules[static_cast<std::size_t>(rule)].description; }

FixSafety rule_fix(Rule rule) { return kRules[static_cast<std::size_t>(rule)].fix; }

// kNone and any value outside the enumerators both fall through to "none".
std::string_view fix_safety_name(FixSafety safety) {
    switch (safety) {
        case FixSafety::kSafe: return "safe";
        case FixSafety::kUnsafe: return "unsafe";
        case FixSafety::kNone: break;
    }
    return "none";
}

// Any value but kError is named "warning".
std::string_view severity_name(Severity severity) { return severity == Severity::kError ? "error" : "warning"; }

std::string rule_help_uri(std::string_view information_uri, Rule rule) {
    // E.g. an information URI U and Rule::kPlaceId give "U#rule-place-id".
    return std::string(information_uri) + "#rule-" + std::string(rule_id(rule));
}

void add_check(FileFindings& file, std::string_view name, std::optional<runner::Failure> failure, const Span& span) {
    // The message is built from `failure` before `failure` is moved into the check run below;
    // reversing the two steps would read a moved-from value. The finding and the run are appended
    // in the same call, which keeps the n-th failed run paired with the n-th kFailedCheck finding,
    // as write_checks needs.
    if (failure) {
        file.findings.push_back(
            {Rule::kFailedCheck, "check " + std::string(name) + " failed: " + one_line(*failure), span});
    }
    file.checks.push_back({name, std::move(failure)});
}

Finding read_error_finding(const models::restaurant::ReadError& error) {
    // The reader's message and span are taken over unchanged.
    return Finding{Rule::kReadError, error.message, error.span};
}

bool fails(const FileFindings& file, bool strict) {
    // With `strict` the first finding of any rule fails the file; without it only an
    // error-severity finding does. A file with no findings never fails.
    for (const Finding& finding : file.findings) {
        if (strict || finding.severity() == Severity::kError) return true;
    }
    return false;
}

std::string quoted(std::string_view text) { return json::quoted_text(text, json::Controls::kKept); }

}  // namespace admin_cli::document
