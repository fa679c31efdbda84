// The record grammar that every reader of the registry text shares: the keys of the records' object
// form and the positions of their array form, the week's days in order, times as signatures write
// them, and the schedule signatures of days and weeks, written from records and read as text.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "models/restaurant.hpp"

namespace admin_cli::models::restaurant {

// ---------------------------------------------------------------------------------------------
// Keys and positions. Each record has one table: the keys of its object form in declaration order,
// which is also the order of the elements of its array form. The fields of each record are named
// by their positions.

enum class Field : std::size_t { kName, kAddress, kEmail, kPhone, kGooglePlaceId, kSchedule };  // JsonRestaurant
enum class DayField : std::size_t { kClosed, kRules };                                          // DaySchedule
enum class RuleField : std::size_t { kOpeningTime, kClosingTime };                              // TimeRule
enum class TimeField : std::size_t { kHours, kMinutes };                                        // Time

inline constexpr std::array<std::string_view, 6> kRestaurantKeys = {"name",  "address",       "email",
                                                                    "phone", "googlePlaceId", "schedule"};
inline constexpr std::array<std::string_view, 2> kDayKeys = {"closed", "rules"};
inline constexpr std::array<std::string_view, 2> kRuleKeys = {"openingTime", "closingTime"};
inline constexpr std::array<std::string_view, 2> kTimeKeys = {"hours", "minutes"};

// How many leading fields of each record have no default: a shorter array form is an error, and
// so is an object form without one of them.
inline constexpr std::size_t kRestaurantRequired = 3;  // name, address, email
inline constexpr std::size_t kDayRequired = 0;
inline constexpr std::size_t kRuleRequired = 2;
inline constexpr std::size_t kTimeRequired = 2;

template <class F>
concept RecordField = std::is_same_v<F, Field> || std::is_same_v<F, DayField> || std::is_same_v<F, RuleField> ||
                      std::is_same_v<F, TimeField>;

// The position of `field` in its record's array form.
template <RecordField F>
constexpr std::size_t position_of(F field) noexcept {
    return static_cast<std::size_t>(field);
}

// The key of `field` in its record's object form; the view is static.
constexpr std::string_view key_of(Field field) noexcept { return kRestaurantKeys[position_of(field)]; }
constexpr std::string_view key_of(DayField field) noexcept { return kDayKeys[position_of(field)]; }
constexpr std::string_view key_of(RuleField field) noexcept { return kRuleKeys[position_of(field)]; }
constexpr std::string_view key_of(TimeField field) noexcept { return kTimeKeys[position_of(field)]; }

// The key that the entries of a registry document carry beside a restaurant's fields (in the
// expanded block, between `address` and `email`); the record readers skip it, as they skip every
// key that a record does not declare.
inline constexpr std::string_view kTokenKey = "token";

// ---------------------------------------------------------------------------------------------
// The week

// The seven day keys in the order in which a week is walked.
inline constexpr std::array<std::string_view, 7> kWeek = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                                          "Friday", "Saturday", "Sunday"};

// The position of `key` in kWeek (0 for "Monday"), or kWeek.size() for a key that names no week day.
constexpr std::size_t week_index(std::string_view key) noexcept {
    std::size_t index = 0;
    while (index < kWeek.size() && kWeek[index] != key) ++index;
    return index;
}

// The order of day keys where every key of a schedule is shown: the week's days in week order, then
// the other keys in byte order.
constexpr bool before_in_week_order(std::string_view a, std::string_view b) noexcept {
    const std::size_t at = week_index(a);
    const std::size_t bt = week_index(b);
    return at != bt ? at < bt : at == kWeek.size() && a < b;
}

// The days of `schedule` in the order in which they are judged: the week's days in week order,
// then the other keys in the order in which the map gives them. The pointers stay valid until the
// map changes.
std::vector<std::pair<std::string_view, const DaySchedule*>> days_in_week_order(const DayMap& schedule);

// Calls `visit(key, day)` for each day of `schedule` in the order of days_in_week_order: the days of
// a schedule that keeps the week order are visited as they stand, without making that list.
template <class Visit>
void for_each_day_in_week_order(const DayMap& schedule, const Visit& visit) {
    const auto by_week = [](const auto& a, const auto& b) { return week_index(a.first) < week_index(b.first); };
    if (std::is_sorted(schedule.begin(), schedule.end(), by_week)) {
        for (const auto& [key, day] : schedule) visit(std::string_view(key), day);
        return;
    }
    for (const auto& [key, day] : days_in_week_order(schedule)) visit(key, *day);
}

// ---------------------------------------------------------------------------------------------
// Times and signatures
//
//   schedule signature = day "|" day "|" day "|" day "|" day "|" day "|" day     (kWeek's order)
//   day signature      = "unknown" | "closed" | interval *("," interval)
//   interval           = time "-" time
//   time               = number ":" number      (hours, then minutes)
//   number             = two digits, or more digits without a leading zero (at most 4294967295)

// A time as signatures write it, "HH:MM": each number with at least two digits, wider ones in full.
[[nodiscard]] std::string time_text(const Time& time);

// The day signatures that are words: a day without an entry, and a closed day.
inline constexpr std::string_view kUnknownDay = "unknown";
inline constexpr std::string_view kClosedDay = "closed";

// The two faults that leave a day without a signature, as the messages that name them.
inline constexpr std::string_view kClosedDayWithRules = "closed days must not contain rules";
inline constexpr std::string_view kOpenDayWithoutRules = "open days need at least one rule";

// A signature, or the fault of the first inconsistent day that prevents it.
struct SignatureOrFault {
    std::string signature;   // empty when `fault` is set
    std::string_view fault;  // empty, kClosedDayWithRules or kOpenDayWithoutRules

    [[nodiscard]] bool ok() const noexcept { return fault.empty(); }
};

// The signature of one day: kUnknownDay for no entry (nullptr), kClosedDay, or the intervals as
// "HH:MM-HH:MM" joined by ",". A closed day with rules and an open day without are faults.
[[nodiscard]] SignatureOrFault day_signature_or_fault(const DaySchedule* day);

// The seven day signatures of a week in week order, joined by "|"; keys other than the seven day
// keys are ignored. The fault, when there is one, is that of the first inconsistent day.
[[nodiscard]] SignatureOrFault schedule_signature_or_fault(const DayMap& schedule);

// Why `text` is not a schedule signature as schedule_signature_or_fault writes one (the grammar
// above), as a message that starts "invalid schedule signature: "; empty when it is one.
[[nodiscard]] std::string schedule_signature_fault(std::string_view text);

// The signature of the day at `index` of kWeek in `signature`, a schedule signature (one that
// schedule_signature_fault accepts); a view into `signature`.
[[nodiscard]] std::string_view day_of_signature(std::string_view signature, std::size_t index);

}  // namespace admin_cli::models::restaurant
