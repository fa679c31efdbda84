// The week pages: every restaurant's opening hours as a week of 24-hour tracks, one self-contained
// HTML page (inline CSS, no script, no outside resource), and the same for the restaurants that
// differ between two documents: every changed field old and new, the changed days' tracks old
// above new.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "document/diff.hpp"
#include "models/restaurant.hpp"
#include "services/restaurant.hpp"

namespace admin_cli::document {

// Where a page goes, piece by piece: returns false when it takes no more, and the page ends there.
using PageSink = std::function<bool(std::string_view)>;

// One document as the pages show it. The views must outlive the call that takes it.
struct WeekDocument {
    std::string_view name;                // the file's name as given
    std::string_view text;                // its bytes, for the SHA-256 in the heading (and the week page's rows)
    services::restaurant::Roster roster;  // its restaurants are marked
};

// Writes the week page of `document` to `sink` in pieces of about kFormatPiece bytes while it reads
// the entries, holding one entry at a time: a heading with the file's name, entry count and
// SHA-256, then one row per restaurant in document order (grouped by block where the layout shows
// one entry per record), seven day tracks Monday first, each interval a bar placed by its times
// with its times listed under the track; an interval past midnight runs to the day's end and
// continues on the next day's track (Sunday's on Monday's), one that closes at 00:00 ends at the
// day's end. Closed days, days without an entry and days that break a day rule look different and
// say so in text; times beyond a day's 24 hours are drawn clamped to the track and named. Every row
// carries its schedule signature as text. Document text is escaped for HTML everywhere.
// Requires `document.text` to read as a registry document (read_restaurants accepts it); the text
// is read twice, once for the count and the blocks and once for the rows. Returns false when
// `sink` refused a piece (nothing more is then handed), true otherwise.
bool write_week_page(const WeekDocument& document, const PageSink& sink);

// Writes the page of the differences between `old_document` and `new_document`, whose records are
// `old_records` and `new_records` (`changes` as diff_records gives them for those), to `sink` in
// pieces as write_week_page does: each changed restaurant with the old and new value of every field that
// changed and, when a week day changed, two tracks a day, old above new, drawn for the changed days
// only; then the added and the removed restaurants with their weeks. Each restaurant is found once
// through an index of each document's names, so the page costs time in proportion to the records
// and changes. Returns false when `sink` refused a piece.
bool write_week_diff_page(const WeekDocument& old_document,
                          const std::vector<models::restaurant::JsonRestaurant>& old_records,
                          const WeekDocument& new_document,
                          const std::vector<models::restaurant::JsonRestaurant>& new_records,
                          const std::vector<Change>& changes, const PageSink& sink);

// `text` escaped for HTML text and attribute values: `&`, `<`, `>`, `"` and `'` as character
// references; everything else as it stands.
std::string html_escaped(std::string_view text);

}  // namespace admin_cli::document
