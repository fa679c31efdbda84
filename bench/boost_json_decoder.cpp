// The Boost.JSON peer: parse the text into its DOM (strict, UTF-8 validated) on a monotonic
// resource, then map the DOM into our records. The DOM merges repeated keys, so repeats cannot be
// rejected here.
#include <boost/json.hpp>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "decoders.hpp"

namespace admin_cli::bench {

namespace {

using models::restaurant::DayMap;
using models::restaurant::DaySchedule;
using models::restaurant::Time;
using models::restaurant::TimeRule;
namespace bj = boost::json;

// Copies the bytes by pointer and length, so embedded NUL characters survive; any other kind of
// value, null included, is rejected and `out` is left as it was.
bool text(const bj::value& v, std::string& out) {
    const bj::string* s = v.if_string();
    if (s == nullptr) return false;
    out.assign(s->data(), s->size());
    return true;
}

// Null clears the field; otherwise an empty string is emplaced and filled by text, and it stays
// engaged if the value turns out not to be a string.
bool optional_text(const bj::value& v, std::optional<std::string>& out) {
    if (v.is_null()) {
        out.reset();
        return true;
    }
    return text(v, out.emplace());
}

// Integers without fraction or exponent parse as int64 (or uint64 above its range); numbers
// written otherwise parse as double.
bool u32(const bj::value& v, std::uint32_t& out) {
    std::uint64_t n = 0;
    if (const std::int64_t* i = v.if_int64()) {
        // A negative integer such as -1 is rejected here rather than wrapping to a huge unsigned
        // value.
        if (*i < 0) return false;
        n = static_cast<std::uint64_t>(*i);
    } else if (const std::uint64_t* u = v.if_uint64()) {
        n = *u;
    } else {
        return false;
    }
    // Both kinds of integer meet this check: 4294967295 passes and 4294967296 returns false, while
    // a double such as 5.0 never gets this far.
    if (n > std::numeric_limits<std::uint32_t>::max()) return false;
    out = static_cast<std::uint32_t>(n);
    return true;
}

// Both keys are required and other keys are skipped; fields are written as they are read, so on
// failure `out` may hold one of them.
bool time(const bj::value& v, Time& out) {
    const bj::object* o = v.if_object();
    if (o == nullptr) return false;
    bool hours = false, minutes = false;
    for (const auto& m : *o) {
        if (m.key() == "hours") {
            if (!u32(m.value(), out.hours)) return false;
            hours = true;
        } else if (m.key() == "minutes") {
            if (!u32(m.value(), out.minutes)) return false;
            minutes = true;
        }
    }
    return hours && minutes;
}

bool rule(const bj::value& v, TimeRule& out) {
    const bj::object* o = v.if_object();
    if (o == nullptr) return false;
    bool opening = false, closing = false;
    for (const auto& m : *o) {
        if (m.key() == "openingTime") {
            if (!time(m.value(), out.opening_time)) return false;
            opening = true;
        } else if (m.key() == "closingTime") {
            if (!time(m.value(), out.closing_time)) return false;
            closing = true;
        }
    }
    return opening && closing;
}

// Neither key is required: an empty object returns true and leaves `out` as constructed.
bool day(const bj::value& v, DaySchedule& out) {
    const bj::object* o = v.if_object();
    if (o == nullptr) return false;
    for (const auto& m : *o) {
        if (m.key() == "closed") {
            const bool* b = m.value().if_bool();
            if (b == nullptr) return false;
            out.closed = *b;
        } else if (m.key() == "rules") {
            const bj::array* a = m.value().if_array();
            if (a == nullptr) return false;
            out.rules.reserve(a->size());
            for (const auto& element : *a) {
                // Each rule is built in place in a new element; a failing rule leaves a
                // half-filled element behind, which the false result discards with the whole
                // decode.
                if (!rule(element, out.rules.emplace_back())) return false;
            }
        }
    }
    return true;
}

bool schedule(const bj::value& v, DayMap& out) {
    const bj::object* o = v.if_object();
    if (o == nullptr) return false;
    out.reserve(o->size());
    for (const auto& m : *o) {
        // Each day is decoded into a local object and moved into the map only after it succeeded;
        // the key view is copied into an owned string.
        DaySchedule d;
        if (!day(m.value(), d)) return false;
        out.insert_or_assign(std::string(m.key()), std::move(d));
    }
    return true;
}

bool restaurant(const bj::value& v, JsonRestaurant& out) {
    const bj::object* o = v.if_object();
    if (o == nullptr) return false;
    bool name = false, address = false, email = false;
    for (const auto& m : *o) {
        const std::string_view key = m.key();
        const bj::value& value = m.value();
        bool ok = true;
        if (key == "name") {
            // The chained assignment records presence and success in one step, so a required key
            // holding a non-string both fails `ok` and stays unseen.
            ok = name = text(value, out.name);
        } else if (key == "address") {
            ok = address = text(value, out.address);
        } else if (key == "email") {
            ok = email = text(value, out.email);
        } else if (key == "phone") {
            ok = optional_text(value, out.phone);
        } else if (key == "googlePlaceId") {
            ok = optional_text(value, out.google_place_id);
        } else if (key == "schedule") {
            ok = schedule(value, out.schedule);
        }
        if (!ok) return false;
    }
    return name && address && email;
}

}  // namespace

bool decode_boost_json(std::string_view text, std::vector<JsonRestaurant>& out) {
    // The DOM takes its memory from this resource, which is declared first so that it outlives
    // `document`; everything is freed together on return, after the strings have been copied into
    // the records.
    bj::monotonic_resource resource;
    bj::error_code error;
    const bj::value document = bj::parse(text, error, &resource);
    if (error) return false;
    const bj::array* a = document.if_array();
    if (a == nullptr) return false;
    // `out` is cleared only after a successful parse into an array, so a text that is not valid
    // JSON leaves the caller's vector untouched.
    out.clear();
    out.reserve(a->size());
    for (const auto& element : *a) {
        if (!restaurant(element, out.emplace_back())) return false;
    }
    return true;
}

}  // namespace admin_cli::bench
