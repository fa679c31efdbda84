// The check module of the restaurant service: the loader, the phase-1 roster, schedule signatures
// and the three checks. Every check loads its own records; nothing here is cached or shared but
// the read-only document and roster.
#include "services/restaurant.hpp"

#include <charconv>
#include <unordered_set>

#include "runner/stop.hpp"
#include "services/registry_document.hpp"

namespace admin_cli::services::restaurant::tests {

namespace {

// "HH" with at least two digits; wider numbers are written in full.
void append_number(std::string& out, std::uint32_t value) {
    char digits[10];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    if (end - digits < 2) out += '0';
    out.append(digits, end);
}

void append_time(std::string& out, const models::restaurant::Time& time) {
    append_number(out, time.hours);
    out += ':';
    append_number(out, time.minutes);
}

std::unordered_set<std::string_view> roster_names(Roster roster) {
    std::unordered_set<std::string_view> names;
    for (const Expected& row : roster) names.insert(row.name);
    return names;
}

}  // namespace

std::vector<JsonRestaurant> registry() {
    auto restaurants = models::restaurant::read_restaurants(registry_document());
    if (!restaurants) {
        const auto& error = restaurants.error();
        runner::stop("the registry document could not be decoded: ReadError(" +
                     runner::debug_value(std::string_view(error.message)) + ", line: " +
                     std::to_string(error.span.line) + ", column: " + std::to_string(error.span.column) + ")");
    }
    return std::move(restaurants).value();
}

SignatureOrFault day_signature_or_fault(const DaySchedule* day) {
    if (day == nullptr) return {"unknown", {}};
    if (day->closed) {
        if (!day->rules.empty()) return {{}, kClosedDayWithRules};
        return {"closed", {}};
    }
    if (day->rules.empty()) return {{}, kOpenDayWithoutRules};
    std::string signature;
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
        if (key != kWeek.front()) signature += '|';
        SignatureOrFault day = day_signature_or_fault(schedule.find(key));
        if (!day.ok()) return day;
        signature += day.signature;
    }
    return {std::move(signature), {}};
}

std::string day_signature(const DaySchedule* day) {
    SignatureOrFault result = day_signature_or_fault(day);
    runner::assert_that(result.ok(), result.fault);
    return std::move(result.signature);
}

std::string schedule_signature(const DayMap& schedule) {
    SignatureOrFault result = schedule_signature_or_fault(schedule);
    runner::assert_that(result.ok(), result.fault);
    return std::move(result.signature);
}

void registry_has_no_duplicate_restaurant_names(const std::vector<JsonRestaurant>& restaurants, Roster) {
    std::unordered_set<std::string_view> names;
    names.reserve(restaurants.size());
    for (const auto& restaurant : restaurants) {
        const bool inserted = names.insert(restaurant.name).second;
        if (!inserted) runner::stop("duplicate restaurant name: " + restaurant.name);
    }
}

void only_alibaba_has_an_unknown_day_in_the_phase_1_schedule(const std::vector<JsonRestaurant>& restaurants,
                                                             Roster roster) {
    const auto expected_names = roster_names(roster);
    for (const auto& restaurant : restaurants) {
        if (!expected_names.contains(restaurant.name)) continue;
        const bool designated = restaurant.name == kDesignatedRestaurant;
        const std::size_t expected_days = designated ? 6 : 7;
        runner::assert_eq(restaurant.schedule.size(), expected_days, restaurant.name + " day count");
        if (designated) {
            runner::assert_that(!restaurant.schedule.contains("Sunday"),
                                "assertion failed: !restaurant.schedule.contains_key(\"Sunday\")");
        }
    }
}

void registry_contains_exactly_the_24_phase_1_restaurants_with_supplied_data(
    const std::vector<JsonRestaurant>& restaurants, Roster roster) {
    const auto expected_names = roster_names(roster);
    std::vector<const JsonRestaurant*> actual;
    for (const auto& restaurant : restaurants) {
        if (expected_names.contains(restaurant.name)) actual.push_back(&restaurant);
    }
    runner::assert_eq(actual.size(), roster.size());

    for (const Expected& expected : roster) {
        const std::string name(expected.name);
        std::vector<const JsonRestaurant*> matches;
        for (const JsonRestaurant* candidate : actual) {
            if (candidate->name == expected.name) matches.push_back(candidate);
        }
        runner::assert_eq(matches.size(), std::size_t{1}, name + " must occur exactly once");
        const JsonRestaurant& restaurant = *matches.front();

        runner::assert_eq(restaurant.address, expected.address, name + " address");
        runner::assert_that(!restaurant.address.empty(), name + " address");
        runner::assert_eq(restaurant.email, expected.email, name + " alias");
        runner::assert_eq(restaurant.phone, expected.phone, name + " phone");
        runner::assert_eq(restaurant.google_place_id, std::optional<std::string_view>{}, name + " place id");
        runner::assert_eq(schedule_signature(restaurant.schedule), expected.schedule, name + " schedule");
    }
}

// The suite's entry points: each check loads its own records. The build reads each one's position
// from its definition below, written `void <name>() {` at the start of a line.

void registry_has_no_duplicate_restaurant_names() { registry_has_no_duplicate_restaurant_names(registry(), kRoster); }

void only_alibaba_has_an_unknown_day_in_the_phase_1_schedule() {
    only_alibaba_has_an_unknown_day_in_the_phase_1_schedule(registry(), kRoster);
}

void registry_contains_exactly_the_24_phase_1_restaurants_with_supplied_data() {
    registry_contains_exactly_the_24_phase_1_restaurants_with_supplied_data(registry(), kRoster);
}

std::string time_text(const models::restaurant::Time& time) {
    std::string text;
    append_time(text, time);
    return text;
}

}  // namespace admin_cli::services::restaurant::tests
