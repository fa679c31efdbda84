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

#include <iterator>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "json/error.hpp"
#include "json/indexed_reader.hpp"
#include "json/reader.hpp"
#include "json/utf8.hpp"
#include "models/grammar.hpp"
#include "models/record_reader.hpp"
#include "models/restaurant_json.hpp"

namespace admin_cli::models::restaurant {

namespace {

using json::Kind;

using reading::Decoder;
using reading::invalid_type;
using reading::leading_fields;
using reading::read_flag;
using reading::read_optional_text;
using reading::read_text;
using reading::read_u32;

// The records. Form<R> describes record R as reading::read_object_form and read_array_form take
// it: its keys and required fields from the grammar (models/grammar.hpp; the fields that are not
// required have defaults, which a default-constructed R already holds), its expected phrase, the
// {what} of its "invalid length" message, and how to read field i.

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
    static constexpr const auto& kKeys = kTimeKeys;
    static constexpr std::size_t kRequired = kTimeRequired;
    static constexpr std::uint32_t kRequiredSet = leading_fields(kRequired);
    static constexpr std::string_view kExpected = "struct Time";
    static constexpr std::string_view kLength = "struct Time with 2 elements";
    template <class D>
    [[gnu::always_inline]] static bool read(D& d, Time& time, std::size_t field) {
        return read_u32(d, field == position_of(TimeField::kHours) ? time.hours : time.minutes);
    }
};

template <>
struct Form<TimeRule> {
    static constexpr const auto& kKeys = kRuleKeys;
    static constexpr std::size_t kRequired = kRuleRequired;
    static constexpr std::uint32_t kRequiredSet = leading_fields(kRequired);
    static constexpr std::string_view kExpected = "struct TimeRule";
    static constexpr std::string_view kLength = "struct TimeRule with 2 elements";
    template <class D>
    [[gnu::always_inline]] static bool read(D& d, TimeRule& rule, std::size_t field) {
        return read_record_inline(
            d, field == position_of(RuleField::kOpeningTime) ? rule.opening_time : rule.closing_time);
    }
};

template <>
struct Form<DaySchedule> {
    static constexpr const auto& kKeys = kDayKeys;
    static constexpr std::size_t kRequired = kDayRequired;
    static constexpr std::uint32_t kRequiredSet = leading_fields(kRequired);
    static constexpr std::string_view kExpected = "struct DaySchedule";
    static constexpr std::string_view kLength = "";  // a short array is never an error
    template <class D>
    static bool read(D& d, DaySchedule& day, std::size_t field) {
        return field == position_of(DayField::kClosed) ? read_flag(d, day.closed) : read_list(d, day.rules);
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
    static constexpr const auto& kKeys = kRestaurantKeys;
    static constexpr std::size_t kRequired = kRestaurantRequired;
    static constexpr std::uint32_t kRequiredSet = leading_fields(kRequired);
    static constexpr std::string_view kExpected = "struct JsonRestaurant";
    static constexpr std::string_view kLength = "struct JsonRestaurant with 6 elements";
    template <class D>
    static bool read(D& d, JsonRestaurant& restaurant, std::size_t field) {
        switch (static_cast<Field>(field)) {
            case Field::kName: return read_text(d, restaurant.name);
            case Field::kAddress: return read_text(d, restaurant.address);
            case Field::kEmail: return read_text(d, restaurant.email);
            case Field::kPhone: return read_optional_text(d, restaurant.phone);
            case Field::kGooglePlaceId: return read_optional_text(d, restaurant.google_place_id);
            case Field::kSchedule: break;
        }
        return read_schedule(d, restaurant.schedule);
    }
};

template <class Record, class D>
[[gnu::always_inline]] inline bool read_record_inline(D& d, Record& record) {
    Kind kind;
    if (!d.json().peek(kind)) return false;
    if (kind == Kind::kObject) return reading::read_object_form<Form<Record>>(d, record);
    if (kind == Kind::kArray) return reading::read_array_form<Form<Record>>(d, record);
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
