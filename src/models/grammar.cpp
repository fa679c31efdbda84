// The week's order of a schedule's days, and schedule signatures: written from records, and read
// as text by the grammar in grammar.hpp.
#include "models/grammar.hpp"

#include <charconv>
#include <cstdint>
#include <limits>

#include "json/phrase.hpp"

namespace admin_cli::models::restaurant {

namespace {

// "HH" with at least two digits; wider numbers are written in full.
void append_number(std::string& out, std::uint32_t value) {
    // Ten bytes hold any uint32 in decimal, since 4294967295 has ten digits. A lone digit gets a
    // leading zero: 7 is written "07", 123 is written "123".
    char digits[10];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    if (end - digits < 2) out += '0';
    out.append(digits, end);
}

void append_time(std::string& out, const Time& time) {
    append_number(out, time.hours);
    out += ':';
    append_number(out, time.minutes);
}

// An hour or minute as time_text writes it.
bool is_number(std::string_view text) {
    // This accepts exactly what append_number writes. "07" and "123" pass. "7" fails on length,
    // "007" fails on its leading zero, and "4294967296" fails the bound.
    if (text.size() < 2 || text.size() > 10) return false;
    if (text.size() > 2 && text.front() == '0') return false;
    std::uint64_t value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc{} && result.ptr == text.data() + text.size() &&
           value <= std::numeric_limits<std::uint32_t>::max();
}

bool is_time(std::string_view text) {
    // The split is at the first colon. Any second colon falls into the minutes part, where
    // is_number rejects it.
    const std::size_t colon = text.find(':');
    return colon != std::string_view::npos && is_number(text.substr(0, colon)) && is_number(text.substr(colon + 1));
}

bool is_day_signature(std::string_view day) {
    // The words stand only for a whole day. Every piece between commas must be time `-` time, so
    // "09:00-12:00,14:00-18:00" passes. An empty piece, as left by a trailing comma, has no dash
    // and fails.
    if (day == kUnknownDay || day == kClosedDay) return true;
    for (std::size_t start = 0;;) {
        // At the last piece `comma` is npos, and substr takes the rest of `day`.
        const std::size_t comma = day.find(',', start);
        const std::string_view interval = day.substr(start, comma - start);
        const std::size_t dash = interval.find('-');
        if (dash == std::string_view::npos || !is_time(interval.substr(0, dash)) || !is_time(interval.substr(dash + 1)))
            return false;
        if (comma == std::string_view::npos) return true;
        start = comma + 1;
    }
}

// The day signatures of `signature`, split at every "|".
std::vector<std::string_view> day_signatures(std::string_view signature) {
    // n bars give n + 1 days: "" gives one empty day, and "a||b" gives three.
    std::vector<std::string_view> days;
    for (std::size_t start = 0;;) {
        const std::size_t bar = signature.find('|', start);
        days.push_back(signature.substr(start, bar - start));
        if (bar == std::string_view::npos) return days;
        start = bar + 1;
    }
}

}  // namespace

std::vector<std::pair<std::string_view, const DaySchedule*>> days_in_week_order(const DayMap& schedule) {
    // The first pass takes the week days in kWeek order; the second takes the other keys in map
    // order. {Sunday, Holiday, Monday} becomes Monday, Sunday, Holiday.
    std::vector<std::pair<std::string_view, const DaySchedule*>> days;
    days.reserve(schedule.size());
    for (const std::string_view key : kWeek) {
        if (const DaySchedule* day = schedule.find(key)) days.emplace_back(key, day);
    }
    for (const auto& [key, day] : schedule) {
        if (week_index(key) == kWeek.size()) days.emplace_back(key, &day);
    }
    return days;
}

std::string time_text(const Time& time) {
    std::string text;
    append_time(text, time);
    return text;
}

SignatureOrFault day_signature_or_fault(const DaySchedule* day) {
    if (day == nullptr) return {std::string(kUnknownDay), {}};
    if (day->closed) {
        if (!day->rules.empty()) return {{}, kClosedDayWithRules};
        return {std::string(kClosedDay), {}};
    }
    if (day->rules.empty()) return {{}, kOpenDayWithoutRules};
    std::string signature;
    // 12 bytes per rule covers "HH:MM-HH:MM" plus a comma; it is only a capacity hint.
    signature.reserve(day->rules.size() * 12);
    for (const auto& rule : day->rules) {
        if (!signature.empty()) signature += ',';
        append_time(signature, rule.opening_time);
        signature += '-';
        append_time(signature, rule.closing_time);
    }
    return {std::move(signature), {}};
}

SignatureOrFault schedule_signature_or_fault(const DayMap& schedule) {
    std::string signature;
    signature.reserve(84);
    for (std::string_view key : kWeek) {
        // A bar goes before every day but the first. The first faulty day returns its fault at
        // once, and the partial signature is dropped.
        if (key != kWeek.front()) signature += '|';
        SignatureOrFault day = day_signature_or_fault(schedule.find(key));
        if (!day.ok()) return day;
        signature += day.signature;
    }
    return {std::move(signature), {}};
}

std::string schedule_signature_fault(std::string_view text) {
    const std::vector<std::string_view> days = day_signatures(text);
    // "closed|closed" gives `2` day signatures here, against the expected `7`.
    if (days.size() != kWeek.size()) {
        return "invalid schedule signature: " + json::ticked(days.size()) + " day signatures, expected " +
               json::ticked(kWeek.size()) + " joined by `|`";
    }
    for (std::size_t i = 0; i < days.size(); ++i) {
        if (!is_day_signature(days[i])) {
            return "invalid schedule signature: " + json::ticked(kWeek[i]) + " is " + json::quoted_text(days[i]) +
                   ", expected `unknown`, `closed` or intervals `HH:MM-HH:MM` joined by `,`";
        }
    }
    return {};
}

std::string_view day_of_signature(std::string_view signature, std::size_t index) {
    std::size_t start = 0;
    // This needs at least `index` bars, as every accepted signature has six. For index 6 the final
    // find gives npos, so the day runs to the end.
    for (std::size_t i = 0; i < index; ++i) start = signature.find('|', start) + 1;
    return signature.substr(start, signature.find('|', start) - start);
}

}  // namespace admin_cli::models::restaurant
