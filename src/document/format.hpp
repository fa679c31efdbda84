// The registry document formatter: any JSON text of a readable registry document written in the
// document layout, with keys in the document's orders and every scalar and key as written.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/entries.hpp"
#include "document/layout.hpp"
#include "json/span.hpp"
#include "models/restaurant.hpp"

namespace admin_cli::document {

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

// `text`, a registry document in any layout, in the document layout: "[" on a line alone, each
// canonical entry as write_entry writes it, "]" on a line alone and the final line break. A text
// that read_restaurants refuses gives its ReadError and is not formatted. The records that the
// result reads as are those that `text` reads as.
models::restaurant::ReadResult<std::string> format_document(std::string_view text);

// The text that format_document gives for `text`, a document that read_restaurants accepts,
// handed to `sink` in pieces as the entries are written, so that only the current entry is held:
// the text's own bytes where the output equals them, as views of `text` in pieces of about
// kFormatPiece bytes that end after a line feed, and what is made afresh in pieces of whole lines
// (or an entry's line, when longer). Returns true when the whole was handed over, false when
// `sink` returned false (nothing more is then handed); a text that read_restaurants refuses gives
// its ReadError before anything is handed.
models::restaurant::ReadResult<bool> write_formatted(std::string_view text,
                                                     const std::function<bool(std::string_view)>& sink);

// Whether `entry`, the text of an entry that the record readers accept, is already byte for byte
// what the formatter writes for it (without the tab before it and the line break after it). A
// true answer is exact; a few forms that would stand as they are (an escaped key, say) are
// answered false, which only costs them a tree.
[[nodiscard]] bool stands_formatted(std::string_view entry);

// A document read once for the formatter: its records (so that a document that does not read
// writes nothing), and where each entry stands and whether it stands formatted, which is all that
// writing it needs besides the text. Holds a few words an entry; the text must outlive the plan.
class FormatPlan {
public:
    explicit FormatPlan(std::string_view text);

    // The first error of the text's records, as read_restaurants gives it; nothing when it reads.
    [[nodiscard]] const std::optional<models::restaurant::ReadError>& error() const noexcept { return error_; }
    // Whether the text is already the formatter's output, byte for byte. Requires !error().
    [[nodiscard]] bool formatted() const noexcept { return formatted_; }
    // Hands the formatter's output to `sink` as write_formatted does; true when all of it was
    // handed. Requires !error(); may be called again, giving the same pieces.
    bool write(const std::function<bool(std::string_view)>& sink) const;

private:
    struct Entry {
        std::size_t offset = 0;
        std::size_t size = 0;
        bool formatted = false;
    };

    std::string_view text_;
    std::vector<Entry> entries_;
    std::size_t anew_ = 0;  // the entries that do not stand formatted
    std::optional<models::restaurant::ReadError> error_;
    bool formatted_ = false;
};

inline constexpr std::size_t kFormatPiece = 1 << 20;

// A day key that stands more than once in one schedule; the records keep the later day.
struct RepeatedDayKey {
    std::size_t entry = 0;  // from 1
    std::string key;
    Span span;  // of the day given the second time (its value) in the text
};

// The members of `schedule`, an object's tree, whose day key an earlier member of it has, in
// document order: the one test of a repeated day key, for `decode`'s warnings and `check`'s findings.
std::vector<const Member*> repeated_days(const Node& schedule);

// What `decode` and `check` say of day key `key` given again in entry `entry` (from 1), at line
// `line`: "day key `K` given twice in entry `N`, the second time at line `L`; the later one counts".
std::string repeated_day_key_message(std::string_view key, std::size_t entry, std::size_t line);

// Gathers the repeated day keys of a document's entries, shown one after the other in document
// order as an EntryReader gives them (records alone suffice).
class DayKeyWatch {
public:
    // `text` is the document; it must outlive the watch.
    explicit DayKeyWatch(std::string_view text) : text_(text), locator_(text) {}

    // Looks at `entry`, which must come from an EntryReader of this text.
    void look(const DocumentEntry& entry);
    // In document order; each repetition once (a key given three times is named twice).
    [[nodiscard]] std::vector<RepeatedDayKey> repeated() && { return std::move(repeated_); }

private:
    std::string_view text_;
    json::Locator locator_;
    std::vector<RepeatedDayKey> repeated_;
};

// A text compared with the pieces of another, as they come: how the formatter's output is held
// against the file it came from without keeping it whole.
class LayoutComparison {
public:
    // `text` must outlive the comparison.
    explicit LayoutComparison(std::string_view text) : text_(text) {}

    // Takes the next piece; false once the pieces differ from the text (later pieces change
    // nothing).
    bool take(std::string_view piece);
    // How many bytes at the start of the text the pieces have matched.
    [[nodiscard]] std::size_t agreed() const noexcept { return at_; }
    // After the last piece: the line (from 1) of the text on which it first differs from the
    // pieces put together, or 0 when the two are equal. A text that ends early, or goes on after
    // the end, differs on the line where that happens.
    [[nodiscard]] std::size_t finish();

private:
    std::string_view text_;
    std::size_t at_ = 0;
    bool differs_ = false;
    std::size_t differs_at_ = 0;
};

// The line (from 1) of `formatted` on which `text` first differs from it, or 0 when the two are
// equal. A text that ends early, or goes on after the end, differs on the line where that happens.
std::size_t first_differing_line(std::string_view text, std::string_view formatted);

}  // namespace admin_cli::document
