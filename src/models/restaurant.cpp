// The record readers: JsonRestaurant, DaySchedule, TimeRule and Time from JSON in object or array
// form, and read_restaurants. Error positions follow the rule at the top of json/reader.cpp.
//
// Accepted forms (keys in any order; undeclared keys skipped; a declared key at most once):
//   restaurants = [ *restaurant ]
//   restaurant  = { "name": text, "address": text, "email": text, ?"phone": text|null,
//                   ?"googlePlaceId": text|null, ?"schedule": { *(text: day) } }
//               | [ name, address, email, ?phone, ?googlePlaceId, ?schedule ]   (3 to 6 elements)
//   day         = { ?"closed": true|false, ?"rules": [ *rule ] } | [ ?closed, ?rules ]
//   rule        = { "openingTime": time, "closingTime": time } | [ time, time ]
//   time        = { "hours": u32, "minutes": u32 } | [ u32, u32 ]
// where u32 is an integer from 0 to 4294967295 written without fraction or exponent. Missing
// optional fields take their defaults: absent texts, an empty schedule, an open day, no rules.
#include "models/restaurant.hpp"

#include <array>
#include <cstring>
#include <iterator>
#include <limits>
#include <type_traits>
#include <utility>

#include "json/error.hpp"
#include "json/phrase.hpp"
#include "json/reader.hpp"
#include "models/restaurant_json.hpp"

namespace admin_cli::models::restaurant {

namespace {

using json::Kind;

// One read in progress: the JSON reader, and the first error when it is the record readers' own
// (a syntax error stays in the reader).
class Decoder {
public:
    explicit Decoder(json::Reader& reader) noexcept : reader_(reader) {}

    json::Reader& json() noexcept { return reader_; }
    // A buffer for texts that are needed only for a moment (escaped keys, found-value phrases).
    std::string& scratch() noexcept { return scratch_; }

