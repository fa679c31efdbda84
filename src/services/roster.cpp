// The roster file's reader. Accepted form (JSON, strict; keys in any order):
//   roster = [ row, row, ... ]                 exactly kRosterSize rows, names distinct
//   row    = { "name": text, "address": text, "email": text, ?"phone": text|null,
//              "schedule": signature }        each key once, no other key
//   signature = day "|" day "|" day "|" day "|" day "|" day "|" day   (Monday first)
//   day    = "unknown" | "closed" | interval *("," interval)
//   interval = time "-" time;   time = number ":" number
//   number = two digits, or more digits without a leading zero (at most 4294967295)
// so that a signature reads exactly as schedule_signature writes one. The row of
// kDesignatedRestaurant must be there, with `unknown` as its Sunday.
//
// Where an error stands: a syntax error where the JSON reader found it; a value of the wrong kind
// as the record readers place it (a scalar's last character, a container's opening bracket); a
// repeated or unknown key at its closing quote; a missing key at the row's `}`; a wrong number of
// rows, or no designated row, at the roster's `]`; a repeated name or a malformed schedule at the
// value's opening quote.
#include "services/roster.hpp"

#include <array>
#include <charconv>
#include <cstdint>
#include <unordered_map>

#include "json/error.hpp"
#include "json/phrase.hpp"
#include "json/reader.hpp"
#include "models/restaurant_json.hpp"

namespace admin_cli::services::restaurant::tests {

namespace {

using json::Kind;
using json::ticked;
using models::restaurant::ReadError;
using models::restaurant::ReadResult;

constexpr std::array<std::string_view, 5> kKeys = {"name", "address", "email", "phone", "schedule"};
constexpr std::size_t kPhone = 3;
constexpr std::size_t kSchedule = 4;

// An hour or minute as schedule_signature writes it.
bool is_number(std::string_view text) {
    if (text.size() < 2 || text.size() > 10) return false;
    if (text.size() > 2 && text.front() == '0') return false;
    std::uint64_t value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc{} && result.ptr == text.data() + text.size() && value <= UINT32_MAX;
}

bool is_time(std::string_view text) {
    const std::size_t colon = text.find(':');
    return colon != std::string_view::npos && is_number(text.substr(0, colon)) && is_number(text.substr(colon + 1));
}

bool is_day_signature(std::string_view day) {
    if (day == "unknown" || day == "closed") return true;
    for (std::size_t start = 0;;) {
        const std::size_t comma = day.find(',', start);
        const std::string_view interval = day.substr(start, comma - start);
        const std::size_t dash = interval.find('-');
        if (dash == std::string_view::npos || !is_time(interval.substr(0, dash)) || !is_time(interval.substr(dash + 1)))
            return false;
        if (comma == std::string_view::npos) return true;
        start = comma + 1;
    }
}

// Why `signature` is not a schedule signature, or empty when it is one.
std::string signature_fault(std::string_view signature) {
    std::vector<std::string_view> days;
    for (std::size_t start = 0;;) {
        const std::size_t bar = signature.find('|', start);
        days.push_back(signature.substr(start, bar - start));
        if (bar == std::string_view::npos) break;
        start = bar + 1;
    }
    if (days.size() != kWeek.size()) {
        return "invalid schedule signature: " + ticked(days.size()) + " day signatures, expected " +
               ticked(kWeek.size()) + " joined by `|`";
    }
    for (std::size_t i = 0; i < days.size(); ++i) {
        if (!is_day_signature(days[i])) {
            return "invalid schedule signature: " + ticked(kWeek[i]) + " is " + json::quoted_text(days[i]) +
                   ", expected `unknown`, `closed` or intervals `HH:MM-HH:MM` joined by `,`";
        }
    }
    return {};
}

// One read in progress: the JSON reader and the first error of the roster's own.
class RosterReader {
public:
    explicit RosterReader(std::string_view text) noexcept : reader_(text) {}

    ReadResult<std::vector<RosterRow>> read() {
        std::vector<RosterRow> rows;
        if (!read_rows(rows) || !reader_.finish()) return error();
        return rows;
    }

private:
    bool fail(std::string message, std::size_t offset) { return error_.fail(std::move(message), offset); }
    ReadError error() const { return error_.error(reader_); }

    bool invalid_type(Kind kind, std::string_view expected) {
        json::Found found;
        if (!json::read_found(reader_, kind, scratch_, found)) return false;
        return fail("invalid type: " + found.phrase + ", expected " + std::string(expected), found.offset);
    }

    bool read_text(std::string& out, std::size_t& start) {
        Kind kind;
        if (!reader_.peek(kind)) return false;
        start = reader_.offset();
        if (kind != Kind::kString) return invalid_type(kind, "a string");
        return reader_.read_string(out);
    }

