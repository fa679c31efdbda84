// The formatter: a registry document in any JSON layout read into nodes that keep every scalar
// and key as written, put into the document's key orders, and written in the document layout.
//
// Accepted: every text that read_restaurants accepts, and nothing else: the entries come from the
// entry reader, which reads the records as it goes. An entry whose text is already what the
// layout writer would write for it (nearly every entry of a formatted document) is copied as it
// stands, found so by walking its tokens once; only the others are read into trees.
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
using models::restaurant::RuleField;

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
    std::string out;
    const auto done = write_formatted(text, [&](std::string_view piece) {
        out += piece;
        return true;
    });
    if (!done) return done.error();
    return out;
}

namespace {

// ---------------------------------------------------------------------------------------------
// Entries that stand as the formatter writes them

// The keys of objects at `place` in the order the formatter puts them (none below the levels).
std::span<const std::string_view> keys_at(LayoutPlace place) {
    switch (place) {
        case LayoutPlace::kEntry: return form_of(Level::kEntry).object_keys;
        case LayoutPlace::kSchedule: return models::restaurant::kWeek;  // as day_rank orders them
        case LayoutPlace::kDay: return form_of(Level::kDay).object_keys;
        case LayoutPlace::kRule: return form_of(Level::kRule).object_keys;
        case LayoutPlace::kTime: return form_of(Level::kTime).object_keys;
        default: return {};
    }
}

// Whether `key` may follow the keys before it among `keys`, the last of them of rank
// `rank_before` (a key of theirs that does not come earlier, or one they do not know, which
// follows them all), and `rank_before` moved to its rank. The keys of an object in order are
// found from the rank before on, most at once.
bool in_order(std::span<const std::string_view> keys, std::string_view key, std::size_t& rank_before) {
    if (keys.empty()) return true;
    for (std::size_t at = rank_before; at < keys.size(); ++at) {
        if (keys[at] == key) {
            rank_before = at;
            return true;
        }
    }
    if (rank(keys, key) != keys.size()) return false;
    rank_before = keys.size();
    return true;
}

// Walks the text of one entry token by token and holds every byte between the tokens against what
// the layout writer puts there for the entry's canonical tree. Anything it does not follow (an
// escaped key, a carriage return, a record in array form) counts as a difference, so that a
// `true` is exact and a `false` only sends the entry through the tree.
class FormedEntry {
public:
    explicit FormedEntry(std::string_view text) : text_(text), reader_(text) {}

    bool holds() {
        if (text_.size() < 2 || text_[0] != '{') return false;
        compact_ = text_[1] != '\n';
        return value(LayoutPlace::kEntry, 1, false) && at_ == text_.size() && expanding_key_ != compact_;
    }

private:
    // Takes `bytes` where the walk stands. (The gaps are a few bytes long: a loop beats a call.)
    bool gap(std::string_view bytes) {
        if (text_.size() - at_ < bytes.size()) return false;
        for (const char c : bytes) {
            if (text_[at_] != c) return false;
            ++at_;
        }
        return true;
    }
    // A line feed, then exactly `depth` tabs before the token that the reader reads next.
    bool line(std::size_t depth) {
        if (text_.size() - at_ < depth + 2 || text_[at_] != '\n') return false;
        for (std::size_t i = 1; i <= depth; ++i) {
            if (text_[at_ + i] != '\t') return false;
        }
        if (text_[at_ + depth + 1] == '\t') return false;
        at_ += depth + 1;
        return true;
    }
    // Reads the scalar of kind `kind` that stands next.
    bool scalar(json::Kind kind) {
        switch (kind) {
            case json::Kind::kNumber: {
                std::uint32_t small = 0;
                json::Number number;
                return reader_.read_small_unsigned(small) || reader_.read_number(number);
            }
            case json::Kind::kBoolean: {
                bool flag = false;
                return reader_.read_bool(flag);
            }
            case json::Kind::kNull: return reader_.read_null();
            default: return reader_.skip_value();
        }
    }
    // The gap before a member or element: `first` tells whether one came before it.
    bool before_item(bool first, bool one_line, std::size_t depth) {
        if (!first && !gap(",")) return false;
        if (compact_) return true;
        return one_line ? gap(" ") : line(depth + 1);
    }
    // The closing bracket `close` that the reader consumed last, after the gap that the writer
    // puts before it: none when `bare`, a space after an object on one line, else a line.
    bool closing(char close, bool bare, bool one_line, std::size_t depth) {
        if (!bare && !(one_line ? gap(" ") : line(depth))) return false;
        if (reader_.close_offset() != at_ || text_[at_] != close) return false;
        ++at_;
        return true;
    }

