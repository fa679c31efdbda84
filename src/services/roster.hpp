// The phase-1 roster as operator data: a JSON file of rows, read strictly. The build turns the
// supplied file into the constant table kRoster; `registry_tool check --roster FILE` reads another
// one at run time through the same reader.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/restaurant.hpp"
#include "services/restaurant.hpp"

namespace admin_cli::services::restaurant {

// One row as read from a roster file; the texts are owned.
struct RosterRow {
    std::string name;
    std::string address;
    std::string email;
    std::optional<std::string> phone;
    std::string schedule;

    friend bool operator==(const RosterRow&, const RosterRow&) = default;
};

// Reads `text`, a roster file: one JSON array of exactly tests::kRosterSize rows, each an object with the
// keys "name", "address", "email", "schedule" (strings) and optionally "phone" (a string, even an
// empty one, is a phone; null or no key is none), each key once and no other key; distinct names;
// each schedule a schedule signature (seven day signatures joined by `|`); and a row for
// tests::kDesignatedRestaurant whose Sunday is `unknown`. Returns the rows in file order or the first
// error with its position; keeps no reference into `text`. Whether the rows agree with a registry
// document is not judged here: that is the checks' business.
models::restaurant::ReadResult<std::vector<RosterRow>> read_roster(std::string_view text);

// `rows` as roster rows that view their texts; valid while `rows` lives unchanged.
std::vector<tests::Expected> roster_view(const std::vector<RosterRow>& rows);

// A roster error as one compiler-style line without line break, `PATH:LINE:COLUMN: message`,
// shown through json::displayable.
std::string roster_error_line(std::string_view path, const models::restaurant::ReadError& error);

}  // namespace admin_cli::services::restaurant
