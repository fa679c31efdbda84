// The plausibility rules, judged record by record: each time of each day rule, the intervals of
// each day, and the name (the names seen so far kept by their caseless key).
#include "document/plausibility.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

#include "document/fixes.hpp"
#include "document/text.hpp"
#include "document/unicode.hpp"
#include "models/grammar.hpp"

namespace admin_cli::document {

namespace {

using models::restaurant::DayField;
using models::restaurant::DaySchedule;
using models::restaurant::JsonRestaurant;
using models::restaurant::key_of;
using models::restaurant::RuleField;
using models::restaurant::Time;
using models::restaurant::time_text;
using models::restaurant::TimeField;
using models::restaurant::TimeRule;

constexpr std::uint32_t kMinutesPerDay = 24 * 60;

// The node's span, or `fallback` when there is no node or it has none.
Span span_or(const Node* node, const Span& fallback) {
    return node != nullptr && json::known(node->span) ? node->span : fallback;
}

std::string code_point_text(char32_t c) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string digits;
    for (char32_t rest = c; rest != 0 || digits.size() < 4; rest >>= 4) digits.insert(digits.begin(), kHex[rest & 0xF]);
    return "U+" + digits;
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> minutes_of(const TimeRule& rule) {
    const auto valid = [](const Time& time) { return time.hours <= 23 && time.minutes <= 59; };
    if (!valid(rule.opening_time) || !valid(rule.closing_time)) return std::nullopt;
    const std::uint32_t open = rule.opening_time.hours * 60 + rule.opening_time.minutes;
    const std::uint32_t close = rule.closing_time.hours * 60 + rule.closing_time.minutes;
    if (open == close) return std::nullopt;
    // An interval past midnight counts, for its own day, to the day's end.
    return std::pair(open, close > open ? close : kMinutesPerDay);
}

std::string interval_text(const TimeRule& rule) {
    return ticked(time_text(rule.opening_time) + "-" + time_text(rule.closing_time));
}

// A day of a record as findings name it (day_text), and where they stand: the day's value in the
// entry's schedule (`schedule`, nullptr when unknown), or `fallback` without it. Both are made only
// when a finding comes.
struct DayAt {
    const EntryName& entry;
    std::string_view name;
    std::string_view key;
    const Node* schedule;
    Span fallback;

