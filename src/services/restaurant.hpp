// The check module of the restaurant service: the loader of the embedded phase-1 registry, the
// phase-1 roster, schedule signatures and the three checks of the suite.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/restaurant.hpp"

namespace admin_cli::services::restaurant::tests {

using models::restaurant::DayMap;
using models::restaurant::DaySchedule;
using models::restaurant::JsonRestaurant;

// One row of the phase-1 roster: constant texts of the executable.
struct Expected {
    std::string_view name;
    std::string_view address;
    std::string_view email;
    std::optional<std::string_view> phone;  // absent when the entry has no "phone" key
    std::string_view schedule;              // the week's schedule signature
};

inline constexpr std::size_t kRosterSize = 24;

// The 24 restaurants of the first rollout phase, in the order of the document's compact block.
extern const std::array<Expected, kRosterSize> kRoster;

// The one roster restaurant that has no "Sunday" entry.
inline constexpr std::string_view kDesignatedRestaurant = "ALIBABA D\xc3\xb6ner und Pizza";

// The seven day keys in the order in which a week is walked.
inline constexpr std::array<std::string_view, 7> kWeek = {
    "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};

// Decodes the whole embedded document afresh and returns its records in document order. On a read
// error it stops the calling check with the error.
std::vector<JsonRestaurant> registry();

// The two faults that leave a day without a signature, as the stop messages that name them.
inline constexpr std::string_view kClosedDayWithRules = "closed days must not contain rules";
inline constexpr std::string_view kOpenDayWithoutRules = "open days need at least one rule";

// A signature, or the fault of the first inconsistent day that prevents it.
struct SignatureOrFault {
    std::string signature;   // empty when `fault` is set
    std::string_view fault;  // empty, kClosedDayWithRules or kOpenDayWithoutRules

    [[nodiscard]] bool ok() const noexcept { return fault.empty(); }
};

// The signature of one day: "unknown" for no entry (nullptr), "closed", or the intervals as
// "HH:MM-HH:MM" joined by ",". A closed day with rules and an open day without are faults.
[[nodiscard]] SignatureOrFault day_signature_or_fault(const DaySchedule* day);

// The seven day signatures of a week in week order, joined by "|"; keys other than the seven day
// keys are ignored. The fault, when there is one, is that of the first inconsistent day.
[[nodiscard]] SignatureOrFault schedule_signature_or_fault(const DayMap& schedule);

// As the two above, for a check: each stops the calling check with the fault's message.
std::string day_signature(const DaySchedule* day);
std::string schedule_signature(const DayMap& schedule);

// The checks. Each loads the registry and then runs its body, which is also callable on a given list
// of records. A check passes by returning and fails by stopping.
void registry_has_no_duplicate_restaurant_names();
void registry_has_no_duplicate_restaurant_names(std::vector<JsonRestaurant> restaurants);

void only_alibaba_has_an_unknown_day_in_the_phase_1_schedule();
void only_alibaba_has_an_unknown_day_in_the_phase_1_schedule(const std::vector<JsonRestaurant>& restaurants);

void registry_contains_exactly_the_24_phase_1_restaurants_with_supplied_data();
void registry_contains_exactly_the_24_phase_1_restaurants_with_supplied_data(
    const std::vector<JsonRestaurant>& restaurants);

}  // namespace admin_cli::services::restaurant::tests
