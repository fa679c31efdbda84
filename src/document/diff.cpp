// The record-level differences between two registry documents.
#include "document/diff.hpp"

#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "document/entries.hpp"
#include "json/reader.hpp"
#include "models/grammar.hpp"
#include "models/restaurant_json.hpp"
#include "runner/stop.hpp"

namespace admin_cli::document {
namespace {

using models::restaurant::DayMap;
using models::restaurant::DaySchedule;
using models::restaurant::JsonRestaurant;
using models::restaurant::ReadResult;

// A missing optional becomes kAbsent with an empty text, so an absent field and a present empty
// string stay different values in a change.
FieldValue text_value(const std::optional<std::string>& text) {
    return text ? FieldValue{FieldValue::Form::kText, *text} : FieldValue{FieldValue::Form::kAbsent, {}};
}

// The day may be null when only one side has that key; the pointer goes to day_signature_or_fault
// as it is, and a fault is carried as the kFault text instead of a signature.
FieldValue day_value(const DaySchedule* day) {
    models::restaurant::SignatureOrFault signature = models::restaurant::day_signature_or_fault(day);
    if (!signature.ok()) return {FieldValue::Form::kFault, std::string(signature.fault)};
    return {FieldValue::Form::kSignature, std::move(signature.signature)};
}

// The day keys of either schedule: the week days in week order, then the others in byte order.
std::vector<std::string_view> day_keys(const DayMap& a, const DayMap& b) {
    std::vector<std::string_view> keys;
    // The sum of both sizes is an upper bound; keys that both schedules have are counted twice
    // here and dropped after sorting.
    keys.reserve(a.size() + b.size());
    for (const DayMap* schedule : {&a, &b}) {
        for (const auto& [key, day] : *schedule) keys.push_back(key);
    }
    std::sort(keys.begin(), keys.end(), models::restaurant::before_in_week_order);
    // std::unique removes only adjacent duplicates, so the sort must come first: a "monday" from
    // each schedule ends up side by side and one is kept.
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

// Appends one kChanged change per differing text field, then one per differing day, all with the
// caller's occurrence so they name the same restaurant.
void diff_pair(const JsonRestaurant& old_record, const JsonRestaurant& new_record, std::size_t occurrence,
               std::vector<Change>& changes) {
    const auto changed = [&](std::string_view field, FieldValue old_value, FieldValue new_value) {
        changes.push_back({Change::Kind::kChanged, new_record.name, occurrence, std::string(field),
                           std::move(old_value), std::move(new_value)});
    };
    const auto text = [&](std::string_view field, const std::optional<std::string>& old_text,
                          const std::optional<std::string>& new_text) {
        if (old_text != new_text) changed(field, text_value(old_text), text_value(new_text));
    };
    using models::restaurant::Field;
    using models::restaurant::key_of;
    text(key_of(Field::kAddress), old_record.address, new_record.address);
    text(key_of(Field::kEmail), old_record.email, new_record.email);
    text(key_of(Field::kPhone), old_record.phone, new_record.phone);
    text(key_of(Field::kGooglePlaceId), old_record.google_place_id, new_record.google_place_id);
    // Equal schedules skip the day walk entirely; the text fields above are still compared first,
    // which keeps the field order fixed.
    if (old_record.schedule == new_record.schedule) return;
    for (std::string_view key : day_keys(old_record.schedule, new_record.schedule)) {
        const DaySchedule* old_day = old_record.schedule.find(key);
        const DaySchedule* new_day = new_record.schedule.find(key);
        // When either side lacks the day, the two count as equal only if both lack it; otherwise
        // the days themselves are compared.
        const bool equal = old_day == nullptr || new_day == nullptr ? old_day == new_day : *old_day == *new_day;
        if (!equal) changed(key, day_value(old_day), day_value(new_day));
    }
}

}  // namespace

std::string_view name_of(FieldValue::Form form) {
    switch (form) {
        case FieldValue::Form::kText: return "text";
        case FieldValue::Form::kAbsent: return "absent";
        case FieldValue::Form::kSignature: return "signature";
        case FieldValue::Form::kFault: return "fault";
    }
    // Reached only for a value outside the enum, which gets an empty name.
    return {};
}

std::string_view name_of(Change::Kind kind) {
    switch (kind) {
        case Change::Kind::kAdded: return "added";
        case Change::Kind::kRemoved: return "removed";
        case Change::Kind::kChanged: return "changed";
    }
    return {};
}

// The keys are views of the records' own names, which is why the records must stay in place while
// the index lives.
RecordsByName::RecordsByName(const std::vector<JsonRestaurant>& records) : records_(&records) {
    positions_.reserve(records.size());
    // The first lookup of a name creates its list, and indices are pushed in increasing order, so
    // each list is already in document order.
    for (std::size_t i = 0; i < records.size(); ++i) positions_[records[i].name].push_back(i);
}

std::span<const std::size_t> RecordsByName::positions(std::string_view name) const {
    const auto found = positions_.find(name);
    if (found == positions_.end()) return {};
    return found->second;
}

const JsonRestaurant* RecordsByName::nth(std::string_view name, std::size_t n) const {
    const std::span<const std::size_t> at = positions(name);
    // n counts from 1, so n = 0 gives nullptr. With positions {3, 7} for a name, nth(name, 2) is
    // records[7] and nth(name, 3) is nullptr.
    return n >= 1 && n <= at.size() ? &(*records_)[at[n - 1]] : nullptr;
}

std::vector<Change> diff_records(const std::vector<JsonRestaurant>& old_records,
                                 const std::vector<JsonRestaurant>& new_records) {
    // How many restaurants of each name NEW has matched with OLD's, in document order.
    const RecordsByName old_by_name(old_records);
    std::unordered_map<std::string_view, std::size_t> matched;
    matched.reserve(new_records.size());
    std::vector<Change> changes;
    for (const JsonRestaurant& record : new_records) {
        // Pre-increment makes the first NEW restaurant of a name occurrence 1, matching the
        // 1-based nth.
        const std::size_t occurrence = ++matched[record.name];
        if (const JsonRestaurant* old = old_by_name.nth(record.name, occurrence)) {
            diff_pair(*old, record, occurrence, changes);
        } else {
            changes.push_back({Change::Kind::kAdded, record.name, occurrence, {}, {}, {}});
        }
    }
    std::unordered_map<std::string_view, std::size_t> seen;
    for (const JsonRestaurant& record : old_records) {
        const std::size_t occurrence = ++seen[record.name];
        const auto found = matched.find(record.name);
        // The count for a name covers every NEW entry of it, matched or added. An OLD occurrence
        // above that count had no partner: with three OLD "A" and one NEW "A", occurrences 2 and 3
        // are removed.
        if (occurrence > (found == matched.end() ? 0 : found->second)) {
            changes.push_back({Change::Kind::kRemoved, record.name, occurrence, {}, {}, {}});
        }
    }
    return changes;
}

namespace {

// A view of bytes equal to `name` in `text`, or an empty view with a null pointer when there are none.
std::string_view found_in(std::string_view text, std::string_view name) {
    const std::size_t at = text.find(name);
    // A view into the entry's own bytes avoids a copy; the bytes equal the name wherever they are
    // found, so the first hit serves.
    return at == std::string_view::npos ? std::string_view() : text.substr(at, name.size());
}

}  // namespace

std::optional<models::restaurant::ReadError> EntriesByName::read(std::string_view text) {
    EntryReader reader(text, EntryReader::Read::kRecords);
    DocumentEntry entry;
    while (reader.next(entry)) {
        std::string_view name = found_in(entry.text, entry.record.name);
        // The name stands only with escapes, so a copy is kept. A deque does not move its elements
        // on emplace_back, so views of earlier copies stay valid.
        if (name.data() == nullptr) name = names_.emplace_back(std::move(entry.record.name));
        const std::size_t at = entries_.size();
        // A new name starts with this entry as both first and last. For a name seen before, the
        // previous last entry is linked to this one and its occurrence is carried on plus one.
        const auto [ends, fresh] = ends_.try_emplace(name, at, at);
        std::size_t occurrence = 1;
        if (!fresh) {
            occurrence = entries_[ends->second.second].occurrence + 1;
            entries_[ends->second.second].next = at;
            ends->second.second = at;
        }
        entries_.push_back({name, entry.text, occurrence, kNoEntry});
    }
    // Entries read before the error stay in the index, which is then incomplete.
    if (reader.failed()) return reader.error();
    return std::nullopt;
}

std::size_t EntriesByName::first(std::string_view name) const {
    const auto found = ends_.find(name);
    return found == ends_.end() ? kNoEntry : found->second.first;
}

ReadResult<std::vector<Change>> diff_entries(const EntriesByName& old_entries, std::string_view new_text) {
    const std::vector<EntriesByName::Entry>& old = old_entries.entries();
    // One flag per OLD entry; those never reached along a name's chain are reported as removed at
    // the end.
    std::vector<bool> matched(old.size(), false);
    // For each name of NEW: how many entries NEW has had of it, and the entry of OLD to match next.
    std::unordered_map<std::string_view, std::pair<std::size_t, std::size_t>> names;
    std::deque<std::string> own_names;  // the names of NEW that their entries do not hold as they are
    std::vector<Change> changes;
    EntryReader reader(new_text, EntryReader::Read::kRecords);
    for (DocumentEntry entry; reader.next(entry);) {
        const JsonRestaurant& record = entry.record;
        auto found = names.find(std::string_view(record.name));
        if (found == names.end()) {
            // The key must outlive this entry's record, so it is a view into NEW's text or a copy
            // kept in own_names. Its cursor starts at OLD's first entry of that name.
            std::string_view name = found_in(entry.text, record.name);
            if (name.data() == nullptr) name = own_names.emplace_back(record.name);
            found = names.try_emplace(name, 0, old_entries.first(name)).first;
        }
        auto& [count, next] = found->second;
        const std::size_t occurrence = ++count;
        // OLD has no further entry of this name: the NEW one is added, and later ones of the name
        // will be added too.
        if (next == EntriesByName::kNoEntry) {
            changes.push_back({Change::Kind::kAdded, record.name, occurrence, {}, {}, {}});
            continue;
        }
        const EntriesByName::Entry& match = old[next];
        matched[next] = true;
        // Following OLD's chain makes the n-th NEW entry of a name meet the n-th OLD one.
        next = match.next;
        // The same text reads as the same record.
        if (match.text == entry.text) continue;
        json::Reader again(match.text);
        const auto old_record = models::restaurant::read_restaurant(again);
        if (old_record) diff_pair(old_record.value(), record, occurrence, changes);
    }
    // A read error in NEW discards the changes gathered so far.
    if (reader.failed()) return reader.error();
    for (std::size_t i = 0; i < old.size(); ++i) {
        if (!matched[i])
            changes.push_back({Change::Kind::kRemoved, std::string(old[i].name), old[i].occurrence, {}, {}, {}});
    }
    return changes;
}

std::string value_text(const FieldValue& value) {
    switch (value.form) {
        case FieldValue::Form::kText: return runner::debug_value(std::string_view(value.text));
        case FieldValue::Form::kAbsent: return runner::debug_value(std::optional<std::string_view>());
        case FieldValue::Form::kSignature:
        case FieldValue::Form::kFault: break;
    }
    // Signatures and faults are shown as they stand, without quotes.
    return value.text;
}

std::string change_line(const Change& change) {
    const std::string& name = change.name;
    switch (change.kind) {
        case Change::Kind::kAdded: return "added " + name;
        case Change::Kind::kRemoved: return "removed " + name;
        case Change::Kind::kChanged: break;
    }
    // For example, name "Cafe", field "phone", old text "1" and new absent give: Cafe: phone "1"
    // -> absent.
    return name + ": " + change.field + " " + value_text(change.old_value) + " -> " + value_text(change.new_value);
}

}  // namespace admin_cli::document
