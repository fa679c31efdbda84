// The record writer: restaurants as the JSON text that `registry_tool decode` prints.
#include "models/restaurant_json.hpp"

#include <algorithm>
#include <vector>

#include "json/utf8.hpp"

namespace admin_cli::models::restaurant {

namespace {

// Appends `text` as a JSON string: `"` and `\` escaped by a backslash, control characters as
// \u00XX, bytes that are not UTF-8 as \uFFFD.
void append_string(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
            ++p;
        } else if (c < 0x20) {
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
            ++p;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
            ++p;
        } else if (const std::size_t length = json::utf8::sequence_length(p, end); length != 0) {
            out.append(reinterpret_cast<const char*>(p), length);
            p += length;
        } else {
            out += "\\ufffd";
            ++p;
        }
    }
    out += '"';
}

void append_optional(std::string& out, const std::optional<std::string>& text) {
    if (text) {
        append_string(out, *text);
    } else {
        out += "null";
    }
}

void append_time(std::string& out, const Time& time) {
    out += "{\"hours\": ";
    out += std::to_string(time.hours);
    out += ", \"minutes\": ";
    out += std::to_string(time.minutes);
    out += '}';
}

void append_day(std::string& out, const DaySchedule& day) {
    out += "{\n        \"closed\": ";
    out += day.closed ? "true" : "false";
    out += ",\n        \"rules\": [";
    for (std::size_t i = 0; i < day.rules.size(); ++i) {
        out += i == 0 ? "\n          " : ",\n          ";
        out += "{\"openingTime\": ";
        append_time(out, day.rules[i].opening_time);
        out += ", \"closingTime\": ";
        append_time(out, day.rules[i].closing_time);
        out += '}';
    }
    out += day.rules.empty() ? "]" : "\n        ]";
    out += "\n      }";
}

void append_schedule(std::string& out, const DayMap& schedule) {
    std::vector<const DayMap::value_type*> days;
    days.reserve(schedule.size());
    for (const auto& entry : schedule) days.push_back(&entry);
    std::sort(days.begin(), days.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
    out += '{';
    for (std::size_t i = 0; i < days.size(); ++i) {
        out += i == 0 ? "\n      " : ",\n      ";
        append_string(out, days[i]->first);
        out += ": ";
        append_day(out, days[i]->second);
    }
    out += days.empty() ? "}" : "\n    }";
}

}  // namespace

std::string write_restaurants(std::span<const JsonRestaurant> restaurants) {
    std::string out = "[";
    for (std::size_t i = 0; i < restaurants.size(); ++i) {
        const JsonRestaurant& r = restaurants[i];
        out += i == 0 ? "\n  {\n    \"name\": " : ",\n  {\n    \"name\": ";
        append_string(out, r.name);
        out += ",\n    \"address\": ";
        append_string(out, r.address);
        out += ",\n    \"email\": ";
        append_string(out, r.email);
        out += ",\n    \"phone\": ";
        append_optional(out, r.phone);
        out += ",\n    \"googlePlaceId\": ";
        append_optional(out, r.google_place_id);
        out += ",\n    \"schedule\": ";
        append_schedule(out, r.schedule);
        out += "\n  }";
    }
    out += restaurants.empty() ? "]\n" : "\n]\n";
    return out;
}

}  // namespace admin_cli::models::restaurant
