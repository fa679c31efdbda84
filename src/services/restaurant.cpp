// The check module of the restaurant service: the loader of the embedded registry document and
// the three checks of the suite. Every check loads its own records; nothing here is cached or shared
// but the read-only document and roster. The facts of the records that the checks rely on (the
// week, schedule signatures) are the models' (models/grammar.hpp).
//
// The loader, registry(), reads the embedded document with read_restaurants each time it is called;
// a document that does not read stops the calling check with one line that shows the ReadError:
//     the registry document could not be decoded: ReadError("<message>", line: <L>, column: <C>)
//
// Each check is an entry without parameters, which the suite runs, and a body that takes the
// records and the roster rows: `registry_tool check` runs the bodies on the records of the file it
// judges and on the rows of the roster it was given, and finds where a failure stands by running
// a body again on fewer of them (document/failed_checks.hpp), so a body only reads what it is lent
// and stops alike for alike records.
//
// What the checks hold, on the records in document order and the rows of a roster, and how each
// fault stops the check (the first fault found; "left" and "right" are the compared values that a
// failed comparison shows, found and expected):
//   registry_has_no_duplicate_restaurant_names
//       No two records have the same name (compared byte for byte), records off the roster
//       included. The record whose name comes again stops the check:
//           duplicate restaurant name: <name>
//
//   only_alibaba_has_an_unknown_day_in_the_phase_1_schedule
//       Every record that a roster row names has the seven day keys, except kDesignatedRestaurant,
//       which has six and no "Sunday" (its roster row's Sunday is `unknown`, as the roster reader
//       requires); records that no row names are not judged. In record order:
//           <name> day count                        left: its number of day keys, right: 7 or 6
//           assertion failed: !restaurant.schedule.contains_key("Sunday")
//
//   registry_contains_exactly_the_24_phase_1_restaurants_with_supplied_data
//       The records that roster rows name are as many as the rows; each row names exactly one of
//       them, and that record has the row's data. The count first, then row by row in roster
//       order, field by field:
//           (the comparison's own message)          left: the records named, right: the rows
//           <name> must occur exactly once          left: the records of that name, right: 1
//           <name> address                          left/right: the addresses (none when empty)
//           <name> alias                            left/right: the e-mail addresses
//           <name> phone                            left/right: the phones (absent: none)
//           <name> place id                         left: the record's place id, right: absent
//           <name> schedule                         left/right: the schedule signatures, or the
//                                                   day fault that leaves the record without one
//
// The README shows where the first check stops and where the three entries stand (lines and
// columns of this file), so a change that moves them moves those samples too.
#include "services/restaurant.hpp"

#include <unordered_set>

#include "models/grammar.hpp"
#include "runner/stop.hpp"
#include "services/registry_document.hpp"

namespace admin_cli::services::restaurant::tests {

namespace {

using models::restaurant::kWeek;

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

std::string day_signature(const DaySchedule* day) {
    models::restaurant::SignatureOrFault result = models::restaurant::day_signature_or_fault(day);
    runner::assert_that(result.ok(), result.fault);
    return std::move(result.signature);
}

std::string schedule_signature(const DayMap& schedule) {
    models::restaurant::SignatureOrFault result = models::restaurant::schedule_signature_or_fault(schedule);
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
        const std::size_t expected_days = designated ? kWeek.size() - 1 : kWeek.size();
        runner::assert_eq(restaurant.schedule.size(), expected_days, restaurant.name + " day count");
        if (designated) {
            runner::assert_that(!restaurant.schedule.contains(kWeek.back()),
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

}  // namespace admin_cli::services::restaurant::tests
