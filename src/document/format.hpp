// The registry document formatter: any JSON text of a readable registry document written in the
// document layout, with keys in the document's orders and every scalar and key as written.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "document/layout.hpp"
#include "models/restaurant.hpp"

namespace admin_cli::document {

// Reads `text`, one complete JSON text in any layout, into the Node of its value: every string
// and key keeps its bytes as written between the quotes (escapes included, `text` and `key` hold
// them decoded), every number its characters, and members stand in document order, repeated keys
// included. Returns the JSON reader's syntax error (with its position) on a malformed text.
models::restaurant::ReadResult<Node> read_value(std::string_view text);

// `entry`, one element of a registry document (a restaurant in object or array form), in the
// document's form: an object whose keys stand in the order name, address, token, email, phone,
// googlePlaceId, schedule; days in week order (Monday first), then other day keys in the order
// they had; `closed` before `rules`, `openingTime` before `closingTime`, `hours` before `minutes`.
// At every level, keys that the record does not know follow the known ones in the order they had,
// and repeated keys all stay, in their order. A record, day, rule or time in array form becomes an
// object with the keys of its fields; a `null` in the phone or place id position of an entry in
// array form only holds the place of the next element, and is left out. Scalars are not touched.
// Requires `entry` to be a value that read_restaurants accepts as a restaurant.
Node canonical_entry(const Node& entry);

// `text`, a registry document in any layout, in the document layout (write_document of its
// canonical entries). A text that read_restaurants refuses gives its ReadError and is not
// formatted. The records that the result reads as are those that `text` reads as.
models::restaurant::ReadResult<std::string> format_document(std::string_view text);

// As format_document, for a caller that has already read `text` with read_restaurants and knows
// it readable: the records are not read again.
models::restaurant::ReadResult<std::string> format_readable_document(std::string_view text);

// A day key that stands more than once in one schedule; the records keep the later day.
struct RepeatedDayKey {
    std::size_t entry = 0;  // from 1
    std::string key;
    std::size_t line = 0;  // of its second occurrence in the text
};

// The repeated day keys of `text`, a document that read_restaurants accepts, in document order
// (each repetition once: a key given three times is named twice).
std::vector<RepeatedDayKey> repeated_day_keys(std::string_view text);

// The line (from 1) of `formatted` on which `text` first differs from it, or 0 when the two are
// equal. A text that ends early, or goes on after the end, differs on the line where that happens.
std::size_t first_differing_line(std::string_view text, std::string_view formatted);

}  // namespace admin_cli::document
