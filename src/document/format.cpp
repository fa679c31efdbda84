// The formatter: a registry document in any JSON layout read into nodes that keep every scalar
// and key as written, put into the document's key orders, and written in the document layout.
//
// Accepted: every text that read_restaurants accepts, and nothing else: the entries and their
// trees come from the entry reader, which reads the records as it goes.
//
// What the document layout cannot express is still written as sound JSON that reads back to the
// same records: a key the document does not know keeps its value, which the layout writer puts
// as it was given in an expanded entry and on one line in a compact one; a `null` phone or place
// id of an entry in object form stays `null`. Such an entry is no longer in the layout, and `registry_tool check` says
// so.
#include "document/format.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <utility>
#include <vector>

#include "json/phrase.hpp"
#include "json/reader.hpp"
#include "json/span.hpp"
#include "models/grammar.hpp"

namespace admin_cli::document {

namespace {

using models::restaurant::DayField;
using models::restaurant::key_of;
using models::restaurant::position_of;
using models::restaurant::ReadResult;

// ---------------------------------------------------------------------------------------------
// The document's forms

// The levels of a restaurant: each with the keys of its array form, in element order, and the
// keys of its object form, in the order they stand.
enum class Level { kEntry, kDay, kRule, kTime, kOther };

struct LevelForm {
    std::span<const std::string_view> array_keys;
    std::span<const std::string_view> object_keys;
};

// An entry's keys in the order they stand: the record's, with the document's token after the
// address.
constexpr std::array<std::string_view, 7> kEntryKeys = {
    key_of(Field::kName),  key_of(Field::kAddress),       models::restaurant::kTokenKey, key_of(Field::kEmail),
    key_of(Field::kPhone), key_of(Field::kGooglePlaceId), key_of(Field::kSchedule)};

const LevelForm& form_of(Level level) {
    using namespace models::restaurant;
    static constexpr std::array<LevelForm, 4> kForms = {{
        {kRestaurantKeys, kEntryKeys},
        {kDayKeys, kDayKeys},
        {kRuleKeys, kRuleKeys},
        {kTimeKeys, kTimeKeys},
    }};
    return kForms[static_cast<std::size_t>(level)];
}

// The position of `key` in `keys`, or keys.size() for a key not among them.
std::size_t rank(std::span<const std::string_view> keys, std::string_view key) {
    return static_cast<std::size_t>(std::find(keys.begin(), keys.end(), key) - keys.begin());
}

std::size_t day_rank(std::string_view key) { return models::restaurant::week_index(key); }

// Orders `members` by `rank_of` of their decoded keys; equal ranks keep their order, so repeated
// keys and unknown keys stand as they stood.
template <class Rank>
void order(std::vector<Member>& members, Rank rank_of) {
    const auto before = [&](const Member& a, const Member& b) { return rank_of(a.key) < rank_of(b.key); };
    // Most objects stand in their order already: sorting them would only move their members about.
    if (std::is_sorted(members.begin(), members.end(), before)) return;
    std::stable_sort(members.begin(), members.end(), before);
}

void canonicalize(Node& node, Level level);

// A record in array form becomes an object with the keys of its fields.
void make_object(Node& array, Level level) {
    Node object;
    object.kind = Node::Kind::kObject;
    object.span = array.span;
    const auto& keys = form_of(level).array_keys;
    for (std::size_t i = 0; i < array.elements.size() && i < keys.size(); ++i) {
        Node& element = array.elements[i];
        const bool placeholder = level == Level::kEntry &&
                                 (i == position_of(Field::kPhone) || i == position_of(Field::kGooglePlaceId)) &&
                                 element.kind == Node::Kind::kNull;
        if (placeholder) continue;
        Member& member = object.members.emplace_back();
        member.key = member.written_key = keys[i];
        member.value = std::move(element);
    }
    array = std::move(object);
}

void canonicalize_schedule(Node& schedule) {
    if (schedule.kind != Node::Kind::kObject) return;
    for (Member& day : schedule.members) canonicalize(day.value, Level::kDay);
    order(schedule.members, day_rank);
}

// Puts `node`, a value at `level`, into the document's form, in place.
void canonicalize(Node& node, Level level) {
    if (level == Level::kOther) return;
    if (node.kind == Node::Kind::kArray) make_object(node, level);
    if (node.kind != Node::Kind::kObject) return;
    const auto& keys = form_of(level).object_keys;
    for (Member& member : node.members) {
        if (rank(keys, member.key) == keys.size()) continue;  // unknown keys keep their value untouched
        if (level == Level::kEntry && member.key == key_of(Field::kSchedule)) {
            canonicalize_schedule(member.value);
        } else if (level == Level::kDay && member.key == key_of(DayField::kRules) &&
                   member.value.kind == Node::Kind::kArray) {
            for (Node& rule : member.value.elements) canonicalize(rule, Level::kRule);
        } else if (level == Level::kRule) {
            canonicalize(member.value, Level::kTime);
        }
    }
    order(node.members, [&](std::string_view key) { return rank(keys, key); });
}

}  // namespace

Node canonical_entry(const Node& entry) {
    Node copy = entry;
    canonicalize(copy, Level::kEntry);
    return copy;
}

ReadResult<std::string> format_document(std::string_view text) {
    EntryReader records(text, EntryReader::Read::kRecords);
    for (DocumentEntry entry; records.next(entry);) {
    }
    if (records.failed()) return records.error();
    std::string out;
    const auto done = write_formatted(text, [&](std::string_view piece) {
        out += piece;
        return true;
    });
    if (!done) return done.error();
    return out;
}

ReadResult<bool> write_formatted(std::string_view text, const std::function<bool(std::string_view)>& sink) {
    EntryReader reader(text, EntryReader::Read::kTrees);
    DocumentEntry entry;
    std::string out = "[\n";
    bool first = true;
    while (reader.next(entry)) {
        if (!first) out += ",\n";
        first = false;
        canonicalize(entry.tree, Level::kEntry);
        out.reserve(out.size() + entry.text.size() + 8);
        append_entry(entry.tree, true, text, out);
        // Pieces end after a line feed, so that a reader of lines takes each line whole from its
        // piece instead of gathering a copy (the entry last written waits for its line end).
        if (out.size() >= kFormatPiece) {
            const std::size_t lines = out.rfind('\n') + 1;
            if (lines != 0) {
                if (!sink(std::string_view(out).substr(0, lines))) return false;
                out.erase(0, lines);
            }
        }
    }
    if (reader.failed()) return reader.error();
    out += first ? "]\n" : "\n]\n";
    return sink(out);
}

namespace {

// The number of members of the schedule of `entry`, the text of an entry that the record readers
// accept (so its schedule, if any, is an object, given once).
std::size_t schedule_members(std::string_view entry) {
    json::Reader reader(entry);
    json::Kind kind;
    std::size_t members = 0;
    const auto count = [&] {
        json::Kind day_kind;
        if (!reader.peek(day_kind) || day_kind != json::Kind::kObject || !reader.enter_object()) return false;
        for (bool first = true;; first = false) {
            bool more = false;
            json::StringToken key;
            if (!reader.next_key(first, more, key)) return false;
            if (!more) return true;
            ++members;
            if (!reader.colon() || !reader.skip_value()) return false;
        }
    };
    if (!reader.peek(kind)) return 0;
    if (kind == json::Kind::kArray) {
        if (!reader.enter_array()) return 0;
        for (std::size_t i = 0;; ++i) {
            bool more = false;
            if (!reader.next_element(i == 0, more) || !more) return members;
            if (i == position_of(Field::kSchedule)) return count() ? members : 0;
            if (!reader.skip_value()) return 0;
        }
    }
    if (!reader.enter_object()) return 0;
    std::string decoded;
    for (bool first = true;; first = false) {
        bool more = false;
        json::StringToken key;
        if (!reader.next_key(first, more, key) || !more || !reader.colon()) return members;
        json::Reader::decode(key, decoded);
        if (decoded == key_of(Field::kSchedule)) return count() ? members : 0;
        if (!reader.skip_value()) return 0;
    }
}

}  // namespace

void DayKeyWatch::look(const DocumentEntry& entry) {
    // Each day member stores a key of its own unless it repeats one: only then is the tree needed.
    if (schedule_members(entry.text) <= entry.record.schedule.size()) return;
    auto tree = read_value(entry.text);
    if (!tree) return;
    Node canonical_tree = std::move(tree).value();
    canonicalize(canonical_tree, Level::kEntry);
    std::vector<std::pair<std::size_t, Span>> found;  // the tree's spans count from the entry's start
    for (const Member& member : canonical_tree.members) {
        if (member.key != key_of(Field::kSchedule)) continue;
        for (const Member* day : repeated_days(member.value)) {
            found.emplace_back(repeated_.size(), day->value.span);
            repeated_.push_back({entry.number, day->key, {}});
        }
    }
    // The days stand in week order now; the locator walks the text in the order they were given.
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.second.offset < b.second.offset; });
    const auto start = static_cast<std::size_t>(entry.text.data() - text_.data());
    for (const auto& [index, span] : found)
        repeated_[index].span = locator_.span(start + span.offset, start + span.end_offset);
}

