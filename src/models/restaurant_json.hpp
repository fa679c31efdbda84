// The JSON form of the restaurant records: one record reader per record over a json::Reader,
// and the writer of the form that `registry_tool decode` prints.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/error.hpp"
#include "json/reader.hpp"
#include "json/writer.hpp"
#include "models/restaurant.hpp"

namespace admin_cli::models::restaurant {

// Each reads the one value at the reader's position, a record in object form (a JSON object
// with named keys) or array form (a JSON array of the fields in declaration order), and returns
// the record or the first error, positioned in reader.text(). After an error the reader must not
// be used further. Undeclared keys are skipped iteratively; otherwise the readers recurse only
// as deep as the records nest (restaurant > schedule > day > rules > rule > time).
ReadResult<Time> read_time(json::Reader& reader);
ReadResult<TimeRule> read_time_rule(json::Reader& reader);
ReadResult<DaySchedule> read_day_schedule(json::Reader& reader);
ReadResult<JsonRestaurant> read_restaurant(json::Reader& reader);
// The whole text as a list of restaurants (a JSON array of them, then only whitespace), read by
// `reader` alone: what read_restaurants gives, without its walk of the structural index.
ReadResult<std::vector<JsonRestaurant>> read_restaurant_list(json::Reader& reader);

// The error `message` at byte `offset` of `text`, with the span of the character there
// (json::Locator::character).
ReadError make_read_error(std::string_view text, std::string message, std::size_t offset);

// The first error of a read over a json::Reader: one that the reading code records with fail(),
// or else the reader's own syntax error.
class FirstError {
public:
    // Records the error `message` at byte `offset`, unless one is recorded already; returns false.
    bool fail(std::string message, std::size_t offset) {
        if (!failed_) {
            message_ = std::move(message);
            offset_ = offset;
            failed_ = true;
        }
        return false;
    }

    // The recorded error, or the reader's, positioned in reader.text().
    [[nodiscard]] ReadError error(const json::Reader& reader) const {
        if (failed_) return make_read_error(reader.text(), message_, offset_);
        return make_read_error(reader.text(), json::message(reader.error()), reader.error().offset);
    }

private:
    std::string message_;
    std::size_t offset_ = 0;
    bool failed_ = false;
};

// Writes `restaurants` as one JSON array ending in a line break: two-space indentation, one
// member per line, each rule on one line. Every object has the keys "name", "address", "email",
// "phone", "googlePlaceId" and "schedule" in this order, an absent optional written as null;
// days are written sorted by key (byte order), each with "closed" and "rules". Texts are
// written by json::append_quoted: a byte that is not part of valid UTF-8 becomes U+FFFD, so the
// output is always JSON in UTF-8. read_restaurants of the output gives records
// equal to `restaurants` whenever their texts are UTF-8, as every text read from JSON is.
std::string write_restaurants(std::span<const JsonRestaurant> restaurants);

// Writes `restaurant` as one element of `array` (an ArrayWriter in indented layout at the top
// level), as write_restaurants writes each; for a writer that sends its text out piece by piece.
void write_restaurant(json::ArrayWriter& array, const JsonRestaurant& restaurant);

}  // namespace admin_cli::models::restaurant
