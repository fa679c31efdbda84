// The rapidjson peer: parse the text into its DOM (strict, with UTF-8 validation), then map the
// DOM into our records. The DOM keeps repeated keys, so a repeated declared key is rejected.
#include <rapidjson/document.h>

#include <cstdint>
#include <optional>
#include <string>

#include "decoders.hpp"

namespace admin_cli::bench {

namespace {

using models::restaurant::DayMap;
using models::restaurant::DaySchedule;
using models::restaurant::Time;
using models::restaurant::TimeRule;
using Value = rapidjson::Value;

// Builds the key from pointer and stored length, so a key with an embedded NUL is compared in full
// rather than cut at the NUL.
std::string_view key_of(const Value::ConstMemberIterator& m) {
    return {m->name.GetString(), m->name.GetStringLength()};
}

bool text(const Value& v, std::string& out) {
    if (!v.IsString()) return false;
    out.assign(v.GetString(), v.GetStringLength());
    return true;
}

// Null clears the field; any other value must be a string, filled into a freshly emplaced one.
bool optional_text(const Value& v, std::optional<std::string>& out) {
    if (v.IsNull()) {
        out.reset();
        return true;
    }
    return text(v, out.emplace());
}

// IsUint(): an integer written without fraction or exponent within 0..4294967295.
bool u32(const Value& v, std::uint32_t& out) {
    if (!v.IsUint()) return false;
    out = v.GetUint();
    return true;
}

// Marks field `bit` as seen; false when it was seen already.
bool first_time(unsigned& seen, unsigned bit) {
    // Each declared key owns one bit in `seen`; a second occurrence finds its bit already set and
    // fails the enclosing object.
    if ((seen & bit) != 0) return false;
    seen |= bit;
    return true;
}

bool time(const Value& v, Time& out) {
    if (!v.IsObject()) return false;
    unsigned seen = 0;
    for (auto m = v.MemberBegin(); m != v.MemberEnd(); ++m) {
        const std::string_view key = key_of(m);
        if (key == "hours") {
            if (!first_time(seen, 1) || !u32(m->value, out.hours)) return false;
        } else if (key == "minutes") {
            if (!first_time(seen, 2) || !u32(m->value, out.minutes)) return false;
        }
    }
    // 3 is bit 1 (hours) plus bit 2 (minutes), so both must appear exactly once; for
    // {"hours":1,"hours":2,"minutes":0} the second hours fails first_time.
    return seen == 3;
}

bool rule(const Value& v, TimeRule& out) {
    if (!v.IsObject()) return false;
    unsigned seen = 0;
    for (auto m = v.MemberBegin(); m != v.MemberEnd(); ++m) {
        const std::string_view key = key_of(m);
        if (key == "openingTime") {
            if (!first_time(seen, 1) || !time(m->value, out.opening_time)) return false;
        } else if (key == "closingTime") {
            if (!first_time(seen, 2) || !time(m->value, out.closing_time)) return false;
        }
    }
    // As in time: openingTime and closingTime each exactly once.
    return seen == 3;
}

bool day(const Value& v, DaySchedule& out) {
    if (!v.IsObject()) return false;
    // Here the bits only guard against repeats: both keys are optional, so an empty object returns
    // true.
    unsigned seen = 0;
    for (auto m = v.MemberBegin(); m != v.MemberEnd(); ++m) {
        const std::string_view key = key_of(m);
        if (key == "closed") {
            if (!first_time(seen, 1) || !m->value.IsBool()) return false;
            out.closed = m->value.GetBool();
        } else if (key == "rules") {
            if (!first_time(seen, 2) || !m->value.IsArray()) return false;
            out.rules.reserve(m->value.Size());
            for (const Value& element : m->value.GetArray()) {
                if (!rule(element, out.rules.emplace_back())) return false;
            }
        }
    }
    return true;
}

bool schedule(const Value& v, DayMap& out) {
    if (!v.IsObject()) return false;
    out.reserve(v.MemberCount());
    for (auto m = v.MemberBegin(); m != v.MemberEnd(); ++m) {
        DaySchedule d;
        if (!day(m->value, d)) return false;
        // Day names get no repeat check: a repeated day key reaches insert_or_assign again and the
        // later day replaces the earlier one.
        out.insert_or_assign(std::string(key_of(m)), std::move(d));
    }
    return true;
}

bool restaurant(const Value& v, JsonRestaurant& out) {
    if (!v.IsObject()) return false;
    unsigned seen = 0;
    for (auto m = v.MemberBegin(); m != v.MemberEnd(); ++m) {
        const std::string_view key = key_of(m);
        const Value& value = m->value;
        bool ok = true;
        if (key == "name") {
            // Bits 1, 2 and 4 mark the required keys; 8, 16 and 32 mark optional ones, which still
            // may appear at most once.
            ok = first_time(seen, 1) && text(value, out.name);
        } else if (key == "address") {
            ok = first_time(seen, 2) && text(value, out.address);
        } else if (key == "email") {
            ok = first_time(seen, 4) && text(value, out.email);
        } else if (key == "phone") {
            ok = first_time(seen, 8) && optional_text(value, out.phone);
        } else if (key == "googlePlaceId") {
            ok = first_time(seen, 16) && optional_text(value, out.google_place_id);
        } else if (key == "schedule") {
            ok = first_time(seen, 32) && schedule(value, out.schedule);
        }
        if (!ok) return false;
    }
    // 7 is 1|2|4, so name, address and email must each have been seen; the optional bits are
    // ignored.
    return (seen & 7) == 7;
}

}  // namespace

bool decode_rapidjson(std::string_view text, std::vector<JsonRestaurant>& out) {
    rapidjson::Document document;
    // The length-taking overload parses exactly `text.size()` bytes without needing a terminating
    // NUL, and the flag rejects invalid UTF-8 in strings.
    document.Parse<rapidjson::kParseValidateEncodingFlag>(text.data(), text.size());
    if (document.HasParseError() || !document.IsArray()) return false;
    // `out` is cleared only after parsing succeeded with an array root; the records copy their
    // strings out of `document`, which frees its memory on return.
    out.clear();
    out.reserve(document.Size());
    for (const Value& element : document.GetArray()) {
        if (!restaurant(element, out.emplace_back())) return false;
    }
    return true;
}

}  // namespace admin_cli::bench