    bool value(LayoutPlace place, std::size_t depth, bool in_array);
    bool object(LayoutPlace place, std::size_t depth, bool in_array);
    bool array(LayoutPlace place, std::size_t depth);

    std::string_view text_;
    json::Reader reader_;
    std::size_t at_ = 0;  // the bytes before it are as the writer puts them
    bool compact_ = false;
    bool expanding_key_ = false;  // the entry has a key that makes the writer expand it
};

bool FormedEntry::value(LayoutPlace place, std::size_t depth, bool in_array) {
    json::Kind kind;
    if (!reader_.peek(kind) || reader_.offset() != at_) return false;
    const bool container = kind == json::Kind::kObject || kind == json::Kind::kArray;
    if (container && place == LayoutPlace::kBelow && !compact_) {
        // Written as given, carriage returns made line feeds.
        if (!reader_.skip_value()) return false;
        const std::size_t end = reader_.offset();
        if (text_.substr(at_, end - at_).find('\r') != std::string_view::npos) return false;
        at_ = end;
        return true;
    }
    if (kind == json::Kind::kObject) return place != LayoutPlace::kRules && object(place, depth, in_array);
    // Records, days, rules and times in array form become objects.
    if (kind == json::Kind::kArray)
        return (place == LayoutPlace::kRules || place == LayoutPlace::kBelow) && array(place, depth);
    if (!scalar(kind)) return false;
    at_ = reader_.offset();
    return true;
}

bool FormedEntry::object(LayoutPlace place, std::size_t depth, bool in_array) {
    if (!reader_.enter_object()) return false;
    ++at_;
    // The writer puts an object of scalars within an array on one line.
    const bool one_line = !compact_ && at_ < text_.size() && text_[at_] == ' ';
    std::size_t count = 0;
    const std::span<const std::string_view> keys = keys_at(place);
    std::size_t last_rank = 0;
    bool scalars = true;
    for (bool first = true;; first = false) {
        bool more = false;
        json::StringToken key;
        if (!reader_.next_key(first, more, key)) return false;
        if (!more) break;
        if (!before_item(first, one_line, depth)) return false;
        const auto start = static_cast<std::size_t>(key.raw.data() - text_.data()) - 1;
        if (start != at_ || key.raw.find('\\') != std::string_view::npos) return false;
        if (!in_order(keys, key.raw, last_rank)) return false;
        if (place == LayoutPlace::kEntry &&
            (key.raw == models::restaurant::kTokenKey || key.raw == key_of(Field::kGooglePlaceId))) {
            // The writer expands an entry with such a key.
            if (compact_) return false;
            expanding_key_ = true;
        }
        at_ = key.close_offset + 1;
        json::Kind kind;
        if (!gap(compact_ ? ":" : ": ") || !reader_.colon() || !reader_.peek(kind)) return false;
        scalars = scalars && kind != json::Kind::kObject && kind != json::Kind::kArray;
        if (!value(place_of_member(place, key.raw), depth + 1, in_array)) return false;
        ++count;
    }
    if (!compact_ && one_line != (in_array && count > 0 && scalars)) return false;
    return closing('}', compact_, one_line, depth);
}

bool FormedEntry::array(LayoutPlace place, std::size_t depth) {
    if (!reader_.enter_array()) return false;
    ++at_;
    std::size_t count = 0;
    for (bool first = true;; first = false) {
        bool more = false;
        if (!reader_.next_element(first, more)) return false;
        if (!more) break;
        if (!before_item(first, false, depth)) return false;
        if (!value(place == LayoutPlace::kRules ? LayoutPlace::kRule : LayoutPlace::kBelow, depth + 1, true))
            return false;
        ++count;
    }
    // An empty array stands as `[]` in either layout.
    return closing(']', compact_ || count == 0, false, depth);
}

// ---------------------------------------------------------------------------------------------
// The output

// The formatter's output handed to a sink: runs of the text that the output equals are handed as
// views of it, in pieces of about kFormatPiece bytes that end after a line feed; what is made
// afresh is gathered and handed in pieces of whole lines where it grows long.
class Output {
public:
    Output(std::string_view text, const std::function<bool(std::string_view)>& sink) : text_(text), sink_(sink) {}

