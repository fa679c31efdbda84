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

std::unordered_set<std::string_view> roster_names() {
    std::unordered_set<std::string_view> names;
    for (const Expected& row : kRoster) names.insert(row.name);
    return names;
}

}  // namespace

// The phase-1 roster: the document's compact block, row for row. (Placeholder rows until the document lands.)
const std::array<Expected, kRosterSize> kRoster = {{
    {"Placeholder Restaurant A", "Hauptstraße 1, 10115 Berlin", "info+PlaceholderRestaurantA@example-mail.de", std::nullopt, "12:00-20:00|12:00-20:00|12:00-20:00|12:00-20:00|12:00-21:00|12:00-21:00|closed"},
    {"Placeholder Restaurant B", "Hauptstraße 2, 10115 Berlin", "info+PlaceholderRestaurantB@example-mail.de", std::nullopt, "13:00-01:00|13:00-01:00|13:00-01:00|13:00-01:00|13:00-03:00|13:00-03:00|13:00-01:00"},
    {"Placeholder Restaurant C", "Hauptstraße 3, 10115 Berlin", "info+PlaceholderRestaurantC@example-mail.de", "+49 151 1000002", "10:30-21:30|10:30-21:30|10:30-21:30|10:30-21:30|10:30-21:30|10:30-21:30|closed"},
    {"Placeholder Restaurant D", "Hauptstraße 4, 10115 Berlin", "info+PlaceholderRestaurantD@example-mail.de", std::nullopt, "10:00-21:00|closed|10:00-21:00|10:00-21:00|10:00-21:00|11:00-22:00|11:00-22:00"},
    {"Placeholder Restaurant E", "Hauptstraße 5, 10115 Berlin", "info+PlaceholderRestaurantE@example-mail.de", "+49 151 1000004", "13:00-21:00|13:00-21:00|13:00-21:00|13:00-21:00|13:00-21:00|closed|13:00-21:00"},
    {"Placeholder Restaurant F", "Hauptstraße 6, 10115 Berlin", "info+PlaceholderRestaurantF@example-mail.de", std::nullopt, "11:00-22:00|11:00-22:00|11:00-22:00|11:00-22:00|11:00-22:00|11:00-22:00|closed"},
    {"Placeholder Restaurant G", "Hauptstraße 7, 10115 Berlin", "info+PlaceholderRestaurantG@example-mail.de", std::nullopt, "10:00-22:00|10:00-22:00|10:00-22:00|10:00-22:00|10:00-23:00|10:00-23:00|10:00-22:00"},
    {"Placeholder Restaurant H", "Hauptstraße 8, 10115 Berlin", "info+PlaceholderRestaurantH@example-mail.de", "+49 151 1000007", "11:00-21:00|11:00-21:00|11:00-21:00|11:00-21:00|11:00-21:00|11:00-21:00|11:00-21:00"},
    {"Placeholder Restaurant I", "Hauptstraße 9, 10115 Berlin", "info+PlaceholderRestaurantI@example-mail.de", "+49 151 1000008", "10:30-21:00|10:30-21:00|10:30-21:00|10:30-21:00|10:30-21:00|10:30-21:00|12:00-21:00"},
    {"Placeholder Restaurant J", "Hauptstraße 10, 10115 Berlin", "info+PlaceholderRestaurantJ@example-mail.de", "+49 151 1000009", "11:00-21:30|11:00-21:30|11:00-21:30|11:00-21:30|11:00-21:30|11:00-21:30|16:00-21:30"},
    {"ALIBABA Döner und Pizza", "Hauptstraße 11, 10115 Berlin", "info+ALIBABADoenerundPizza@example-mail.de", "+49 151 1000010", "09:00-21:00|10:00-21:00|09:00-21:00|09:00-21:00|09:30-21:00|11:00-21:30|unknown"},
    {"Placeholder Restaurant L", "Hauptstraße 12, 10115 Berlin", "info+PlaceholderRestaurantL@example-mail.de", "+49 151 1000011", "11:00-15:00|11:00-15:00|11:00-15:00|11:00-15:00|11:00-15:00|17:00-21:00|17:00-21:00"},
    {"Placeholder Restaurant M", "Hauptstraße 13, 10115 Berlin", "info+PlaceholderRestaurantM@example-mail.de", "+49 151 1000012", "11:00-21:00|11:00-21:00|closed|11:00-21:00|11:00-21:00|11:00-21:00|13:00-21:00"},
    {"Placeholder Restaurant N", "Hauptstraße 14, 10115 Berlin", "info+PlaceholderRestaurantN@example-mail.de", std::nullopt, "10:00-21:00|10:00-21:00|10:00-21:00|10:00-21:00|10:00-21:00|10:00-21:00|10:00-21:00"},
    {"Placeholder Restaurant O", "Hauptstraße 15, 10115 Berlin", "info+PlaceholderRestaurantO@example-mail.de", "+49 151 1000014", "10:00-23:00|10:00-23:00|10:00-23:00|10:00-23:00|10:00-23:00|10:00-23:00|10:00-23:00"},
    {"Placeholder Restaurant P", "Hauptstraße 16, 10115 Berlin", "info+PlaceholderRestaurantP@example-mail.de", std::nullopt, "11:00-22:00|11:00-22:00|11:00-22:00|11:00-22:00|11:00-22:00|11:00-22:00|11:00-22:00"},
    {"Placeholder Restaurant Q", "Hauptstraße 17, 10115 Berlin", "info+PlaceholderRestaurantQ@example-mail.de", std::nullopt, "closed|closed|12:00-21:00|12:00-21:00|12:00-21:00|12:00-21:00|13:00-22:00"},
    {"Placeholder Restaurant R", "Hauptstraße 18, 10115 Berlin", "info+PlaceholderRestaurantR@example-mail.de", "+49 151 1000017", "11:00-20:00|11:00-20:00|11:00-20:00|11:00-20:00|11:00-20:00|11:00-20:00|12:00-19:30"},
    {"Placeholder Restaurant S", "Hauptstraße 19, 10115 Berlin", "info+PlaceholderRestaurantS@example-mail.de", "+49 151 1000018", "08:00-20:00|08:00-20:00|08:00-20:00|08:00-20:00|08:00-20:00|08:00-18:00|closed"},
    {"Placeholder Restaurant T", "Hauptstraße 20, 10115 Berlin", "info+PlaceholderRestaurantT@example-mail.de", "+49 151 1000019", "11:00-22:00|11:00-22:00|11:00-22:00|11:00-22:00|11:00-22:00|11:00-22:00|11:00-22:00"},
    {"Placeholder Restaurant U", "Hauptstraße 21, 10115 Berlin", "info+PlaceholderRestaurantU@example-mail.de", "+49 151 1000020", "10:00-21:00|10:00-21:00|10:00-21:00|10:00-21:00|10:00-21:00|10:00-21:00|closed"},
    {"Placeholder Restaurant V", "Hauptstraße 22, 10115 Berlin", "info+PlaceholderRestaurantV@example-mail.de", "+49 151 1000021", "10:30-20:30|10:30-20:30|10:30-20:30|10:30-20:30|10:30-20:30|11:30-20:30|closed"},
    {"Placeholder Restaurant W", "Hauptstraße 23, 10115 Berlin", "info+PlaceholderRestaurantW@example-mail.de", std::nullopt, "10:00-20:00|10:00-20:00|10:00-20:00|10:00-20:00|10:00-20:00|10:00-20:00|11:30-20:00"},
    {"Placeholder Restaurant X", "Hauptstraße 24, 10115 Berlin", "info+PlaceholderRestaurantX@example-mail.de", "+49 151 1000023", "10:00-20:00|10:00-20:00|10:00-20:00|10:00-20:00|10:00-20:00|10:00-20:00|closed"},
}};

