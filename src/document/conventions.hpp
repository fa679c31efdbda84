// The layout and content conventions of a registry document: what every supplied document keeps
// beyond being readable (line layout, the two blocks, the roster, alias, address and phone forms,
// tokens, place identifiers and the two day rules), reported with the plausibility warnings
// (plausibility.hpp) as findings (findings.hpp).
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "document/entries.hpp"
#include "document/findings.hpp"
#include "json/span.hpp"
#include "models/restaurant.hpp"
#include "services/restaurant.hpp"

namespace admin_cli::document {

// At most this many findings are reported per rule; the rest of a rule's findings are summed up in
// one further finding of that rule ("`N` more findings of this rule").
inline constexpr std::size_t kFindingsPerRule = 5;

// Holds `text`, a registry document, and `records`, the records that read_restaurants decoded
// from it, against the document conventions (the compact block against `roster`) and the
// plausibility rules. Returns the findings grouped by rule
// in the order of the rule table (findings.hpp), each rule's findings in document order; empty when every convention
// holds. Requires that `records` were read from `text` (the caller judges only readable documents); when the layout
// shows another number of entries than there are records, the rules that need to know an entry's block (roster and the
// compact block's alias tags) are not applied.
std::vector<Finding> convention_findings(std::string_view text,
                                         const std::vector<models::restaurant::JsonRestaurant>& records,
                                         services::restaurant::Roster roster);

}  // namespace admin_cli::document