    // The text's bytes from `offset`, `size` of them.
    bool copy(std::size_t offset, std::size_t size) {
        // Short runs right after made text are cheaper gathered than handed on their own, and made
        // text is handed once it ends a line.
        if (!made_.empty() && (made_.back() != '\n' || (made_.size() < kShortRun && size < kShortRun))) {
            made_ += text_.substr(offset, size);
            return settle();
        }
        if (run_end_ != offset && !hand_run()) return false;
        if (!made_.empty() && !hand_made()) return false;
        if (run_begin_ == run_end_) run_begin_ = run_end_ = offset;
        run_end_ += size;
        return run_end_ - run_begin_ < kFormatPiece || hand_run(true);
    }
    // `bytes`, taken from the text where it holds them at `offset`.
    bool put(std::string_view bytes, std::size_t offset) {
        if (text_.compare(offset, bytes.size(), bytes) == 0) return copy(offset, bytes.size());
        made() += bytes;
        return settle();
    }
    // The made text, to append to (a run before it is handed first); settle() after appending.
    std::string& made() {
        if (run_begin_ != run_end_ && !hand_run()) failed_ = true;
        return made_;
    }
    bool settle() {
        if (failed_) return false;
        if (made_.size() < kFormatPiece) return true;
        const std::size_t lines = made_.rfind('\n') + 1;
        if (lines == 0) return true;
        if (!sink_(std::string_view(made_).substr(0, lines))) return false;
        made_.erase(0, lines);
        return true;
    }
    bool finish() { return !failed_ && hand_run() && hand_made(); }

private:
    static constexpr std::size_t kShortRun = 1 << 12;

    // Hands the run whole, or, `in_part`, up to its last line feed.
    bool hand_run(bool in_part = false) {
        std::size_t end = run_end_;
        if (in_part) {
            const std::size_t feed = text_.rfind('\n', run_end_ - 1);
            if (feed == std::string_view::npos || feed < run_begin_) return true;
            end = feed + 1;
        }
        if (end != run_begin_ && !sink_(text_.substr(run_begin_, end - run_begin_))) return !(failed_ = true);
        run_begin_ = end;
        if (!in_part) run_end_ = end;
        return true;
    }
    bool hand_made() {
        if (made_.empty()) return true;
        if (!sink_(made_)) return !(failed_ = true);
        made_.clear();
        return true;
    }

    std::string_view text_;
    const std::function<bool(std::string_view)>& sink_;
    std::size_t run_begin_ = 0;  // the run of the text handed next: [run_begin_, run_end_)
    std::size_t run_end_ = 0;
    std::string made_;
    bool failed_ = false;
};

}  // namespace

bool stands_formatted(std::string_view entry) { return FormedEntry(entry).holds(); }

namespace {

// `entry`, the text of an entry that the record readers accept, read into its tree, put into the
// document's form and written in the layout onto `out`.
bool write_entry_anew(std::string_view entry, std::string& out) {
    auto tree = read_value(entry, Positions::kOffsets);
    if (!tree) return false;
    canonicalize(tree.value(), Level::kEntry);
    out.reserve(out.size() + entry.size() + 8);
    append_entry(tree.value(), true, entry, out);
    return true;
}

}  // namespace

