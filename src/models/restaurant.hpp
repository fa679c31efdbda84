// Restaurant records and their readers: the typed form of one restaurant with its weekly opening
// hours, and `read_restaurants`, which reads a whole JSON text as a list of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "json/span.hpp"

namespace admin_cli::models::restaurant {

// A time of day. No clock limits apply: hours of 24 or more and minutes of 60 or more are kept.
struct Time {
    std::uint32_t hours = 0;
    std::uint32_t minutes = 0;

    friend bool operator==(const Time&, const Time&) = default;
};

// One opening interval; it may close at or before the time it opens (past midnight).
struct TimeRule {
    Time opening_time;
    Time closing_time;

    friend bool operator==(const TimeRule&, const TimeRule&) = default;
};

// One day of the week.
struct DaySchedule {
    bool closed = false;
    std::vector<TimeRule> rules;

    friend bool operator==(const DaySchedule&, const DaySchedule&) = default;
};

// A map from day key to DaySchedule with unique keys compared byte for byte. Its iteration order is
// unspecified (callers look days up by key); equality ignores order. A week has a handful of keys,
// so the entries sit in one small vector and lookups scan it; from kIndexFrom entries on, an index
// by key keeps a document with very many day keys from taking quadratic time.
class DayMap {
public:
    using value_type = std::pair<std::string, DaySchedule>;
    using const_iterator = std::vector<value_type>::const_iterator;

    // Returns the day stored under `key`, or nullptr. The pointer stays valid until the map changes.
    [[nodiscard]] const DaySchedule* find(std::string_view key) const noexcept {
        const std::size_t at = position(key);
        return at == kNone ? nullptr : &entries_[at].second;
    }
    [[nodiscard]] bool contains(std::string_view key) const noexcept { return find(key) != nullptr; }

    // Stores `day` under `key`, replacing the day already stored under an equal key.
    void insert_or_assign(std::string key, DaySchedule day) {
        if (const std::size_t at = position(key); at != kNone) {
            entries_[at].second = std::move(day);
            return;
        }
        entries_.emplace_back(std::move(key), std::move(day));
        if (!index_.empty()) {
            index_.emplace(entries_.back().first, entries_.size() - 1);
        } else if (entries_.size() == kIndexFrom) {
            for (std::size_t i = 0; i < entries_.size(); ++i) index_.emplace(entries_[i].first, i);
        }
    }

    [[nodiscard]] std::size_t size() const noexcept { return entries_.size(); }
    [[nodiscard]] bool empty() const noexcept { return entries_.empty(); }
    void reserve(std::size_t n) { entries_.reserve(n); }
    [[nodiscard]] const_iterator begin() const noexcept { return entries_.begin(); }
    [[nodiscard]] const_iterator end() const noexcept { return entries_.end(); }

    friend bool operator==(const DayMap& a, const DayMap& b) {
        if (a.size() != b.size()) return false;
        for (const auto& [key, day] : a.entries_) {
            const DaySchedule* other = b.find(key);
            if (other == nullptr || !(*other == day)) return false;
        }
        return true;
    }

private:
    static constexpr std::size_t kIndexFrom = 32;
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    // The position in entries_ of the entry stored under `key`, or kNone.
    [[nodiscard]] std::size_t position(std::string_view key) const noexcept {
        if (!index_.empty()) {
            const auto found = index_.find(key);
            return found == index_.end() ? kNone : found->second;
        }
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            if (entries_[i].first == key) return i;
        }
        return kNone;
    }

    std::vector<value_type> entries_;
    std::map<std::string, std::size_t, std::less<>> index_;  // key -> position in entries_; empty below kIndexFrom
};

// One restaurant. Records own their values; a present empty text is not an absent one.
struct JsonRestaurant {
    std::string name;
    std::string address;
    std::string email;
    std::optional<std::string> phone;
    std::optional<std::string> google_place_id;
    DayMap schedule;

    friend bool operator==(const JsonRestaurant&, const JsonRestaurant&) = default;
};

// The error of a failed read: the message, and the span of the character where the JSON reader
// stood (json::Locator::character: one column on its line, or empty where the text ended there).
struct ReadError {
    std::string message;
    json::Span span;

    friend bool operator==(const ReadError&, const ReadError&) = default;
};

// A value or a ReadError.
template <class T>
class [[nodiscard]] ReadResult {
public:
    ReadResult(T value) : state_(std::move(value)) {}
    ReadResult(ReadError error) : state_(std::move(error)) {}

    [[nodiscard]] bool ok() const noexcept { return state_.index() == 0; }
    explicit operator bool() const noexcept { return ok(); }
    // Require ok() / !ok() respectively.
    [[nodiscard]] T& value() & { return std::get<0>(state_); }
    [[nodiscard]] const T& value() const& { return std::get<0>(state_); }
    [[nodiscard]] T&& value() && { return std::get<0>(std::move(state_)); }
    [[nodiscard]] const ReadError& error() const& { return std::get<1>(state_); }

private:
    std::variant<T, ReadError> state_;
};

// Reads `text`, a complete JSON text that holds one array of restaurants in object or array form
// and nothing after it but whitespace. Returns the records in document order, or the first error;
// a failed read returns no partial list. Keeps no reference into `text`.
ReadResult<std::vector<JsonRestaurant>> read_restaurants(std::string_view text);

// The first of read_restaurants' two reads: the walk of the structural index alone, which gives the
// records of a text it finishes, and nothing where it stops (a fault, or a text it hands back:
// see json::IndexedReader), where read_restaurants then reads the text again with the exact
// reader. A valid UTF-8 text without control bytes in its strings is finished by the walk.
std::optional<std::vector<JsonRestaurant>> read_restaurants_by_index(std::string_view text);

}  // namespace admin_cli::models::restaurant