    bool read_phone(std::optional<std::string>& out) {
        Kind kind;
        if (!reader_.peek(kind)) return false;
        if (kind == Kind::kNull) return reader_.read_null();
        if (kind != Kind::kString) return invalid_type(kind, "a string or null");
        return reader_.read_string(out.emplace());
    }

    bool read_row(RosterRow& row, std::size_t& name_at, std::size_t& schedule_at) {
        Kind kind;
        if (!reader_.peek(kind)) return false;
        if (kind != Kind::kObject) return invalid_type(kind, "a roster row");
        if (!reader_.enter_object()) return false;
        std::array<bool, kKeys.size()> seen{};
        json::StringToken key;
        for (bool first = true;; first = false) {
            bool more = false;
            if (!reader_.next_key(first, more, key)) return false;
            if (!more) break;
            std::string name;
            json::Reader::decode(key, name);
            std::size_t field = 0;
            while (field < kKeys.size() && kKeys[field] != name) ++field;
            if (field == kKeys.size()) {
                return fail("unknown field " + ticked(name) +
                                ", expected one of `name`, `address`, `email`, `phone`, `schedule`",
                            key.close_offset);
            }
            if (seen[field]) return fail("duplicate field " + ticked(kKeys[field]), key.close_offset);
            seen[field] = true;
            if (!reader_.colon()) return false;
            std::size_t unused = 0;
            bool read = false;
            switch (field) {
                case 0: read = read_text(row.name, name_at); break;
                case 1: read = read_text(row.address, unused); break;
                case 2: read = read_text(row.email, unused); break;
                case kPhone: read = read_phone(row.phone); break;
                default: read = read_text(row.schedule, schedule_at); break;
            }
            if (!read) return false;
            if (field == kSchedule) {
                if (std::string fault = signature_fault(row.schedule); !fault.empty()) {
                    return fail(std::move(fault), schedule_at);
                }
            }
        }
        for (std::size_t field = 0; field < kKeys.size(); ++field) {
            if (!seen[field] && field != kPhone) {
                return fail("missing field " + ticked(kKeys[field]), reader_.close_offset());
            }
        }
        return true;
    }

    bool read_rows(std::vector<RosterRow>& rows) {
        Kind kind;
        if (!reader_.peek(kind)) return false;
        if (kind != Kind::kArray) return invalid_type(kind, "a sequence of roster rows");
        if (!reader_.enter_array()) return false;
        std::unordered_map<std::string, std::size_t> row_of_name;  // name -> its row, from 1
        std::size_t designated_at = 0;                             // the designated row's schedule
        bool designated = false;
        for (bool first = true;; first = false) {
            bool more = false;
            if (!reader_.next_element(first, more)) return false;
            if (!more) break;
            RosterRow& row = rows.emplace_back();
            std::size_t name_at = 0;
            std::size_t schedule_at = 0;
            if (!read_row(row, name_at, schedule_at)) return false;
            const auto [at, inserted] = row_of_name.emplace(row.name, rows.size());
            if (!inserted) {
                return fail("repeated name " + json::quoted_text(row.name) + ", first in row " + ticked(at->second),
                            name_at);
            }
            if (row.name == kDesignatedRestaurant) {
                designated = true;
                designated_at = schedule_at;
            }
        }
        const std::size_t close = reader_.close_offset();
        if (rows.size() != kRosterSize) {
            return fail(
                "invalid length " + ticked(rows.size()) + ", expected a roster of " + ticked(kRosterSize) + " rows",
                close);
        }
        if (!designated) {
            return fail(
                "no row for " + json::quoted_text(kDesignatedRestaurant) + ", the roster restaurant without a Sunday",
                close);
        }
        const RosterRow& row = rows[row_of_name.at(std::string(kDesignatedRestaurant)) - 1];
        const std::string_view sunday = std::string_view(row.schedule).substr(row.schedule.rfind('|') + 1);
        if (sunday != "unknown") {
            return fail("the row of " + json::quoted_text(kDesignatedRestaurant) +
                            " must have `unknown` as its Sunday, found " + json::quoted_text(sunday),
                        designated_at);
        }
        return true;
    }

    json::Reader reader_;
    std::string scratch_;
    models::restaurant::FirstError error_;
};

}  // namespace

ReadResult<std::vector<RosterRow>> read_roster(std::string_view text) { return RosterReader(text).read(); }

std::vector<Expected> roster_view(const std::vector<RosterRow>& rows) {
    std::vector<Expected> view;
    view.reserve(rows.size());
    for (const RosterRow& row : rows) {
        std::optional<std::string_view> phone;
        if (row.phone) phone = *row.phone;
        view.push_back({row.name, row.address, row.email, phone, row.schedule});
    }
    return view;
}

std::string roster_error_line(std::string_view path, const ReadError& error) {
    return json::displayable(std::string(path) + ":" + std::to_string(error.span.line) + ":" +
                             std::to_string(error.span.column) + ": " + error.message);
}

}  // namespace admin_cli::services::restaurant::tests
