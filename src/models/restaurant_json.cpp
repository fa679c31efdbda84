// The record writer: restaurants as the JSON text that `registry_tool decode` prints.
#include "models/restaurant_json.hpp"

#include <algorithm>
#include <vector>

#include "json/writer.hpp"

namespace admin_cli::models::restaurant {

namespace {

using json::ArrayWriter;
using json::Layout;
using json::ObjectWriter;

void write_time(ObjectWriter& rule, std::string_view key, const Time& time) {
    rule.object(key, Layout::kInline).member("hours", time.hours).member("minutes", time.minutes);
}

void write_day(ObjectWriter& schedule, std::string_view key, const DaySchedule& day) {
    ObjectWriter out = schedule.object(key, Layout::kIndented);
    out.member("closed", day.closed);
    ArrayWriter rules = out.array("rules", Layout::kIndented);
    for (const TimeRule& rule : day.rules) {
        ObjectWriter written = rules.object(Layout::kInline);
        write_time(written, "openingTime", rule.opening_time);
        write_time(written, "closingTime", rule.closing_time);
    }
}

void write_schedule(ObjectWriter& restaurant, const DayMap& schedule) {
    std::vector<const DayMap::value_type*> days;
    days.reserve(schedule.size());
    for (const auto& entry : schedule) days.push_back(&entry);
    std::sort(days.begin(), days.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
    ObjectWriter out = restaurant.object("schedule", Layout::kIndented);
    for (const auto* day : days) write_day(out, day->first, day->second);
}

}  // namespace

void write_restaurant(ArrayWriter& array, const JsonRestaurant& r) {
    ObjectWriter restaurant = array.object(Layout::kIndented);
    restaurant.member("name", r.name)
        .member("address", r.address)
        .member("email", r.email)
        .member("phone", r.phone)
        .member("googlePlaceId", r.google_place_id);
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