std::vector<JsonRestaurant> registry() {
    auto restaurants = models::restaurant::read_restaurants(registry_document());
    if (!restaurants) {
        const auto& error = restaurants.error();
        runner::stop("the registry document could not be decoded: ReadError(" + runner::debug_value(std::string_view(error.message)) +
                     ", line: " + std::to_string(error.line) + ", column: " + std::to_string(error.column) + ")");
    }
    return std::move(restaurants).value();
}

std::string day_signature(const DaySchedule* day) {
    if (day == nullptr) return "unknown";
    if (day->closed) {
        runner::assert_that(day->rules.empty(), "closed days must not contain rules");
        return "closed";
    }
    runner::assert_that(!day->rules.empty(), "open days need at least one rule");
    std::string signature;
    signature.reserve(day->rules.size() * 12);
    for (const auto& rule : day->rules) {
        if (!signature.empty()) signature += ',';
        append_time(signature, rule.opening_time);
        signature += '-';
        append_time(signature, rule.closing_time);
    }
    return signature;
}

std::string schedule_signature(const DayMap& schedule) {
    std::string signature;
    signature.reserve(84);
    for (std::string_view key : kWeek) {
        if (key != kWeek.front()) signature += '|';
        signature += day_signature(schedule.find(key));
    }
    return signature;
}

void registry_has_no_duplicate_restaurant_names(std::vector<JsonRestaurant> restaurants) {
    std::unordered_set<std::string> names;
    names.reserve(restaurants.size());
    for (auto& restaurant : restaurants) {
        const bool inserted = names.insert(restaurant.name).second;
        if (!inserted) runner::stop("duplicate restaurant name: " + restaurant.name);
        restaurant = JsonRestaurant{};
    }
}

void only_alibaba_has_an_unknown_day_in_the_phase_1_schedule(const std::vector<JsonRestaurant>& restaurants) {
    const auto expected_names = roster_names();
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
    const std::vector<JsonRestaurant>& restaurants) {
    const auto expected_names = roster_names();
    std::vector<const JsonRestaurant*> actual;
    for (const auto& restaurant : restaurants) {
        if (expected_names.contains(restaurant.name)) actual.push_back(&restaurant);
    }
    runner::assert_eq(actual.size(), kRoster.size());

    for (const Expected& expected : kRoster) {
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

// The suite's entry points: each check loads its own records.

void registry_has_no_duplicate_restaurant_names() { registry_has_no_duplicate_restaurant_names(registry()); }

void only_alibaba_has_an_unknown_day_in_the_phase_1_schedule() {
    only_alibaba_has_an_unknown_day_in_the_phase_1_schedule(registry());
}

void registry_contains_exactly_the_24_phase_1_restaurants_with_supplied_data() {
    registry_contains_exactly_the_24_phase_1_restaurants_with_supplied_data(registry());
}

}  // namespace admin_cli::services::restaurant::tests