    bool fail(std::string message, std::size_t offset) { return error_.fail(std::move(message), offset); }
    ReadError error() const { return error_.error(reader_); }

private:
    json::Reader& reader_;
    std::string scratch_;
    FirstError error_;
};

std::string cat(std::string_view a, std::string_view b, std::string_view c = {}) {
    std::string out;
    out.reserve(a.size() + b.size() + c.size());
    out.append(a).append(b).append(c);
    return out;
}

// Fails with "invalid type: {found}, expected {expected}" for the value of `kind` at the reader's
// position (json::read_found names it and says where the error stands).
bool invalid_type(Decoder& d, Kind kind, std::string_view expected) {
    json::Found found;
    if (!json::read_found(d.json(), kind, d.scratch(), found)) return false;
    return d.fail(cat("invalid type: ", found.phrase, cat(", expected ", expected)), found.offset);
}

// The value readers.

bool read_text(Decoder& d, std::string& out) {
    Kind kind;
    if (!d.json().peek(kind)) return false;
    if (kind != Kind::kString) return invalid_type(d, kind, "a string");
    return d.json().read_string(out);
}

bool read_optional_text(Decoder& d, std::optional<std::string>& out) {
    Kind kind;
    if (!d.json().peek(kind)) return false;
    if (kind == Kind::kNull) {
        out.reset();
        return d.json().read_null();
    }
    if (kind != Kind::kString) return invalid_type(d, kind, "a string");
    return d.json().read_string(out.emplace());
}

bool read_flag(Decoder& d, bool& out) {
    Kind kind;
    if (!d.json().peek(kind)) return false;
    if (kind != Kind::kBoolean) return invalid_type(d, kind, "a boolean");
    return d.json().read_bool(out);
}

// The usual case, a few digits, inline; the rest, with every error, out of line.
bool read_u32_slow(Decoder& d, std::uint32_t& out);
[[gnu::always_inline]] inline bool read_u32(Decoder& d, std::uint32_t& out) {
    return d.json().read_small_unsigned(out) || read_u32_slow(d, out);
}

bool read_u32_slow(Decoder& d, std::uint32_t& out) {
    Kind kind;
    if (!d.json().peek(kind)) return false;
    if (kind != Kind::kNumber) return invalid_type(d, kind, "u32");
    json::Number number;
    if (!d.json().read_number(number)) return false;
    const std::size_t last = d.json().offset() - 1;
    switch (number.kind) {
        case json::NumberKind::kUnsigned:
            if (number.unsigned_value > std::numeric_limits<std::uint32_t>::max()) break;
            out = static_cast<std::uint32_t>(number.unsigned_value);
            return true;
        case json::NumberKind::kNegative: break;
        case json::NumberKind::kFloat:
            return d.fail(cat("invalid type: ", json::number_phrase(number), ", expected u32"), last);
    }
    return d.fail(cat("invalid value: ", json::number_phrase(number), ", expected u32"), last);
}

// The records. Form<R> describes record R: its JSON keys in declaration order (which is also the
// element order of the array form), how many leading fields are required (the others have
// defaults, which a default-constructed R already holds), its expected phrase, the {what} of its
// "invalid length" message, and how to read field i.

template <class Record>
struct Form;

template <class Record>
bool read_record(Decoder& d, Record& record);

template <class Element>
bool read_list(Decoder& d, std::vector<Element>& out) {
    json::Reader& r = d.json();
    Kind kind;
    if (!r.peek(kind)) return false;
    if (kind != Kind::kArray) return invalid_type(d, kind, "a sequence");
    if (!r.enter_array()) return false;
    // The first elements gather in a buffer on the stack, so that a list that fits in it is
    // allocated once at its exact size instead of growing step by step (allocations the records
    // would not keep); a longer list moves them to `out` and grows from there.
    constexpr std::size_t kBuffered = std::is_same_v<Element, TimeRule> ? 8 : 64;
    std::array<Element, kBuffered> buffer;
    std::size_t buffered = 0;
    bool spilled = false;
    for (bool first = true;; first = false) {
        bool more = false;
        if (!r.next_element(first, more)) return false;
        if (!more) break;
        if (buffered < kBuffered) {
            if (!read_record(d, buffer[buffered])) return false;
            ++buffered;
            continue;
        }
        if (!spilled) {
            out.reserve(out.size() + 2 * kBuffered);
            out.insert(out.end(), std::make_move_iterator(buffer.begin()), std::make_move_iterator(buffer.end()));
            spilled = true;
        }
        if (!read_record(d, out.emplace_back())) return false;
    }
    if (!spilled) {
        out.insert(out.end(), std::make_move_iterator(buffer.begin()),
                   std::make_move_iterator(buffer.begin() + buffered));
    }
    return true;
}

template <>
struct Form<Time> {
    static constexpr std::array<std::string_view, 2> kKeys = {"hours", "minutes"};
    static constexpr std::size_t kRequired = 2;
    static constexpr std::string_view kExpected = "struct Time";
    static constexpr std::string_view kLength = "struct Time with 2 elements";
    static bool read(Decoder& d, Time& time, std::size_t field) {
        return read_u32(d, field == 0 ? time.hours : time.minutes);
    }
};

template <>
struct Form<TimeRule> {
    static constexpr std::array<std::string_view, 2> kKeys = {"openingTime", "closingTime"};
    static constexpr std::size_t kRequired = 2;
    static constexpr std::string_view kExpected = "struct TimeRule";
    static constexpr std::string_view kLength = "struct TimeRule with 2 elements";
    static bool read(Decoder& d, TimeRule& rule, std::size_t field) {
        return read_record(d, field == 0 ? rule.opening_time : rule.closing_time);
    }
};

template <>
struct Form<DaySchedule> {
    static constexpr std::array<std::string_view, 2> kKeys = {"closed", "rules"};
    static constexpr std::size_t kRequired = 0;
    static constexpr std::string_view kExpected = "struct DaySchedule";
    static constexpr std::string_view kLength = "";  // a short array is never an error
    static bool read(Decoder& d, DaySchedule& day, std::size_t field) {
        return field == 0 ? read_flag(d, day.closed) : read_list(d, day.rules);
    }
};

// A map from day key to day; a later equal key replaces the earlier day, which has still been
// read in full.
bool read_schedule(Decoder& d, DayMap& out) {
    json::Reader& r = d.json();
    Kind kind;
    if (!r.peek(kind)) return false;
    if (kind != Kind::kObject) return invalid_type(d, kind, "a map");
    if (!r.enter_object()) return false;
    json::StringToken key;
    for (bool first = true;; first = false) {
        bool more = false;
        if (!r.next_key(first, more, key)) return false;
        if (!more) return true;
        std::string name;
        json::Reader::decode(key, name);
        DaySchedule day;
        if (!r.colon() || !read_record(d, day)) return false;
        if (first) out.reserve(7);
        out.insert_or_assign(std::move(name), std::move(day));
    }
}

template <>
struct Form<JsonRestaurant> {
    static constexpr std::array<std::string_view, 6> kKeys = {"name",  "address",       "email",
                                                              "phone", "googlePlaceId", "schedule"};
    static constexpr std::size_t kRequired = 3;
    static constexpr std::string_view kExpected = "struct JsonRestaurant";
    static constexpr std::string_view kLength = "struct JsonRestaurant with 6 elements";
    static bool read(Decoder& d, JsonRestaurant& restaurant, std::size_t field) {
        switch (field) {
            case 0: return read_text(d, restaurant.name);
            case 1: return read_text(d, restaurant.address);
            case 2: return read_text(d, restaurant.email);
            case 3: return read_optional_text(d, restaurant.phone);
            case 4: return read_optional_text(d, restaurant.google_place_id);
            default: return read_schedule(d, restaurant.schedule);
        }
    }
};

// The index of the key among `keys` that equals `text`, or -1: the lengths are compared first, so
// that most keys are told apart without reading their bytes, and each comparison of bytes has a
// length known at compile time.
template <const auto& keys, std::size_t... I>
int match_key(std::string_view text, std::index_sequence<I...>) noexcept {
    int field = -1;
    (void)((text.size() == keys[I].size() && std::memcmp(text.data(), keys[I].data(), keys[I].size()) == 0 &&
            (field = static_cast<int>(I), true)) ||
           ...);
    return field;
}

// The index of the field whose key is `key`, or -1. Compares the raw bytes of the key as it
// stands in the text; only a key with an escape in it is decoded first.
template <class Record>
int find_field(Decoder& d, const json::StringToken& key) {
    constexpr auto& keys = Form<Record>::kKeys;
    std::string_view text = key.raw;
    if (key.has_escape) [[unlikely]] {
        json::Reader::decode(key, d.scratch());
        text = d.scratch();
    }
    return match_key<keys>(text, std::make_index_sequence<keys.size()>{});
}

template <class Record>
bool read_object_form(Decoder& d, Record& record) {
    using F = Form<Record>;
    json::Reader& r = d.json();
    if (!r.enter_object()) return false;
    std::uint32_t set = 0;  // bit i: field i has been read
    json::StringToken key;
    for (bool first = true;; first = false) {
        bool more = false;
        if (!r.next_key(first, more, key)) return false;
        if (!more) break;
        const int field = find_field<Record>(d, key);
        if (field < 0) {
            if (!r.colon() || !r.skip_value()) return false;
            continue;
        }
        const std::uint32_t bit = std::uint32_t{1} << field;
        if ((set & bit) != 0) return d.fail(cat("duplicate field `", F::kKeys[field], "`"), key.close_offset);
        if (!r.colon() || !F::read(d, record, static_cast<std::size_t>(field))) return false;
        set |= bit;
    }
    for (std::size_t i = 0; i < F::kRequired; ++i) {
        if ((set & (std::uint32_t{1} << i)) == 0)
            return d.fail(cat("missing field `", F::kKeys[i], "`"), r.close_offset());
    }
    return true;
}

template <class Record>
bool read_array_form(Decoder& d, Record& record) {
    using F = Form<Record>;
    json::Reader& r = d.json();
    if (!r.enter_array()) return false;
    for (std::size_t i = 0; i < F::kKeys.size(); ++i) {
        bool more = false;
        if (!r.next_element(i == 0, more)) return false;
        if (!more) {
            if (i < F::kRequired) {
                return d.fail(cat("invalid length ", std::to_string(i), cat(", expected ", F::kLength)),
                              r.close_offset());
            }
            return true;
        }
        if (!F::read(d, record, i)) return false;
    }
    return r.end_array();
}

template <class Record>
bool read_record(Decoder& d, Record& record) {
    Kind kind;
    if (!d.json().peek(kind)) return false;
    if (kind == Kind::kObject) return read_object_form(d, record);
    if (kind == Kind::kArray) return read_array_form(d, record);
    return invalid_type(d, kind, Form<Record>::kExpected);
}

template <class Record>
ReadResult<Record> read_one(json::Reader& reader) {
    Decoder d(reader);
    Record record;
    if (!read_record(d, record)) return d.error();
    return record;
}

}  // namespace

ReadError make_read_error(std::string_view text, std::string message, std::size_t offset) {
    const json::Position position = json::locate(text, offset);
    return ReadError{std::move(message), position.line, position.column, offset};
}

ReadResult<Time> read_time(json::Reader& reader) { return read_one<Time>(reader); }
ReadResult<TimeRule> read_time_rule(json::Reader& reader) { return read_one<TimeRule>(reader); }
ReadResult<DaySchedule> read_day_schedule(json::Reader& reader) { return read_one<DaySchedule>(reader); }
ReadResult<JsonRestaurant> read_restaurant(json::Reader& reader) { return read_one<JsonRestaurant>(reader); }

ReadResult<std::vector<JsonRestaurant>> read_restaurants(std::string_view text) {
    json::Reader reader(text);
    Decoder d(reader);
    std::vector<JsonRestaurant> restaurants;
    if (!read_list(d, restaurants) || !reader.finish()) return d.error();
    return restaurants;
}

}  // namespace admin_cli::models::restaurant
