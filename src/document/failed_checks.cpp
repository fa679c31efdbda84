// Where a failed check stands: the check's body is run again on fewer roster rows and on a part of
// the records (a first stretch of them, then the one record alone or with one before it) until the
// record that its failure needs is known; the failure's compared values then tell the field.
#include "document/failed_checks.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "document/findings.hpp"
#include "models/grammar.hpp"

namespace admin_cli::document {

namespace {

using models::restaurant::JsonRestaurant;
using services::restaurant::Roster;

bool alike(const std::optional<runner::Failure>& found, const runner::Failure& failure) {
    if (!found || found->message != failure.message) return false;
    if (found->values.has_value() != failure.values.has_value()) return false;
    if (found->values && (found->values->left != failure.values->left || found->values->right != failure.values->right))
        return false;
    return found->where.file == failure.where.file && found->where.line == failure.where.line &&
           found->where.column == failure.where.column;
}

// The smallest `count` from `low` up to `high` for which `holds(count)`, when it holds for `high`
// and, once it holds, for every larger count.
template <class Holds>
std::size_t smallest(std::size_t low, std::size_t high, const Holds& holds) {
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (holds(middle)) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    return high;
}

// The records lent to the runs: the first `count` of them stand in the vector, the others wait
// aside (moved, not copied); all of them are back in their order when it ends.
class Prefix {
public:
    explicit Prefix(std::vector<JsonRestaurant>& records) : records_(records), size_(records.size()) {
        aside_.reserve(size_);
    }
    Prefix(const Prefix&) = delete;
    Prefix& operator=(const Prefix&) = delete;
    // The vector never shrinks its storage, so putting the records back allocates nothing.
    ~Prefix() { keep(size_); }

    void keep(std::size_t count) {
        while (records_.size() > count) {
            aside_.push_back(std::move(records_.back()));
            records_.pop_back();
        }
        while (records_.size() < count) {
            records_.push_back(std::move(aside_.back()));
            aside_.pop_back();
        }
    }

    [[nodiscard]] std::size_t size() const noexcept { return size_; }

private:
    std::vector<JsonRestaurant>& records_;
    std::vector<JsonRestaurant> aside_;  // the last record first
    std::size_t size_;
};

// The field of `record` whose value, as the runner shows compared values, is `value`.
std::optional<Field> field_shown_as(const JsonRestaurant& record, std::string_view value) {
    using runner::debug_value;
    if (value == debug_value(std::string_view(record.address))) return Field::kAddress;
    if (value == debug_value(std::string_view(record.email))) return Field::kEmail;
    if (value == debug_value(record.phone)) return Field::kPhone;
    if (value == debug_value(record.google_place_id)) return Field::kGooglePlaceId;
    const auto signature = models::restaurant::schedule_signature_or_fault(record.schedule);
    if (signature.ok() && value == debug_value(std::string_view(signature.signature))) return Field::kSchedule;
    if (value == debug_value(std::string_view(record.name))) return Field::kName;
    return std::nullopt;
}

}  // namespace

Span failed_check_span(std::string_view text, std::vector<JsonRestaurant>& records, Roster roster, CheckBody body,
                       const runner::Failure& failure) {
    const auto fails_alike = [&](const std::vector<JsonRestaurant>& some, Roster rows) {
        return alike(runner::failure_of([&] { body(some, rows); }), failure);
    };
    if (!fails_alike(records, roster)) return kStartOfText;  // a failure that does not come again
    // The fewest roster rows: none, or the one row that the first ones need last. A failure that
    // needs several rows together is about the roster as a whole (a count), not about one record.
    Roster rows = roster.first(0);
    if (!fails_alike(records, rows)) {
        const std::size_t needed =
            smallest(1, roster.size(), [&](std::size_t count) { return fails_alike(records, roster.first(count)); });
        rows = roster.subspan(needed - 1, 1);
        if (!fails_alike(records, rows)) return kStartOfText;
    }

    // The record that the failure needs last: the last of the shortest first stretch that fails alike.
    std::optional<JsonRestaurant> subject;
    std::size_t index = 0;
    {
        Prefix prefix(records);
        const auto first_ones_fail = [&](std::size_t count) {
            prefix.keep(count);
            return fails_alike(records, rows);
        };
        if (first_ones_fail(0)) return kStartOfText;
        index = smallest(1, prefix.size(), first_ones_fail) - 1;
        prefix.keep(prefix.size());
        subject = records[index];
        // The failure is that record's when it fails alike on it alone, or with one record before it.
        if (!fails_alike({*subject}, rows)) {
            if (index == 0) return kStartOfText;
            const std::size_t before = smallest(1, index, [&](std::size_t count) {
                prefix.keep(count);
                records.push_back(*subject);
                const bool fails = fails_alike(records, rows);
                records.pop_back();
                return fails;
            });
            prefix.keep(prefix.size());
            if (!fails_alike({records[before - 1], *subject}, rows)) return kStartOfText;
        }
    }

    const std::optional<Field> field = failure.values ? field_shown_as(*subject, failure.values->left) : std::nullopt;
    // Only the one entry's tree is read, and only its span located.
    EntryReader reader(text, EntryReader::Read::kTexts);
    DocumentEntry entry;
    for (std::size_t k = 0; reader.next(entry); ++k) {
        if (k != index) continue;
        const auto tree = read_value(entry.text, Positions::kOffsets);
        if (!tree) return kStartOfText;
        const Node* value = field ? field_of(&tree.value(), *field) : nullptr;
        const Span& span = value != nullptr ? value->span : tree.value().span;
        const auto base = static_cast<std::size_t>(entry.text.data() - text.data());
        return json::Locator(text).span(base + span.offset, base + span.end_offset);
    }
    return kStartOfText;
}

}  // namespace admin_cli::document