std::vector<const Member*> repeated_days(const Node& schedule) {
    std::vector<const Member*> repeated;
    for (auto day = schedule.members.begin(); day != schedule.members.end(); ++day) {
        const auto same = [&](const Member& other) { return other.key == day->key; };
        if (std::find_if(schedule.members.begin(), day, same) != day) repeated.push_back(&*day);
    }
    return repeated;
}

std::string repeated_day_key_message(std::string_view key, std::size_t entry, std::size_t line) {
    return "day key " + json::ticked(key) + " given twice in entry " + json::ticked(entry) +
           ", the second time at line " + json::ticked(line) + "; the later one counts";
}

bool LayoutComparison::take(std::string_view piece) {
    if (differs_) return false;
    const std::string_view rest = text_.substr(at_);
    const auto agreed = static_cast<std::size_t>(
        std::mismatch(piece.begin(), piece.end(), rest.begin(), rest.end()).first - piece.begin());
    if (agreed == piece.size()) {
        at_ += agreed;
        return true;
    }
    differs_ = true;
    differs_at_ = at_ + agreed;
    return false;
}

std::size_t LayoutComparison::finish() {
    if (!differs_) {
        if (at_ == text_.size()) return 0;
        differs_ = true;
        differs_at_ = at_;
    }
    return json::LineIndex(text_, json::LineIndex::Keep::kLast).line_of(differs_at_);
}

std::size_t first_differing_line(std::string_view text, std::string_view formatted) {
    LayoutComparison comparison(text);
    (void)comparison.take(formatted);
    return comparison.finish();
}

}  // namespace admin_cli::document
