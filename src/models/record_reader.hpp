// The reading of a record form driven by its key table, shared by every reader of records: the value
// readers with their "invalid type" messages, and the object and array forms of one record read
// field by field through a form's traits. Error positions follow the rule at the top of
// json/reader.cpp.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "json/phrase.hpp"
#include "json/reader.hpp"
#include "models/restaurant_json.hpp"

namespace admin_cli::models::restaurant::reading {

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

    // Records the error `message` at byte `offset` (when errors are kept); returns false.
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

inline std::string cat(std::string_view a, std::string_view b, std::string_view c = {}) {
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

// ---------------------------------------------------------------------------------------------
// The value readers: each reads the value at the reader's position into `out`, or fails with
// "invalid type" for a value of another kind.

template <class D>
bool read_text(D& d, std::string& out) {
    Kind kind;
    if (!d.json().peek(kind)) return false;
    if (kind != Kind::kString) return invalid_type(d, kind, "a string");
    return d.json().read_string(out);
}

// A string, or null for none; `expected` names the two in the message of another kind.
template <class D>
bool read_optional_text(D& d, std::optional<std::string>& out, std::string_view expected = "a string") {
    Kind kind;
    if (!d.json().peek(kind)) return false;
    if (kind == Kind::kNull) {
        out.reset();
        return d.json().read_null();
    }
    if (kind != Kind::kString) return invalid_type(d, kind, expected);
    return d.json().read_string(out.emplace());
}

template <class D>
bool read_flag(D& d, bool& out) {
    Kind kind;
    if (!d.json().peek(kind)) return false;
    if (kind != Kind::kBoolean) return invalid_type(d, kind, "a boolean");
    return d.json().read_bool(out);
}

// An integer from 0 to 4294967295 without fraction or exponent. The usual case, a few digits,
// inline; the rest, with every error, out of line.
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

// ---------------------------------------------------------------------------------------------
// The forms of one record. A form's traits F give:
//   F::kKeys         the object form's keys in declaration order, which is also the element order
//                    of the array form: a reference to a static std::array of std::string_view
//                    (models/grammar.hpp);
//   F::kRequiredSet  bit i set: field i must be given in the object form;
//   F::read(d, record, i)  reads field i at the reader's position;
// for the array form also
//   F::kRequired     how many leading elements must be given;
//   F::kLength       the {what} of its "invalid length {n}, expected {what}" message;
// and optionally F::unknown_key(d, key) for a key not in kKeys, at the key (before its colon): a
// form without one skips the key's value.

// The set of the first `count` fields.
constexpr std::uint32_t leading_fields(std::size_t count) noexcept { return (std::uint32_t{1} << count) - 1; }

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
template <class F, class D>
[[gnu::always_inline]] inline int find_field(D& d, const json::StringToken& key) {
    constexpr auto& keys = F::kKeys;
    std::string_view text = key.raw;
    if (key.has_escape) [[unlikely]] {
        json::Reader::decode(key, d.scratch());
        text = d.scratch();
    }
    return match_key<keys>(text, std::make_index_sequence<keys.size()>{});
}

// Reads the object at the reader's position (which must be one) into `record`: each key of kKeys
// at most once ("duplicate field" at its closing quote), the required ones all given ("missing
// field" at the closing brace, the first missing one in key order).
template <class F, class D, class Record>
[[gnu::always_inline]] inline bool read_object_form(D& d, Record& record) {
    auto& r = d.json();
    if (!r.enter_object()) return false;
    std::uint32_t set = 0;  // bit i: field i has been read
    json::StringToken key;
    for (bool first = true;; first = false) {
        bool more = false;
        if (!r.next_key(first, more, key)) return false;
        if (!more) break;
        const int field = find_field<F>(d, key);
        if (field < 0) {
            if constexpr (requires { F::unknown_key(d, key); }) {
                if (!F::unknown_key(d, key)) return false;
            } else {
                if (!r.colon() || !r.skip_value()) return false;
            }
            continue;
        }
        const std::uint32_t bit = std::uint32_t{1} << field;
        if ((set & bit) != 0) return d.fail(cat("duplicate field `", F::kKeys[field], "`"), key.close_offset);
        if (!r.colon() || !F::read(d, record, static_cast<std::size_t>(field))) return false;
        set |= bit;
    }
    if (const std::uint32_t missing = F::kRequiredSet & ~set; missing != 0)
        return d.fail(cat("missing field `", F::kKeys[std::countr_zero(missing)], "`"), r.close_offset());
    return true;
}

// Reads the array at the reader's position (which must be one) into `record`: from kRequired to
// kKeys.size() elements, in declaration order.
template <class F, class D, class Record>
[[gnu::always_inline]] inline bool read_array_form(D& d, Record& record) {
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

}  // namespace admin_cli::models::restaurant::reading
