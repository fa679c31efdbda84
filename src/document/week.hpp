// The week pages: every restaurant's opening hours as a week of 24-hour tracks, one self-contained
// HTML page (inline CSS, no script, no outside resource), and the same for the restaurants that
// differ between two documents, old week above new.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/diff.hpp"
#include "document/layout.hpp"
#include "models/restaurant.hpp"
#include "services/restaurant.hpp"

namespace admin_cli::document {

// One document as the pages show it. The views must outlive the call that takes it.
struct WeekDocument {
    std::string_view name;  // the file's name as given
    std::string_view text;  // its bytes, for the SHA-256 in the heading
    const std::vector<models::restaurant::JsonRestaurant>* records = nullptr;
    // The block of each record (expanded or compact) as the layout shows it; empty when the layout
    // does not show one entry per record, and then no block is labelled.
    std::vector<Layout> blocks;
    services::restaurant::tests::Roster roster;  // its restaurants are marked
};

// The blocks of `text`'s entries as its layout shows them, one per record, or empty.
std::vector<Layout> entry_blocks(std::string_view text, std::size_t records);

// The week page of `document`: a heading with its name, entry count and SHA-256, then one row per
// restaurant in document order (grouped by block where the blocks are known), seven day tracks
// Monday first, each interval a bar placed by its times; an interval past midnight runs to the
// day's end and continues on the next day's track (Sunday's on Monday's). Closed days, days
// without an entry and days that break a day rule look different and say so in text; times beyond
// a day's 24 hours are drawn clamped to the track and named. Every row carries its schedule
// signature as text. Document text is escaped for HTML everywhere.
std::string week_page(const WeekDocument& document);

// The page of the differences between `old_document` and `new_document` (`changes` as diff_records
// gives them): each changed restaurant with two tracks a day, old above new, the days that changed
// highlighted; then the added and the removed restaurants with their weeks.
std::string week_diff_page(const WeekDocument& old_document, const WeekDocument& new_document,
                           const std::vector<Change>& changes);

// `text` escaped for HTML text and attribute values: `&`, `<`, `>`, `"` and `'` as character
// references; everything else as it stands.
std::string html_escaped(std::string_view text);

}  // namespace admin_cli::document
