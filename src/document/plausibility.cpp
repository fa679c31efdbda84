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

// The two times of `rule` (at `rule_node`, nullptr when unknown): hours and minutes beyond the clock.
void judge_times(const TimeRule& rule, const Node* rule_node, const std::string& rule_at, const Span& rule_span,
                 std::vector<Finding>& out) {
    for (const RuleField field : {RuleField::kOpeningTime, RuleField::kClosingTime}) {
        const std::string_view key = key_of(field);
        const Time& time = field == RuleField::kOpeningTime ? rule.opening_time : rule.closing_time;
        const Node* time_node = field_of(rule_node, field);
        if (time.hours > 23) {
            out.push_back({Rule::kHoursAbove23, rule_at + ": " + ticked(key) + " has hours " + ticked(time.hours),
                           span_or(field_of(time_node, TimeField::kHours), span_or(time_node, rule_span))});
        }
        if (time.minutes > 59) {
            out.push_back({Rule::kMinutesAbove59, rule_at + ": " + ticked(key) + " has minutes " + ticked(time.minutes),
                           span_or(field_of(time_node, TimeField::kMinutes), span_or(time_node, rule_span))});
        }
    }
}

// Rule `r` of `day` against the rules before it: the first one it overlaps.
void judge_overlap(const DaySchedule& day, std::size_t r, const std::string& at, const Span& rule_span,
                   std::vector<Finding>& out) {
    const TimeRule& rule = day.rules[r];
    const auto interval = minutes_of(rule);
    if (!interval) return;
    for (std::size_t earlier = 0; earlier < r; ++earlier) {
        const auto other = minutes_of(day.rules[earlier]);
        if (other && interval->first < other->second && other->first < interval->second) {
            out.push_back({Rule::kOverlappingIntervals,
                           at + ": rule " + ticked(r + 1) + " (" + interval_text(rule) + ") overlaps rule " +
                               ticked(earlier + 1) + " (" + interval_text(day.rules[earlier]) + ")",
                           rule_span});
            return;
        }
    }
}

void judge_day(const DaySchedule& day, const Node* day_node, const std::string& at, const Span& fallback,
               std::vector<Finding>& out) {
    const Node* rules = field_of(day_node, DayField::kRules);
    const Span day_span = span_or(day_node, fallback);
    for (std::size_t r = 0; r < day.rules.size(); ++r) {
        const TimeRule& rule = day.rules[r];
        const Node* rule_node = value_at(rules, "", r);
        const Span rule_span = span_or(rule_node, day_span);
        const std::string rule_at = at + ", rule " + ticked(r + 1);
        judge_times(rule, rule_node, rule_at, rule_span, out);
        if (rule.opening_time == rule.closing_time) {
            out.push_back({Rule::kEmptyInterval,
                           rule_at + ": opens and closes at " + ticked(time_text(rule.opening_time)), rule_span});
        }
        judge_overlap(day, r, at, rule_span, out);
    }
}

// The rules on one name alone: empty, badly spaced, with hidden characters, not in NFC; the mends
// are edits of `name_node`, the name's value in the entry (none without it).
void judge_name(std::string_view name, const Node* name_node, const std::string& where, const Span& name_span,
                std::vector<Finding>& out) {
    if (name.empty()) {
        out.push_back({Rule::kEmptyName, where + ": the name is empty", name_span});
    } else {
        std::vector<std::string> spacing;
        if (name.starts_with(' ')) spacing.push_back("starts with a space");
        if (name.ends_with(' ')) spacing.push_back("ends with a space");
        if (name.find("  ") != std::string_view::npos) spacing.push_back("has two spaces in a row");
        if (!spacing.empty()) {
            std::string said;
            for (const std::string& part : spacing) said += (said.empty() ? "" : ", ") + part;
            out.push_back({Rule::kNameSpaces, where + ": " + quoted(name) + " " + said, name_span,
                           string_fix(name_node, spaces_mended(name), FixSafety::kUnsafe)});
        }
    }
    const std::u32string points = unicode::code_points(name);
    std::string hidden;
    for (const char32_t c : points) {
        if (!unicode::hidden(c)) continue;
        const std::string text = code_point_text(c);
        if (hidden.find(text) == std::string::npos) hidden += (hidden.empty() ? "" : ", ") + text;
    }
    if (!hidden.empty())
        out.push_back({Rule::kNameHiddenCharacters, where + ": " + quoted(name) + " holds " + hidden, name_span,
                       string_fix(name_node, hidden_removed(points), FixSafety::kUnsafe)});
    if (!unicode::is_nfc(points))
        out.push_back({Rule::kNameNotNfc, where + ": " + quoted(name) + " is not in Unicode NFC", name_span,
                       string_fix(name_node, in_nfc(points), FixSafety::kSafe)});
}

}  // namespace

void PlausibilityRules::record(const JsonRestaurant& record, const Node* tree, const std::string& where,
                               const Span& fallback, std::vector<Finding>& out) {
    const std::string_view name = record.name;
    const Node* name_node = field_of(tree, Field::kName);
    const Span name_span = span_or(name_node, fallback);
    judge_name(name, name_node, where, name_span, out);
    if (!name.empty()) {
        const std::u32string key = unicode::caseless_key(name);
        const auto [found, added] = first_of_key_.try_emplace(key, where + "\t" + std::string(name));
        const std::string& first = found->second;
        const std::size_t tab = first.find('\t');
        if (!added && std::string_view(first).substr(tab + 1) != name) {
            out.push_back({Rule::kSimilarNames,
                           where + ": " + quoted(name) + " equals the name of " + first.substr(0, tab) + ", " +
                               quoted(std::string_view(first).substr(tab + 1)) +
                               ", but for letter case or normalization",
                           name_span});
        }
    }

    // Week order first, then any other key, as the day rules come.
    const Node* schedule = field_of(tree, Field::kSchedule);
    for (const auto& [key, day] : models::restaurant::days_in_week_order(record.schedule)) {
        if (day->closed) continue;
        const Node* day_node = value_at(schedule, key, static_cast<std::size_t>(-1));
        judge_day(*day, day_node, where + " (" + record.name + "), " + ticked(key), span_or(schedule, fallback), out);
    }
}

}  // namespace admin_cli::document
