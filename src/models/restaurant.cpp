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
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "json/error.hpp"
#include "json/indexed_reader.hpp"
#include "json/phrase.hpp"
#include "json/reader.hpp"
#include "models/restaurant_json.hpp"

namespace admin_cli::models::restaurant {

namespace {

using json::Kind;

// One read in progress: the JSON reader, and the first error when it is the record readers' own
// (a syntax error stays in the reader). Over json::Reader every failure keeps its error; over
// json::IndexedReader a failure only stops the read (the text is then read again with json::Reader).
template <class JsonReader>
class Decoder {
public:
    static constexpr bool kReportsErrors = std::is_same_v<JsonReader, json::Reader>;

    explicit Decoder(JsonReader& reader) noexcept : reader_(reader) {}

    JsonReader& json() noexcept { return reader_; }
    // A buffer for texts that are needed only for a moment (escaped keys, found-value phrases).
    std::string& scratch() noexcept { return scratch_; }

    bool fail(std::string message, std::size_t offset) {
        if constexpr (!kReportsErrors) return false;
        return error_.fail(std::move(message), offset);
    }
    ReadError error() const { return error_.error(reader_); }

private:
    JsonReader& reader_;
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
template <class D>
bool invalid_type(D& d, Kind kind, std::string_view expected) {
    if constexpr (!D::kReportsErrors) {
        return false;
    } else {
        json::Found found;
        if (!json::read_found(d.json(), kind, d.scratch(), found)) return false;
        return d.fail(cat("invalid type: ", found.phrase, cat(", expected ", expected)), found.offset);
    }
}

// The value readers.

template <class D>
bool read_text(D& d, std::string& out) {
    Kind kind;
    if (!d.json().peek(kind)) return false;
    if (kind != Kind::kString) return invalid_type(d, kind, "a string");
    return d.json().read_string(out);
}

template <class D>
bool read_optional_text(D& d, std::optional<std::string>& out) {
    Kind kind;
    if (!d.json().peek(kind)) return false;
    if (kind == Kind::kNull) {
        out.reset();
        return d.json().read_null();
    }
    if (kind != Kind::kString) return invalid_type(d, kind, "a string");
    return d.json().read_string(out.emplace());
}

template <class D>
bool read_flag(D& d, bool& out) {
    Kind kind;
    if (!d.json().peek(kind)) return false;
    if (kind != Kind::kBoolean) return invalid_type(d, kind, "a boolean");
    return d.json().read_bool(out);
}

// The usual case, a few digits, inline; the rest, with every error, out of line.
template <class D>
bool read_u32_slow(D& d, std::uint32_t& out);
template <class D>
[[gnu::always_inline]] inline bool read_u32(D& d, std::uint32_t& out) {
    return d.json().read_small_unsigned(out) || read_u32_slow(d, out);
}

template <class D>
bool read_u32_slow(D& d, std::uint32_t& out) {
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

template <class Record, class D>
bool read_record(D& d, Record& record);
// read_record's body, for the small records that their readers take inline: a rule and its times
// are read in one function, so that the reader's position can stay in a register throughout.
template <class Record, class D>
[[gnu::always_inline]] inline bool read_record_inline(D& d, Record& record);
// The element reader of a list: inline for the small records.
template <class Element, class D>
[[gnu::always_inline]] inline bool read_element(D& d, Element& element) {
    if constexpr (std::is_same_v<Element, TimeRule>) return read_record_inline(d, element);
    return read_record(d, element);
}

// The first elements of a list, on the stack: each constructed when it is read, not beforehand.
template <class Element, std::size_t capacity>
class FirstElements {
public:
    FirstElements() noexcept {}
    FirstElements(const FirstElements&) = delete;
    FirstElements& operator=(const FirstElements&) = delete;
    ~FirstElements() { std::destroy(begin(), end()); }

    [[nodiscard]] bool full() const noexcept { return size_ == capacity; }
    // A new default element at the end; requires !full().
    Element& emplace() { return *::new (static_cast<void*>(&slots_[size_++])) Element(); }
    Element* begin() noexcept { return std::launder(reinterpret_cast<Element*>(slots_)); }
    Element* end() noexcept { return begin() + size_; }

private:
    struct alignas(Element) Slot {
        unsigned char bytes[sizeof(Element)];
    };
    Slot slots_[capacity];
    std::size_t size_ = 0;
};

template <class Element, class D>
bool read_list(D& d, std::vector<Element>& out) {
    auto& r = d.json();
    Kind kind;
    if (!r.peek(kind)) return false;
    if (kind != Kind::kArray) return invalid_type(d, kind, "a sequence");
    if (!r.enter_array()) return false;
    // The first elements gather in a buffer on the stack, so that a list that fits in it is
    // allocated once at its exact size instead of growing step by step (allocations the records
    // would not keep); a longer list moves them to `out` and grows from there.
    constexpr std::size_t kBuffered = std::is_same_v<Element, TimeRule> ? 8 : 64;
    FirstElements<Element, kBuffered> buffer;
    bool spilled = false;
    for (bool first = true;; first = false) {
        bool more = false;
        if (!r.next_element(first, more)) return false;
        if (!more) break;
        if (!buffer.full()) {
            if (!read_element(d, buffer.emplace())) return false;
            continue;
        }
        if (!spilled) {
            out.reserve(out.size() + 2 * kBuffered);
            out.insert(out.end(), std::make_move_iterator(buffer.begin()), std::make_move_iterator(buffer.end()));
            spilled = true;
        }
        if (!read_element(d, out.emplace_back())) return false;
    }
    if (!spilled) {
        out.insert(out.end(), std::make_move_iterator(buffer.begin()), std::make_move_iterator(buffer.end()));
    }
    return true;
}

template <>
struct Form<Time> {
    static constexpr std::array<std::string_view, 2> kKeys = {"hours", "minutes"};
    static constexpr std::size_t kRequired = 2;
    static constexpr std::string_view kExpected = "struct Time";
    static constexpr std::string_view kLength = "struct Time with 2 elements";
    template <class D>
    [[gnu::always_inline]] static bool read(D& d, Time& time, std::size_t field) {
        return read_u32(d, field == 0 ? time.hours : time.minutes);
    }
};

template <>
struct Form<TimeRule> {
    static constexpr std::array<std::string_view, 2> kKeys = {"openingTime", "closingTime"};
    static constexpr std::size_t kRequired = 2;
    static constexpr std::string_view kExpected = "struct TimeRule";
    static constexpr std::string_view kLength = "struct TimeRule with 2 elements";
    template <class D>
    [[gnu::always_inline]] static bool read(D& d, TimeRule& rule, std::size_t field) {
        return read_record_inline(d, field == 0 ? rule.opening_time : rule.closing_time);
    }
};

template <>
struct Form<DaySchedule> {
    static constexpr std::array<std::string_view, 2> kKeys = {"closed", "rules"};
    static constexpr std::size_t kRequired = 0;
    static constexpr std::string_view kExpected = "struct DaySchedule";
    static constexpr std::string_view kLength = "";  // a short array is never an error
    template <class D>
    static bool read(D& d, DaySchedule& day, std::size_t field) {
        return field == 0 ? read_flag(d, day.closed) : read_list(d, day.rules);
    }
};

// A map from day key to day; a later equal key replaces the earlier day, which has still been
// read in full.
template <class D>
bool read_schedule(D& d, DayMap& out) {
    auto& r = d.json();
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
    template <class D>
    static bool read(D& d, JsonRestaurant& restaurant, std::size_t field) {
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

// Whether the `size` bytes at `a` equal those of `b`, `size` being known at compile time: as two
// overlapping loads of four or eight bytes where the key is that long (no call of memcmp).
template <std::size_t size>
[[gnu::always_inline]] inline bool same_bytes(const char* a, const char* b) noexcept {
    const auto word = [](const char* p, auto w) {
        std::memcpy(&w, p, sizeof w);
        return w;
    };
    if constexpr (size >= 8 && size <= 16) {
        return ((word(a, std::uint64_t{}) ^ word(b, std::uint64_t{})) |
                (word(a + size - 8, std::uint64_t{}) ^ word(b + size - 8, std::uint64_t{}))) == 0;
    } else if constexpr (size >= 4 && size < 8) {
        return ((word(a, std::uint32_t{}) ^ word(b, std::uint32_t{})) |
                (word(a + size - 4, std::uint32_t{}) ^ word(b + size - 4, std::uint32_t{}))) == 0;
    } else {
        return std::memcmp(a, b, size) == 0;
    }
}

// The index of the key among `keys` that equals `text`, or -1: the lengths are compared first, so
// that most keys are told apart without reading their bytes, and each comparison of bytes has a
// length known at compile time.
template <const auto& keys, std::size_t... I>
[[gnu::always_inline]] inline int match_key(std::string_view text, std::index_sequence<I...>) noexcept {
    int field = -1;
    (void)((text.size() == keys[I].size() && same_bytes<keys[I].size()>(text.data(), keys[I].data()) &&
            (field = static_cast<int>(I), true)) ||
           ...);
    return field;
}

// The index of the field whose key is `key`, or -1. Compares the raw bytes of the key as it
// stands in the text; only a key with an escape in it is decoded first.
template <class Record, class D>
[[gnu::always_inline]] inline int find_field(D& d, const json::StringToken& key) {
    constexpr auto& keys = Form<Record>::kKeys;
    std::string_view text = key.raw;
    if (key.has_escape) [[unlikely]] {
        json::Reader::decode(key, d.scratch());
        text = d.scratch();
    }
    return match_key<keys>(text, std::make_index_sequence<keys.size()>{});
}

template <class Record, class D>
[[gnu::always_inline]] inline bool read_object_form(D& d, Record& record) {
    using F = Form<Record>;
    auto& r = d.json();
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

template <class Record, class D>
[[gnu::always_inline]] inline bool read_array_form(D& d, Record& record) {
    using F = Form<Record>;
    auto& r = d.json();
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

template <class Record, class D>
[[gnu::always_inline]] inline bool read_record_inline(D& d, Record& record) {
    Kind kind;
    if (!d.json().peek(kind)) return false;
    if (kind == Kind::kObject) return read_object_form(d, record);
    if (kind == Kind::kArray) return read_array_form(d, record);
    return invalid_type(d, kind, Form<Record>::kExpected);
}

template <class Record, class D>
bool read_record(D& d, Record& record) {
    return read_record_inline(d, record);
}

template <class Record>
ReadResult<Record> read_one(json::Reader& reader) {
    Decoder<json::Reader> d(reader);
    Record record;
    if (!read_record(d, record)) return d.error();
    return record;
}

}  // namespace

ReadError make_read_error(std::string_view text, std::string message, std::size_t offset) {
    return ReadError{std::move(message), json::Locator(text).character(offset)};
}

ReadResult<Time> read_time(json::Reader& reader) { return read_one<Time>(reader); }
ReadResult<TimeRule> read_time_rule(json::Reader& reader) { return read_one<TimeRule>(reader); }
ReadResult<DaySchedule> read_day_schedule(json::Reader& reader) { return read_one<DaySchedule>(reader); }
ReadResult<JsonRestaurant> read_restaurant(json::Reader& reader) { return read_one<JsonRestaurant>(reader); }

ReadResult<std::vector<JsonRestaurant>> read_restaurant_list(json::Reader& reader) {
    Decoder<json::Reader> d(reader);
    std::vector<JsonRestaurant> restaurants;
    if (!read_list(d, restaurants) || !reader.finish()) return d.error();
    return restaurants;
}

std::optional<std::vector<JsonRestaurant>> read_restaurants_by_index(std::string_view text) {
    json::IndexedReader reader(text);
    Decoder<json::IndexedReader> d(reader);
    std::vector<JsonRestaurant> restaurants;
    if (read_list(d, restaurants) && reader.finish()) return restaurants;
    return std::nullopt;
}

ReadResult<std::vector<JsonRestaurant>> read_restaurants(std::string_view text) {
    if (auto walked = read_restaurants_by_index(text)) return std::move(*walked);
    // The index walk stopped: the exact reader reads the text again and says what is wrong.
    json::Reader reader(text);
    return read_restaurant_list(reader);
}

}  // namespace admin_cli::models::restaurant