    [[nodiscard]] std::string text() const { return day_text(entry, name, key); }
    // Rule `r` (from 0) of the day.
    [[nodiscard]] std::string rule_text(std::size_t r) const { return text() + ", rule " + ticked(r + 1); }
    [[nodiscard]] const Node* day_node() const { return value_at(schedule, key, static_cast<std::size_t>(-1)); }
    [[nodiscard]] const Node* rule_node(std::size_t r) const {
        return value_at(field_of(day_node(), DayField::kRules), "", r);
    }
    [[nodiscard]] Span rule_span(std::size_t r) const { return span_or(rule_node(r), span_or(day_node(), fallback)); }
};

// The two times of rule `r`: hours and minutes beyond the clock.
void judge_times(const TimeRule& rule, const DayAt& at, std::size_t r, std::vector<Finding>& out) {
    for (const RuleField field : {RuleField::kOpeningTime, RuleField::kClosingTime}) {
        const std::string_view key = key_of(field);
        const Time& time = field == RuleField::kOpeningTime ? rule.opening_time : rule.closing_time;
        if (time.hours <= 23 && time.minutes <= 59) continue;
        const Node* time_node = field_of(at.rule_node(r), field);
        const Span time_span = span_or(time_node, at.rule_span(r));
        if (time.hours > 23) {
            out.push_back({Rule::kHoursAbove23,
                           at.rule_text(r) + ": " + ticked(key) + " has hours " + ticked(time.hours),
                           span_or(field_of(time_node, TimeField::kHours), time_span)});
        }
        if (time.minutes > 59) {
            out.push_back({Rule::kMinutesAbove59,
                           at.rule_text(r) + ": " + ticked(key) + " has minutes " + ticked(time.minutes),
                           span_or(field_of(time_node, TimeField::kMinutes), time_span)});
        }
    }
}

// Rule `r` of `day` against the rules before it: the first one it overlaps.
void judge_overlap(const DaySchedule& day, std::size_t r, const DayAt& at, std::vector<Finding>& out) {
    const TimeRule& rule = day.rules[r];
    const auto interval = minutes_of(rule);
    if (!interval) return;
    for (std::size_t earlier = 0; earlier < r; ++earlier) {
        const auto other = minutes_of(day.rules[earlier]);
        if (other && interval->first < other->second && other->first < interval->second) {
            out.push_back({Rule::kOverlappingIntervals,
                           at.text() + ": rule " + ticked(r + 1) + " (" + interval_text(rule) + ") overlaps rule " +
                               ticked(earlier + 1) + " (" + interval_text(day.rules[earlier]) + ")",
                           at.rule_span(r)});
            return;
        }
    }
}

void judge_day(const DaySchedule& day, const DayAt& at, std::vector<Finding>& out) {
    for (std::size_t r = 0; r < day.rules.size(); ++r) {
        const TimeRule& rule = day.rules[r];
        judge_times(rule, at, r, out);
        if (rule.opening_time == rule.closing_time) {
            out.push_back({Rule::kEmptyInterval,
                           at.rule_text(r) + ": opens and closes at " + ticked(time_text(rule.opening_time)),
                           at.rule_span(r)});
        }
        judge_overlap(day, r, at, out);
    }
}

// "starts with a space, ends with a space, has two spaces in a row", as far as each holds of `name`.
std::string spacing_faults(std::string_view name) {
    std::string said;
    const auto add = [&](bool holds, std::string_view fault) {
        if (holds) said += (said.empty() ? "" : ", ") + std::string(fault);
    };
    add(name.starts_with(' '), "starts with a space");
    add(name.ends_with(' '), "ends with a space");
    add(name.find("  ") != std::string_view::npos, "has two spaces in a row");
    return said;
}

// The hidden characters of `points` as U+XXXX, each once, joined by ", ".
std::string hidden_list(std::u32string_view points) {
    std::string hidden;
    for (const char32_t c : points) {
        if (!unicode::hidden(c)) continue;
        const std::string text = code_point_text(c);
        if (hidden.find(text) == std::string::npos) hidden += (hidden.empty() ? "" : ", ") + text;
    }
    return hidden;
}

// The rules on one name alone: empty, badly spaced, with hidden characters, not in NFC; the mends
// are edits of `name_node`, the name's value in the entry (none without it). A sound ASCII name is
// judged on its bytes.
void judge_name(std::string_view name, const Node* name_node, const EntryName& where, const Span& name_span,
                std::vector<Finding>& out) {
    if (name.empty()) {
        out.push_back({Rule::kEmptyName, where.text() + ": the name is empty", name_span});
    } else if (name.front() == ' ' || name.back() == ' ' || name.find("  ") != std::string_view::npos) {
        out.push_back({Rule::kNameSpaces, where.text() + ": " + quoted(name) + " " + spacing_faults(name), name_span,
                       string_fix(name_node, spaces_mended(name), FixSafety::kUnsafe)});
    }
    if (unicode::has_hidden(name)) {
        const std::u32string points = unicode::code_points(name);
        out.push_back({Rule::kNameHiddenCharacters,
                       where.text() + ": " + quoted(name) + " holds " + hidden_list(points), name_span,
                       string_fix(name_node, hidden_removed(points), FixSafety::kUnsafe)});
    }
    if (!unicode::is_nfc(name))
        out.push_back({Rule::kNameNotNfc, where.text() + ": " + quoted(name) + " is not in Unicode NFC", name_span,
                       string_fix(name_node, in_nfc(unicode::code_points(name)), FixSafety::kSafe)});
}

}  // namespace

std::string day_text(const EntryName& entry, std::string_view name, std::string_view key) {
    return entry.text() + " (" + std::string(name) + "), " + ticked(key);
}

void PlausibilityRules::record(const JsonRestaurant& record, const Node* tree, const EntryName& where,
                               const Span& fallback, std::vector<Finding>& out) {
    const std::string_view name = record.name;
    const Node* name_node = field_of(tree, Field::kName);
    const Span name_span = span_or(name_node, fallback);
    judge_name(name, name_node, where, name_span, out);
    if (!name.empty()) {
        unicode::caseless_key(name, key_);
        const auto number = static_cast<std::uint32_t>(names_.size());
        const std::uint32_t first =
            first_of_key_.find_or_add(key_, number, [&](std::uint32_t k) { return names_[k].key; });
        if (first == number) {
            std::string_view key = name;
            if (key_ != name) {
                auto* kept = static_cast<char*>(keys_.allocate(key_.size(), 1));
                key = std::string_view(kept, key_.size());
                std::copy(key_.begin(), key_.end(), kept);
            }
            names_.push_back({where, name, key});
        } else if (names_[first].name != name) {
            out.push_back({Rule::kSimilarNames,
                           where.text() + ": " + quoted(name) + " equals the name of " + names_[first].where.text() +
                               ", " + quoted(names_[first].name) + ", but for letter case or normalization",
                           name_span});
        }
    }

    // Week order first, then any other key, as the day rules come.
    const Node* schedule = field_of(tree, Field::kSchedule);
    for_each_day_in_week_order(record.schedule, [&](std::string_view key, const DaySchedule& day) {
        if (day.closed) return;
        judge_day(day, DayAt{where, name, key, schedule, span_or(schedule, fallback)}, out);
    });
}

}  // namespace admin_cli::document
