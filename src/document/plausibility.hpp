// The plausibility rules of a registry document: what its format allows but an operator would want
// to hear of (times beyond the clock, empty or overlapping intervals, names that are empty, badly
// spaced, hold characters that do not show, are not in NFC, or equal another but for letter case
// or normalization), each a finding with the span of what it is about: an error for a time that no
// clock shows, a warning otherwise.
#pragma once

#include <memory_resource>
#include <string>
#include <string_view>
#include <vector>

#include "document/entries.hpp"
#include "document/findings.hpp"
#include "document/first_seen.hpp"
#include "document/text.hpp"
#include "models/grammar.hpp"
#include "models/restaurant.hpp"

namespace admin_cli::document {

// How findings name day `key` of the record named `name` at `entry`: "entry `3` at line `9`
// (Name), `Monday`".
std::string day_text(const EntryName& entry, std::string_view name, std::string_view key);

// Judges the records of one document in document order. The records judged must outlive the rules,
// which keep views of their names.
class PlausibilityRules {
public:
    // Appends to `out` the warnings on `record`, whose entry findings name as `where`, with `tree`
    // the entry's tree (nullptr when unknown: every warning then names `fallback`, the span of the
    // entry or its line). A record with an ASCII name and days in week order that keeps every rule
    // allocates nothing of its own; a name of a new caseless key takes a place in the rules'
    // tables, which grow by doubling (and its key, when not the name itself, one in `keys_`).
    void record(const models::restaurant::JsonRestaurant& record, const Node* tree, const EntryName& where,
                const Span& fallback, std::vector<Finding>& out);

private:
    // The first entry whose name had a caseless key: the key is a view of the name when the name is
    // its own key, else of a copy in `keys_`.
    struct FirstName {
        EntryName where;
        std::string_view name;
        std::string_view key;
    };

    std::vector<FirstName> names_;              // the first name of each key, in the order they came
    FirstSeen first_of_key_;                    // caseless key -> its first name in names_
    std::pmr::monotonic_buffer_resource keys_;  // grows in blocks
    std::string key_;                           // the key of the name being judged
};

}  // namespace admin_cli::document
