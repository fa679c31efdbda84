// The plausibility rules of a registry document: what its format allows but an operator would want
// to hear of (times beyond the clock, empty or overlapping intervals, names that are empty, badly
// spaced, hold characters that do not show, are not in NFC, or equal another but for letter case
// or normalization), each a finding with the span of what it is about: an error for a time that no
// clock shows, a warning otherwise.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "document/entries.hpp"
#include "document/findings.hpp"
#include "models/restaurant.hpp"

namespace admin_cli::document {

// Judges the records of one document in document order.
class PlausibilityRules {
public:
    // Appends to `out` the warnings on `record`, whose entry findings name as `where` ("entry `3`
    // at line `9`"), with `tree` the entry's tree (nullptr when unknown: every warning then names
    // `fallback`, the span of the entry or its line).
    void record(const models::restaurant::JsonRestaurant& record, const Node* tree, const std::string& where,
                const Span& fallback, std::vector<Finding>& out);

private:
    std::map<std::u32string, std::string> first_of_key_;  // caseless key -> the first entry's name and place
};

}  // namespace admin_cli::document