FormatPlan::FormatPlan(std::string_view text) : text_(text) {
    EntryReader reader(text, EntryReader::Read::kRecords);
    DocumentEntry entry;
    std::size_t end = 0;  // of the entry before
    formatted_ = true;
    while (reader.next(entry)) {
        const auto offset = static_cast<std::size_t>(entry.text.data() - text.data());
        const bool stands = stands_formatted(entry.text);
        entries_.push_back({offset, entry.text.size(), stands});
        if (!stands) ++anew_;
        const std::string_view before = entries_.size() == 1 ? "[\n\t" : ",\n\t";
        formatted_ = formatted_ && stands && text.substr(end, offset - end) == before;
        end = offset + entry.text.size();
    }
    if (reader.failed()) {
        error_ = reader.error();
        entries_.clear();
        formatted_ = false;
        return;
    }
    formatted_ = formatted_ && text.substr(end) == (entries_.empty() ? "[\n]\n" : "\n]\n");
}

bool FormatPlan::write(const std::function<bool(std::string_view)>& sink) const {
    if (formatted_) return sink(text_);
    Output output(text_, sink);
    // Where most entries need their tree, one reader of trees in step with the entries builds them
    // all in the storage of one entry; elsewhere each entry that needs one is read on its own.
    std::optional<EntryReader> trees;
    if (anew_ * 2 > entries_.size()) trees.emplace(text_, EntryReader::Read::kTrees);
    DocumentEntry read;
    std::size_t end = 0;  // of the entry before
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const Entry& entry = entries_[i];
        if (trees && !trees->next(read)) return false;
        if (!output.put(i == 0 ? "[\n" : ",\n", end)) return false;
        end = entry.offset + entry.size;
        // The entry's line starts with a tab, which append_entry writes of its own.
        if (entry.formatted) {
            if (!output.put("\t", entry.offset - 1) || !output.copy(entry.offset, entry.size)) return false;
            continue;
        }
        std::string& out = output.made();
        if (trees) {
            canonicalize(read.tree, Level::kEntry);
            out.reserve(out.size() + entry.size + 8);
            append_entry(read.tree, true, text_, out);
        } else if (!write_entry_anew(text_.substr(entry.offset, entry.size), out)) {
            return false;
        }
        if (!output.settle()) return false;
    }
    if (!output.put(entries_.empty() ? "[\n]\n" : "\n]\n", end)) return false;
    return output.finish();
}

ReadResult<bool> write_formatted(std::string_view text, const std::function<bool(std::string_view)>& sink) {
    const FormatPlan plan(text);
    if (plan.error()) return *plan.error();
    return plan.write(sink);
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

// Whether `entry`, the text of an entry whose record is `record`, may give a day key twice. False
// only when no escape stands in it, the record has only week days, and none of them stands in it
// twice as a quoted text: a key given twice would, written as it is.
bool may_repeat_days(std::string_view entry, const models::restaurant::JsonRestaurant& record) {
    using models::restaurant::kWeek;
    if (entry.find('\\') != std::string_view::npos) return true;
    for (const auto& day : record.schedule) {
        if (models::restaurant::week_index(day.first) == kWeek.size()) return true;
    }
    // Every week day ends in `y`, which few other texts end in: only there is the week looked up.
    static_assert(std::all_of(kWeek.begin(), kWeek.end(), [](std::string_view day) { return day.ends_with('y'); }));
    std::array<bool, kWeek.size()> seen{};
    for (std::size_t at = entry.find("y\""); at != std::string_view::npos; at = entry.find("y\"", at + 1)) {
        for (std::size_t day = 0; day < kWeek.size(); ++day) {
            const std::string_view key = kWeek[day];
            if (at + 1 <= key.size()) continue;
            const std::size_t start = at + 1 - key.size();
            if (entry[start - 1] != '"' || entry.compare(start, key.size(), key) != 0) continue;
            if (seen[day]) return true;
            seen[day] = true;
        }
    }
    return false;
}

}  // namespace

void DayKeyWatch::look(const DocumentEntry& entry) {
    // Each day member stores a key of its own unless it repeats one: only then is the tree needed.
    if (!may_repeat_days(entry.text, entry.record)) return;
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
