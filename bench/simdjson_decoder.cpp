// The simdjson peer: its on-demand API maps the text straight into our records in one pass. Keys
// are compared unescaped; each object tracks the keys it has seen, so repeats are rejected. Values
// under undeclared keys are passed over without being validated.
#include <simdjson.h>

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
namespace od = simdjson::ondemand;

// decode_simdjson tells simdjson that kPadding bytes may be read past the end of the text, so the
// check ensures kPadding covers at least the padding simdjson reads past the end.
static_assert(simdjson::SIMDJSON_PADDING <= kPadding);

// Copies a JSON string into out and fails on any other type. The copy is needed because the view
// points into the parser's string buffer, which later string reads reuse.
bool text(od::value v, std::string& out) {
    std::string_view s;
    if (v.get_string().get(s)) return false;
    out.assign(s);
    return true;
}

// null resets out, a string fills it, and anything else fails. The type is checked first so that a
// null never reaches get_string.
bool optional_text(od::value v, std::optional<std::string>& out) {
    od::json_type type;
    if (v.type().get(type)) return false;
    if (type == od::json_type::null) {
        out.reset();
        bool null = false;
        // is_null then checks and consumes the whole literal, so the null case succeeds only when
        // the value really is null.
        return !v.is_null().get(null) && null;
    }
    // emplace leaves an empty string in out, and if text fails it stays empty because text assigns
    // only on success.
    return text(v, out.emplace());
}

// get_uint64 takes only integers without fraction or exponent, and no negative ones.
bool u32(od::value v, std::uint32_t& out) {
    std::uint64_t n = 0;
    // A value above the 32-bit range fails rather than wrapping. For example, 4294967296 is
    // refused and 4294967295 is kept.
    if (v.get_uint64().get(n) || n > std::numeric_limits<std::uint32_t>::max()) return false;
    out = static_cast<std::uint32_t>(n);
    return true;
}

// Walks the members of object `v`, calling member(key, value) for each; false on the first error.
template <class Member>
bool for_each_member(od::value v, Member member) {
    od::object object;
    if (v.get_object().get(object)) return false;
    for (auto field : object) {
        std::string_view key;
        od::value value;
        if (field.unescaped_key().get(key) || field.value().get(value)) return false;
        // A false from the callback ends the walk at once. Callbacks return true for unknown keys
        // without reading the value, and the on-demand iterator passes over it.
        if (!member(key, value)) return false;
    }
    return true;
}

// Each key of an object owns one bit of seen, and a second sighting fails the object. For example,
// with seen = 1, bit 2 succeeds and makes 3, while bit 1 again returns false.
bool first_time(unsigned& seen, unsigned bit) {
    if ((seen & bit) != 0) return false;
    seen |= bit;
    return true;
}

bool time(od::value v, Time& out) {
    unsigned seen = 0;
    const bool ok = for_each_member(v, [&](std::string_view key, od::value value) {
        if (key == "hours") return first_time(seen, 1) && u32(value, out.hours);
        if (key == "minutes") return first_time(seen, 2) && u32(value, out.minutes);
        return true;
    });
    // seen == 3 means both bits 1 and 2 are set, so both keys are required. An object holding only
    // "hours" leaves seen at 1 and fails.
    return ok && seen == 3;
}

bool rule(od::value v, TimeRule& out) {
    unsigned seen = 0;
    const bool ok = for_each_member(v, [&](std::string_view key, od::value value) {
        if (key == "openingTime") return first_time(seen, 1) && time(value, out.opening_time);
        if (key == "closingTime") return first_time(seen, 2) && time(value, out.closing_time);
        return true;
    });
    // Both openingTime and closingTime are required. A nested time that fails also fails this rule
    // through the callback's false.
    return ok && seen == 3;
}

bool rules(od::value v, std::vector<TimeRule>& out) {
    od::array array;
    if (v.get_array().get(array)) return false;
    for (auto result : array) {
        od::value element;
        // Each element is appended before it is decoded. If it fails, out keeps that partly filled
        // last rule, and rules already present in out are never cleared.
        if (std::move(result).get(element) || !rule(element, out.emplace_back())) return false;
    }
    return true;
}

bool day(od::value v, DaySchedule& out) {
    unsigned seen = 0;
    // Neither key is required and there is no check at the end, so an absent key leaves that field
    // of out as the caller made it.
    return for_each_member(v, [&](std::string_view key, od::value value) {
        if (key == "closed") return first_time(seen, 1) && !value.get_bool().get(out.closed);
        if (key == "rules") return first_time(seen, 2) && rules(value, out.rules);
        return true;
    });
}

bool schedule(od::value v, DayMap& out) {
    return for_each_member(v, [&](std::string_view key, od::value value) {
        std::string name(key);  // the key's view is overwritten by the next string read
        // Each day is decoded into a fresh default DaySchedule, so keys missing from the day
        // object keep their default values.
        DaySchedule d;
        if (!day(value, d)) return false;
        // reserve runs only before the first insertion into an empty map.
        if (out.empty()) out.reserve(7);
        out.insert_or_assign(std::move(name), std::move(d));
        return true;
    });
}

bool restaurant(od::value v, JsonRestaurant& out) {
    unsigned seen = 0;
    const bool ok = for_each_member(v, [&](std::string_view key, od::value value) {
        if (key == "name") return first_time(seen, 1) && text(value, out.name);
        if (key == "address") return first_time(seen, 2) && text(value, out.address);
        if (key == "email") return first_time(seen, 4) && text(value, out.email);
        if (key == "phone") return first_time(seen, 8) && optional_text(value, out.phone);
        if (key == "googlePlaceId") return first_time(seen, 16) && optional_text(value, out.google_place_id);
        if (key == "schedule") return first_time(seen, 32) && schedule(value, out.schedule);
        return true;
    });
    // Bits 1, 2 and 4 are name, address and email, which are required; phone, googlePlaceId and
    // schedule are optional. For example, name and email alone give seen = 5, and 5 & 7 = 5 ≠ 7,
    // so the record fails.
    return ok && (seen & 7) == 7;
}

}  // namespace

bool decode_simdjson(std::string_view text, std::vector<JsonRestaurant>& out) {
    // The parser is reused by every call on the same thread, so its buffers are kept between
    // calls, and different threads never share one.
    thread_local od::parser parser;
    od::document document;
    od::array array;
    // The capacity passed is text.size() + kPadding, so the caller must keep kPadding readable
    // bytes after the text.
    if (parser.iterate(simdjson::padded_string_view(text.data(), text.size(), text.size() + kPadding)).get(document) ||
        document.get_array().get(array)) {
        return false;
    }
    // out is cleared only once the text has started to parse as an array. An earlier failure
    // leaves out untouched; a later one leaves the records decoded so far.
    out.clear();
    for (auto result : array) {
        od::value element;
        if (std::move(result).get(element) || !restaurant(element, out.emplace_back())) return false;
    }
    return true;
}

}  // namespace admin_cli::bench
