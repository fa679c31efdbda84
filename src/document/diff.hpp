// The record-level differences between two registry documents: which restaurants were added or
// removed, and which fields and days of a restaurant changed, as structured changes and as lines.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "models/restaurant.hpp"

namespace admin_cli::document {

// One side of a changed field: a text or an absent optional for the text fields; a day signature
// ("unknown" for a missing day) or the fault of an inconsistent day for a day.
struct FieldValue {
    enum class Form { kText, kAbsent, kSignature, kFault };

    Form form = Form::kAbsent;
    std::string text;  // empty for Form::kAbsent

    friend bool operator==(const FieldValue&, const FieldValue&) = default;
};

// One difference. `name` and `occurrence` identify the restaurant: the occurrence counts the
// restaurants of that name from 1 in the document it stands in (NEW, or OLD for a removed one).
struct Change {
    enum class Kind { kAdded, kRemoved, kChanged };

    Kind kind = Kind::kChanged;
    std::string name;
    std::size_t occurrence = 1;
    // For Kind::kChanged only: "address", "email", "phone", "googlePlaceId" or a day key.
    std::string field;
    FieldValue old_value;
    FieldValue new_value;

    friend bool operator==(const Change&, const Change&) = default;
};

// The names of the forms and kinds as the JSON form of a diff shows them: "text", "absent",
// "signature", "fault"; "added", "removed", "changed".
[[nodiscard]] std::string_view name_of(FieldValue::Form form);
[[nodiscard]] std::string_view name_of(Change::Kind kind);

// The records of a document by name, so that the n-th restaurant of a name is found at once. The
// records must outlive the index and stay as they are.
class RecordsByName {
public:
    explicit RecordsByName(const std::vector<models::restaurant::JsonRestaurant>& records);

    // The positions in the records of those named `name`, in document order; empty for none.
    [[nodiscard]] std::span<const std::size_t> positions(std::string_view name) const;
    // The n-th record named `name` (n from 1), or nullptr when there are fewer.
    [[nodiscard]] const models::restaurant::JsonRestaurant* nth(std::string_view name, std::size_t n) const;

private:
    const std::vector<models::restaurant::JsonRestaurant>* records_;
    std::unordered_map<std::string_view, std::vector<std::size_t>> positions_;
};

// The differences between the records of two documents. The n-th restaurant of a name in
// `old_records` is matched with the n-th of that name in `new_records`; an unmatched one is added
// (in NEW) or removed (from OLD). Changes follow NEW's order, each restaurant's fields in the order
// address, email, phone, googlePlaceId, then its days: the seven week days in week order, then the
// other day keys of either side in byte order. The removed ones come last, in OLD's order.
// Empty exactly when every restaurant has a match and equals it: the order of restaurants of
// different names is no difference, and neither is anything the records do not hold.
[[nodiscard]] std::vector<Change> diff_records(const std::vector<models::restaurant::JsonRestaurant>& old_records,
                                               const std::vector<models::restaurant::JsonRestaurant>& new_records);

// The entries of a document as a diff matches them, without their records: each entry's text, and
// its name as a view of the bytes equal to it in the entry (a copy only for a name that stands
// there with escapes alone), with the entries of each name in document order. The text must
// outlive the index.
class EntriesByName {
public:
    struct Entry {
        std::string_view name;
        std::string_view text;
        std::size_t occurrence = 1;   // among the entries of its name, from 1
        std::size_t next = kNoEntry;  // the next entry of its name
    };
    static constexpr std::size_t kNoEntry = static_cast<std::size_t>(-1);

    // Reads every entry of `text` (once); returns the first read error, as read_restaurants gives
    // it (the index is then incomplete), or nothing.
    [[nodiscard]] std::optional<models::restaurant::ReadError> read(std::string_view text);

    [[nodiscard]] const std::vector<Entry>& entries() const noexcept { return entries_; }
    // The first entry named `name`, or kNoEntry.
    [[nodiscard]] std::size_t first(std::string_view name) const;

private:
    std::vector<Entry> entries_;
    std::deque<std::string> names_;  // the names that their entries do not hold as they are
    std::unordered_map<std::string_view, std::pair<std::size_t, std::size_t>> ends_;  // first and last of a name
};

// The differences between the document that `old_entries` indexes and the document `new_text`:
// what diff_records gives for the records of the two, found with the records of `new_text` read
// one at a time, and an entry of OLD read again only when its match in NEW is written otherwise.
// Returns the read error of `new_text`, as read_restaurants gives it, when it does not read.
[[nodiscard]] models::restaurant::ReadResult<std::vector<Change>> diff_entries(const EntriesByName& old_entries,
                                                                               std::string_view new_text);

// One side of a change as change_line shows it: a text in double quotes with `"` and `\` escaped,
// an absent optional as `absent`, a day by its signature or fault as it stands.
[[nodiscard]] std::string value_text(const FieldValue& value);

// A change as one line of text, without a line break:
//   added NAME | removed NAME | NAME: FIELD OLD -> NEW
// where NAME is the restaurant's name as it stands (the occurrence is left to the structured form),
// texts are shown in double quotes with `"` and `\` escaped, an absent optional as `absent`, and days by their
// signatures or faults as they stand.
[[nodiscard]] std::string change_line(const Change& change);

}  // namespace admin_cli::document
