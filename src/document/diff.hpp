// The record-level differences between two registry documents: which restaurants were added or
// removed, and which fields and days of a restaurant changed, as structured changes and as lines.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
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
