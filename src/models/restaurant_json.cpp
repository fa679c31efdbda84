// The record writer: restaurants as the JSON text that `registry_tool decode` prints.
#include "models/restaurant_json.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "json/writer.hpp"
#include "models/grammar.hpp"

namespace admin_cli::models::restaurant {

namespace {

using json::ArrayWriter;
using json::Layout;
using json::ObjectWriter;

// Writes `time` as a one-line object under `key`, hours before minutes.
void write_time(ObjectWriter& rule, std::string_view key, const Time& time) {
    rule.object(key, Layout::kInline)
        .member(key_of(TimeField::kHours), time.hours)
        .member(key_of(TimeField::kMinutes), time.minutes);
}

// Writes "closed" and then a "rules" array under `key`. Each rule is one inline object holding its
// opening time, then its closing time.
void write_day(ObjectWriter& schedule, std::string_view key, const DaySchedule& day) {
    ObjectWriter out = schedule.object(key, Layout::kIndented);
    out.member(key_of(DayField::kClosed), day.closed);
    ArrayWriter rules = out.array(key_of(DayField::kRules), Layout::kIndented);
    for (const TimeRule& rule : day.rules) {
        ObjectWriter written = rules.object(Layout::kInline);
        write_time(written, key_of(RuleField::kOpeningTime), rule.opening_time);
        write_time(written, key_of(RuleField::kClosingTime), rule.closing_time);
    }
}

void write_schedule(ObjectWriter& restaurant, const DayMap& schedule) {
    // The days in byte order of their keys; a week's worth are sorted without allocating.
    constexpr std::size_t kInPlace = 16;
    std::array<const DayMap::value_type*, kInPlace> few;
    std::vector<const DayMap::value_type*> many;
    // Only a schedule of more than 16 days allocates. With 7 days, `days` is the first 7 slots of
    // `few` and `many` stays empty.
    if (schedule.size() > kInPlace) many.resize(schedule.size());
    const std::span<const DayMap::value_type*> days =
        many.empty() ? std::span(few).first(schedule.size()) : std::span(many);
    std::size_t at = 0;
    // Collects pointers to the entries, so sorting them copies no day and leaves `schedule`
    // untouched.
    for (const auto& entry : schedule) days[at++] = &entry;
    std::sort(days.begin(), days.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
    // The schedule object is opened only after sorting, since each write appends at once and the
    // call order is the output order.
    ObjectWriter out = restaurant.object(key_of(Field::kSchedule), Layout::kIndented);
    for (const auto* day : days) write_day(out, day->first, day->second);
}

}  // namespace

// Writes the five text members in a fixed order, with the schedule last.
void write_restaurant(ArrayWriter& array, const JsonRestaurant& r) {
    ObjectWriter restaurant = array.object(Layout::kIndented);
    restaurant.member(key_of(Field::kName), r.name)
        .member(key_of(Field::kAddress), r.address)
        .member(key_of(Field::kEmail), r.email)
        .member(key_of(Field::kPhone), r.phone)
        .member(key_of(Field::kGooglePlaceId), r.google_place_id);
    write_schedule(restaurant, r.schedule);
}

std::string write_restaurants(std::span<const JsonRestaurant> restaurants) {
    std::string out;
    {
        ArrayWriter array(out, Layout::kIndented);
        for (const JsonRestaurant& r : restaurants) write_restaurant(array, r);
    }
    out += '\n';
    return out;
}

}  // namespace admin_cli::models::restaurant
