// The roster file's reader. Accepted form (JSON, strict; keys in any order):
//   roster = [ row, row, ... ]                 exactly kRosterSize rows, names distinct
//   row    = { "name": text, "address": text, "email": text, ?"phone": text|null,
//              "schedule": signature }        each key once, no other key
// where a signature is a schedule signature as the grammar in models/grammar.hpp has it, so that
// it reads exactly as schedule_signature_or_fault writes one. The row of kDesignatedRestaurant must
// be there, with `unknown` as its Sunday. The rows are read by the record readers' form reader
// (models/record_reader.hpp), with their messages.
//
// Where an error stands: a syntax error where the JSON reader found it; a value of the wrong kind
// as the record readers place it (a scalar's last character, a container's opening bracket); a
// repeated or unknown key at its closing quote; a missing key at the row's `}`; a wrong number of
// rows, or no designated row, at the roster's `]`; a repeated name or a malformed schedule at the
// value's opening quote.
#include "services/roster.hpp"

#include <array>
#include <cstdint>
#include <unordered_map>

#include "json/error.hpp"
#include "json/phrase.hpp"
#include "json/reader.hpp"
#include "models/grammar.hpp"
#include "models/record_reader.hpp"

namespace admin_cli::services::restaurant {

namespace {

using json::Kind;
using json::ticked;
using models::restaurant::Field;
using models::restaurant::key_of;
using models::restaurant::ReadError;
using models::restaurant::ReadResult;
using tests::kDesignatedRestaurant;
using tests::kRosterSize;
namespace reading = models::restaurant::reading;
using Decoder = reading::Decoder<json::Reader>;

// The keys of a row: those of a restaurant's fields that the roster gives.
constexpr std::array<std::string_view, 5> kRowKeys = {key_of(Field::kName), key_of(Field::kAddress),
                                                      key_of(Field::kEmail), key_of(Field::kPhone),
                                                      key_of(Field::kSchedule)};
enum RowKey : std::size_t { kName, kAddress, kEmail, kPhone, kSchedule };  // positions in kRowKeys

// A row as it is read, with where the values of its name and schedule start.
struct RowRead {
    RosterRow& row;
    std::size_t name_at = 0;
    std::size_t schedule_at = 0;
};

// Reads a string into `out`, `at` taking the offset where the value starts.
bool read_text_at(Decoder& d, std::string& out, std::size_t& at) {
    Kind kind;
    if (!d.json().peek(kind)) return false;
    at = d.json().offset();
    return reading::read_text(d, out);
}

// The object form of a row, as reading::read_object_form takes it: every key but "phone"
// required, and no other key.
struct RowForm {
    static constexpr const auto& kKeys = kRowKeys;
    static constexpr std::uint32_t kRequiredSet =
        reading::leading_fields(kRowKeys.size()) & ~(std::uint32_t{1} << kPhone);

    static bool unknown_key(Decoder& d, const json::StringToken& key) {
        std::string name;
        json::Reader::decode(key, name);
        std::string expected;
        for (const std::string_view known : kRowKeys) expected += (expected.empty() ? "" : ", ") + ticked(known);
        return d.fail("unknown field " + ticked(name) + ", expected one of " + expected, key.close_offset);
    }

    static bool read(Decoder& d, RowRead& read, std::size_t field) {
        RosterRow& row = read.row;
        std::size_t unused = 0;
        switch (static_cast<RowKey>(field)) {
            case kName: return read_text_at(d, row.name, read.name_at);
            case kAddress: return read_text_at(d, row.address, unused);
            case kEmail: return read_text_at(d, row.email, unused);
            case kPhone: return reading::read_optional_text(d, row.phone, "a string or null");
            case kSchedule: break;
        }
        if (!read_text_at(d, row.schedule, read.schedule_at)) return false;
        std::string fault = models::restaurant::schedule_signature_fault(row.schedule);
        return fault.empty() || d.fail(std::move(fault), read.schedule_at);
    }
};

// One read in progress: the JSON reader and the first error of the roster's own.
class RosterReader {
public:
    explicit RosterReader(std::string_view text) noexcept : reader_(text), d_(reader_) {}

    ReadResult<std::vector<RosterRow>> read() {
        std::vector<RosterRow> rows;
        if (!read_rows(rows) || !reader_.finish()) return d_.error();
        return rows;
    }

private:
    bool fail(std::string message, std::size_t offset) { return d_.fail(std::move(message), offset); }

    bool read_row(RowRead& read) {
        Kind kind;
        if (!reader_.peek(kind)) return false;
        if (kind != Kind::kObject) return reading::invalid_type(d_, kind, "a roster row");
        return reading::read_object_form<RowForm>(d_, read);
    }

    // After the last row: their number, and the designated row with its Sunday.
    bool finish_rows(const std::vector<RosterRow>& rows,
                     const std::unordered_map<std::string, std::size_t>& row_of_name, std::size_t designated_at) {
        const std::size_t close = reader_.close_offset();
        if (rows.size() != kRosterSize) {
            return fail(
                "invalid length " + ticked(rows.size()) + ", expected a roster of " + ticked(kRosterSize) + " rows",
                close);
        }
        const auto designated = row_of_name.find(std::string(kDesignatedRestaurant));
        if (designated == row_of_name.end()) {
            return fail(
                "no row for " + json::quoted_text(kDesignatedRestaurant) + ", the roster restaurant without a Sunday",
                close);
        }
        const std::string_view sunday =
            models::restaurant::day_of_signature(rows[designated->second - 1].schedule, kSunday);
        if (sunday != models::restaurant::kUnknownDay) {
            return fail("the row of " + json::quoted_text(kDesignatedRestaurant) +
                            " must have `unknown` as its Sunday, found " + json::quoted_text(sunday),
                        designated_at);
        }
        return true;
    }

    bool read_rows(std::vector<RosterRow>& rows) {
        Kind kind;
        if (!reader_.peek(kind)) return false;
        if (kind != Kind::kArray) return reading::invalid_type(d_, kind, "a sequence of roster rows");
        if (!reader_.enter_array()) return false;
        std::unordered_map<std::string, std::size_t> row_of_name;  // name -> its row, from 1
        std::size_t designated_at = 0;                             // the designated row's schedule
        for (bool first = true;; first = false) {
            bool more = false;
            if (!reader_.next_element(first, more)) return false;
            if (!more) break;
            RowRead read{rows.emplace_back()};
            if (!read_row(read)) return false;
            const auto [at, inserted] = row_of_name.emplace(read.row.name, rows.size());
            if (!inserted) {
                return fail(
                    "repeated name " + json::quoted_text(read.row.name) + ", first in row " + ticked(at->second),
                    read.name_at);
            }
            if (read.row.name == kDesignatedRestaurant) designated_at = read.schedule_at;
        }
        return finish_rows(rows, row_of_name, designated_at);
    }

    static constexpr std::size_t kSunday = models::restaurant::kWeek.size() - 1;  // the week's last day

    json::Reader reader_;
    Decoder d_;
};

}  // namespace

ReadResult<std::vector<RosterRow>> read_roster(std::string_view text) { return RosterReader(text).read(); }

std::vector<tests::Expected> roster_view(const std::vector<RosterRow>& rows) {
    std::vector<tests::Expected> view;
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

}  // namespace admin_cli::services::restaurant
