// The nlohmann::json peer: parse the text into its DOM, then map the DOM into our records. The
// DOM merges repeated keys (the last one wins), so repeats cannot be rejected here.
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "decoders.hpp"

namespace admin_cli::bench {

namespace {

using models::restaurant::DayMap;
using models::restaurant::DaySchedule;
using models::restaurant::Time;
using models::restaurant::TimeRule;
using Json = nlohmann::json;

// get_ref gives a reference to the string stored in the DOM, which the assignment then copies;
// non-strings are rejected without touching `out`.
bool text(const Json& v, std::string& out) {
    if (!v.is_string()) return false;
    out = v.get_ref<const std::string&>();
    return true;
}

// Null clears the field; otherwise the emplaced empty string is filled by text, and stays engaged
// if the value is not a string.
bool optional_text(const Json& v, std::optional<std::string>& out) {
    if (v.is_null()) {
        out.reset();
        return true;
    }
    return text(v, out.emplace());
}

bool u32(const Json& v, std::uint32_t& out) {
    // The parser stores non-negative integer literals as unsigned, so -1 and 2.0 both fail here;
    // the range check then rejects values such as 4294967296.
    if (!v.is_number_unsigned()) return false;
    const auto n = v.get<std::uint64_t>();
    if (n > std::numeric_limits<std::uint32_t>::max()) return false;
    out = static_cast<std::uint32_t>(n);
    return true;
}

bool time(const Json& v, Time& out) {
    if (!v.is_object()) return false;
    bool hours = false, minutes = false;
    // items() walks the object's members; other keys are skipped, and both hours and minutes must
    // appear for a true result.
    for (const auto& [key, value] : v.items()) {
        if (key == "hours") {
            if (!u32(value, out.hours)) return false;
            hours = true;
        } else if (key == "minutes") {
            if (!u32(value, out.minutes)) return false;
            minutes = true;
        }
    }
    return hours && minutes;
}

bool rule(const Json& v, TimeRule& out) {
    if (!v.is_object()) return false;
    bool opening = false, closing = false;
    for (const auto& [key, value] : v.items()) {
        if (key == "openingTime") {
            if (!time(value, out.opening_time)) return false;
            opening = true;
        } else if (key == "closingTime") {
            if (!time(value, out.closing_time)) return false;
            closing = true;
        }
    }
    return opening && closing;
}

// closed and rules are both optional, so an empty object succeeds and leaves `out` as
// default-constructed.
bool day(const Json& v, DaySchedule& out) {
    if (!v.is_object()) return false;
    for (const auto& [key, value] : v.items()) {
        if (key == "closed") {
            if (!value.is_boolean()) return false;
            out.closed = value.get<bool>();
        } else if (key == "rules") {
            if (!value.is_array()) return false;
            out.rules.reserve(value.size());
            for (const auto& element : value) {
                // Rules are built in place; a failing rule leaves a partial element, which is
                // discarded along with the whole decode.
                if (!rule(element, out.rules.emplace_back())) return false;
            }
        }
    }
    return true;
}

bool schedule(const Json& v, DayMap& out) {
    if (!v.is_object()) return false;
    out.reserve(v.size());
    for (const auto& [key, value] : v.items()) {
        // Each day is decoded into a local object first, so the map receives only days that
        // decoded fully.
        DaySchedule d;
        if (!day(value, d)) return false;
        out.insert_or_assign(key, std::move(d));
    }
    return true;
}

bool restaurant(const Json& v, JsonRestaurant& out) {
    if (!v.is_object()) return false;
    bool name = false, address = false, email = false;
    for (const auto& [key, value] : v.items()) {
        if (key == "name") {
            if (!text(value, out.name)) return false;
            name = true;
        } else if (key == "address") {
            if (!text(value, out.address)) return false;
            address = true;
        } else if (key == "email") {
            if (!text(value, out.email)) return false;
            email = true;
        } else if (key == "phone") {
            if (!optional_text(value, out.phone)) return false;
        } else if (key == "googlePlaceId") {
            if (!optional_text(value, out.google_place_id)) return false;
        } else if (key == "schedule") {
            if (!schedule(value, out.schedule)) return false;
        }
    }
    // name, address and email are required; the other three keys may be missing and then keep
    // their defaults.
    return name && address && email;
}

}  // namespace

bool decode_nlohmann(std::string_view text, std::vector<JsonRestaurant>& out) {
    // With exceptions disabled a syntax error does not throw, and the iterator range is parsed as
    // given, so no terminating NUL is needed.
    const Json document = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (!document.is_array()) return false;  // also a parse error, which yields a discarded value
    // `out` is cleared only after the parse gave an array, so on a syntax error the caller's
    // vector is left as it was.
    out.clear();
    out.reserve(document.size());
    for (const auto& element : document) {
        if (!restaurant(element, out.emplace_back())) return false;
    }
    return true;
}

}  // namespace admin_cli::bench
