// Where a failed check of the suite stands in the document whose records it failed on: the entry
// that its failure is about, and the field whose value it compared, found by running the check's
// body again on parts of the records and the roster, never by reading its message.
#pragma once

#include <string_view>
#include <vector>

#include "document/entries.hpp"
#include "models/restaurant.hpp"
#include "runner/stop.hpp"
#include "services/restaurant.hpp"

namespace admin_cli::document {

// A check's body, as the check module lists it.
using CheckBody = void (*)(const std::vector<models::restaurant::JsonRestaurant>& restaurants,
                           services::restaurant::Roster roster);

// The span of what `failure`, the failure of `body` on `records` (read from `text`) and `roster`,
// is about:
// - the entry of the record it is about: the one record, with at most one record before it, on
//   which the body fails alike, with no roster row or with the one row it needs, so that a name
//   given twice stands at its second entry;
// - within that entry, the value of the field whose value the failure compared (as the runner
//   shows compared values), when it compared one;
// - kStartOfText when the failure is about no record of its own: it needs several roster rows
//   together or more records than two (a count of them, say).
// Two failures are alike when their messages, compared values and positions are. `records` is
// lent: it is shortened and restored while the body runs again, and holds the same records in the
// same order on return (or when an exception leaves). Runs the body a number of times that grows
// with the logarithm of the number of records, each on at most all of them.
Span failed_check_span(std::string_view text, std::vector<models::restaurant::JsonRestaurant>& records,
                       services::restaurant::Roster roster, CheckBody body, const runner::Failure& failure);

}  // namespace admin_cli::document
