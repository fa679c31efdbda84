// The plausibility rules of a registry document: what its format allows but an operator would want
// to hear of (times beyond the clock, empty or overlapping intervals, names that are empty, badly
// spaced, hold characters that do not show, are not in NFC, or equal another but for letter case
// or normalization), each a finding with the span of what it is about: an error for a time that no
// clock shows, a warning otherwise.
#pragma once

#include <memory_resource>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "document/entries.hpp"
#include "document/findings.hpp"
#include "document/text.hpp"
#include "models/restaurant.hpp"

namespace admin_cli::document {

// How findings name day `key` of the record named `name` at `entry`: "entry `3` at line `9`
// (Name), `Monday`".
std::string day_text(const EntryName& entry, std::string_view name, std::string_view key);

// A record's days as models::restaurant::days_in_week_order gives them.
using DaysInWeekOrder = std::span<const std::pair<std::string_view, const models::restaurant::DaySchedule*>>;

// Judges the records of one document in document order. The records judged must outlive the rules,
// which keep views of their names.
class PlausibilityRules {
public:
    // Appends to `out` the warnings on `record`, whose entry findings name as `where`, with `days`
    // its days and `tree` the entry's tree (nullptr when unknown: every warning then names
    // `fallback`, the span of the entry or its line). A record that keeps every rule costs no
    // allocation but, for a name of a new caseless key, the key's place among those seen.
    void record(const models::restaurant::JsonRestaurant& record, DaysInWeekOrder days, const Node* tree,
                const EntryName& where, const Span& fallback, std::vector<Finding>& out);

private:
    // The first entry whose name had a caseless key.
    struct FirstName {
        EntryName where;
        std::string_view name;
    };

    // The names seen so far, by caseless key: a key is a view of the name when the name is its own
    // key, else of a copy in `keys_`. Keys and the map's nodes live in `keys_`, which grows in blocks.
    std::pmr::monotonic_buffer_resource keys_;
    std::pmr::unordered_map<std::string_view, FirstName> first_of_key_{&keys_};
    std::string key_;  // the key of the name being judged
};

}  // namespace admin_cli::document
