// The conventions of a registry document, checked on its text and field by field on its decoded
// records: the encoding of the text, its layout (as the layout judge finds it), the keys of the two
// blocks, the roster, the field forms and the day rules, with the plausibility warnings of each
// record (plausibility.cpp).
#include "document/conventions.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>

#include "document/entries.hpp"
#include "document/field_forms.hpp"
#include "document/first_seen.hpp"
#include "document/fixes.hpp"
#include "document/format.hpp"
#include "document/layout.hpp"
#include "document/plausibility.hpp"
#include "document/text.hpp"
#include "json/error.hpp"
#include "json/utf8.hpp"
#include "models/grammar.hpp"
#include "services/restaurant.hpp"

namespace admin_cli::document {

namespace {

using models::restaurant::DayField;
using models::restaurant::DaySchedule;
using models::restaurant::JsonRestaurant;
using models::restaurant::key_of;
using models::restaurant::position_of;
using services::restaurant::Roster;

// Collects findings per rule on one text. Each rule's findings are put in the order of the
// document lines they name (findings without a line keep the order in which they came, after the
// others); the first kFindingsPerRule are kept and the rest counted. Spans may hold byte offsets
// alone: the kept ones get their lines and columns when the findings are finished.
class Collector {
public:
    static constexpr std::size_t kNoLine = static_cast<std::size_t>(-1);

    // The text must outlive the collector.
    explicit Collector(std::string_view text) : text_(text) {}

    // A finding that takes its place among its rule's findings by the line of `span`.
    void add(Rule rule, std::string message, const Span& span = {}, std::optional<Fix> fix = {}) {
        put(rule, line_start(span), std::move(message), span, std::move(fix));
    }

    // A finding that keeps its place in the order of coming, and names `span` (line 0: none).
    void add_naming(Rule rule, std::string message, const Span& span, std::optional<Fix> fix = {}) {
        put(rule, kNoLine, std::move(message), span, std::move(fix));
    }

    // The same, its message made by `message()` only when the finding is kept: most findings of a
    // large document are only counted.
    template <class Message>
    void add_naming_made(Rule rule, const Message& message, const Span& span, std::optional<Fix> fix = {}) {
        if (in_coming_order_[index_of(rule)] == kFindingsPerRule) {
            ++dropped_[index_of(rule)];
            return;
        }
        put(rule, kNoLine, message(), span, std::move(fix));
    }

    // Counts `count` findings of `rule` that are not kept (beyond the first ones).
    void add_unkept(Rule rule, std::size_t count) { dropped_[index_of(rule)] += count; }

    // Replaces the findings of `rule` with those that `other` holds of it.
    void take(Rule rule, Collector&& other) {
        const std::size_t i = index_of(rule);
        slots_[i] = std::move(other.slots_[i]);
        in_coming_order_[i] = other.in_coming_order_[i];
        in_line_order_[i] = other.in_line_order_[i];
        dropped_[i] = other.dropped_[i];
    }

    std::vector<Finding> finish() && {
        locate_kept();
        std::vector<Finding> findings;
        for (std::size_t i = 0; i < kRuleCount; ++i) {
            auto& slot = slots_[i];
            std::sort(slot.begin(), slot.end(), [](const Slot& a, const Slot& b) { return a.before(b); });
            for (std::size_t k = 0; k < std::min(slot.size(), kFindingsPerRule); ++k) {
                const Span& span = slot[k].span;
                findings.push_back({static_cast<Rule>(i), std::move(slot[k].message),
                                    json::known(span) ? span : kStartOfText, std::move(slot[k].fix)});
            }
            const std::size_t count = slot.size() + dropped_[i];
            if (count > kFindingsPerRule) {
                findings.push_back({static_cast<Rule>(i),
                                    ticked(count - kFindingsPerRule) + " more findings of this rule", kStartOfText});
            }
        }
        return findings;
    }

private:
    static std::size_t index_of(Rule rule) { return static_cast<std::size_t>(rule); }

    // Where the line that `span` starts on starts (kNoLine for a span that names no place): lines
    // stand in the order of their starts.
    [[nodiscard]] std::size_t line_start(const Span& span) const {
        if (!json::known(span)) return kNoLine;
        const std::size_t before = std::min(span.offset, text_.size());
        const void* found = before > 0 ? memrchr(text_.data(), '\n', before) : nullptr;
        return found == nullptr ? 0 : static_cast<std::size_t>(static_cast<const char*>(found) - text_.data()) + 1;
    }

    // The lines and columns of the kept findings' spans and their fixes' edits, in one walk.
    void locate_kept() {
        std::vector<Span*> spans;
        for (auto& slot : slots_) {
            for (Slot& kept : slot) {
                spans.push_back(&kept.span);
                if (!kept.fix) continue;
                for (Edit& edit : kept.fix->edits) spans.push_back(&edit.span);
            }
        }
        json::locate_offsets(text_, spans);
    }

    struct Slot {
        std::size_t order;  // kNoLine: after the others, in the order of coming
        std::size_t coming;
        std::string message;
        Span span;
        std::optional<Fix> fix;

        [[nodiscard]] bool before(const Slot& other) const {
            return order != other.order ? order < other.order : coming < other.coming;
        }
    };

    // Only the first kFindingsPerRule of a rule's findings can be shown; the rest are counted, which
    // bounds what a large document keeps: of those with a line, the ones that come first by line;
    // of those in the order of coming (after the others), the first ones to come.
    void put(Rule rule, std::size_t order, std::string message, const Span& span, std::optional<Fix> fix) {
        const std::size_t i = index_of(rule);
        auto& slot = slots_[i];
        Slot added{order, coming_++, std::move(message), span, std::move(fix)};
        const bool in_coming_order = order == kNoLine;
        std::size_t& kept = in_coming_order ? in_coming_order_[i] : in_line_order_[i];
        if (kept < kFindingsPerRule) {
            ++kept;
            slot.push_back(std::move(added));
            return;
        }
        ++dropped_[i];
        if (in_coming_order) return;
        // The kept finding with a line that would stand last gives way to one that stands before it.
        Slot* last = nullptr;
        for (Slot& kept_slot : slot) {
            if (kept_slot.order != kNoLine && (last == nullptr || last->before(kept_slot))) last = &kept_slot;
        }
        if (last != nullptr && added.before(*last)) *last = std::move(added);
    }

    std::string_view text_;
    std::array<std::vector<Slot>, kRuleCount> slots_;
    std::array<std::size_t, kRuleCount> in_coming_order_{};
    std::array<std::size_t, kRuleCount> in_line_order_{};
    std::array<std::size_t, kRuleCount> dropped_{};
    std::size_t coming_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Encoding

// Where the run of plain bytes from `at` ends (ASCII other than a carriage return or a backslash,
// most of a document, eight bytes at a time): at the first other byte, or at `size`.
std::size_t plain_run_end(const unsigned char* bytes, std::size_t at, std::size_t size) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kHighs = 0x8080808080808080u;
    // Whether a byte of `word` is `c`: the classic test for a zero byte, on the word xor `c`s.
    const auto holds = [](std::uint64_t word, unsigned char c) {
        const std::uint64_t x = word ^ (kOnes * c);
        return ((x - kOnes) & ~x & kHighs) != 0;
    };
    for (std::uint64_t word; at + 8 <= size; at += 8) {
        std::memcpy(&word, bytes + at, 8);
        if ((word & kHighs) != 0 || holds(word, '\r') || holds(word, '\\')) break;
    }
    while (at < size && bytes[at] < 0x80 && bytes[at] != '\r' && bytes[at] != '\\') ++at;
    return at;
}

void check_encoding(std::string_view text, Collector& out) {
    json::Locator locator(text);
    if (text.starts_with("\xEF\xBB\xBF"))
        out.add_naming(Rule::kEncoding, "line `1`: the document starts with a byte-order mark", locator.character(0));
    const auto report = [&](std::size_t at, std::string_view what) {
        const Span span = locator.character(at);
        out.add_naming(Rule::kEncoding,
                       "line " + ticked(span.line) + " column " + ticked(span.column) + ": " + std::string(what), span);
    };
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    bool carriage_return_seen = false;
    for (std::size_t at = 0; at < text.size();) {
        at = plain_run_end(bytes, at, text.size());
        if (at == text.size()) break;
        const unsigned char c = bytes[at];
        std::size_t length = 1;
        if (c >= 0x80) {
            length = json::utf8::sequence_length(bytes + at, bytes + text.size());
            if (length == 0) {
                report(at, "a byte that is not UTF-8");
                length = 1;
            }
        } else if (c == '\r') {
            // Said once: the rest is judged as if each carriage return before a line feed were not
            // there (see convention_findings), so one finding tells the whole fault.
            if (!carriage_return_seen) report(at, "a carriage return");
            carriage_return_seen = true;
        } else if (c == '\\') {
            report(at, "a backslash");
        }
        at += length;
    }
}

// ---------------------------------------------------------------------------------------------
// Blocks: keys, their order, and the two blocks

struct BlockKey {
    std::string_view key;
    bool optional;
};

constexpr std::array<BlockKey, 6> kExpandedKeys = {{{key_of(Field::kName), false},
                                                    {key_of(Field::kAddress), false},
                                                    {models::restaurant::kTokenKey, true},
                                                    {key_of(Field::kEmail), false},
                                                    {key_of(Field::kGooglePlaceId), false},
                                                    {key_of(Field::kSchedule), false}}};
constexpr std::array<BlockKey, 5> kCompactKeys = {{{key_of(Field::kName), false},
                                                   {key_of(Field::kAddress), false},
                                                   {key_of(Field::kEmail), false},
                                                   {key_of(Field::kPhone), true},
                                                   {key_of(Field::kSchedule), false}}};

template <std::size_t N>
bool keys_match(const std::vector<Member>& members, const std::array<BlockKey, N>& expected) {
    std::size_t j = 0;
    for (const Member& member : members) {
        while (j < N && expected[j].key != member.key && expected[j].optional) ++j;
        if (j == N || expected[j].key != member.key) return false;
        ++j;
    }
    for (; j < N; ++j) {
        if (!expected[j].optional) return false;
    }
    return true;
}

std::string key_list(const std::vector<Member>& members) {
    std::string list;
    for (const Member& member : members) list += (list.empty() ? "" : ", ") + ticked(member.key);
    return list.empty() ? "none" : list;
}

template <std::size_t N>
std::string key_list(const std::array<BlockKey, N>& expected) {
    std::string list;
    for (const BlockKey& key : expected) {
        list += (list.empty() ? "" : ", ") + ticked(key.key) + (key.optional ? " (optional)" : "");
    }
    return list;
}

// `keys` in backquotes, joined by ", ".
std::string key_list(std::span<const std::string_view> keys) {
    std::string list;
    for (const std::string_view key : keys) list += (list.empty() ? "" : ", ") + ticked(key);
    return list;
}

bool exact_keys(const Node& node, std::span<const std::string_view> keys) {
    if (node.kind != Node::Kind::kObject || node.members.size() != keys.size()) return false;
    return std::equal(keys.begin(), keys.end(), node.members.begin(),
                      [](std::string_view key, const Member& member) { return member.key == key; });
}

// The order of the two blocks, followed entry by entry: the expanded block comes first, the compact
// block last. The entries named out of place are the fewest that leave the others so when moved:
// those on the wrong side of the split that the fewest entries are on the wrong side of (of several,
// the first), so that one compact entry among the expanded ones is named, not every expanded entry
// after it. That split is where the compact entries before it outnumber the expanded ones before
// it least, found as the entries come. Of the entries named, a rule's findings show only the first
// (Collector); those are the first compact entries of all and the first expanded ones after the
// split, which is all that is kept of the entries.
class BlockOrder {
public:
    // Entry `number` at `span`, of the compact block or the expanded one, after those placed before.
    void place(std::size_t number, const Span& span, bool compact) {
        if (compact) {
            if (first_compact_.size() < kFindingsPerRule) first_compact_.push_back({number, span});
            ++compact_;
        } else {
            if (expanded_after_split_.size() < kFindingsPerRule) expanded_after_split_.push_back({number, span});
            last_expanded_ = {number, span};
            ++expanded_;
        }
        const auto balance = static_cast<std::ptrdiff_t>(compact_) - static_cast<std::ptrdiff_t>(expanded_);
        if (balance < least_) {
            least_ = balance;
            split_ = {compact_, expanded_, last_expanded_};
            expanded_after_split_.clear();
        }
    }

    // After the last entry: the entries out of their block's place go to `out`.
    void finish(Collector& out) const {
        const auto where = [](const Placed& entry) { return EntryName{entry.number, entry.span.line}.text(); };
        const std::size_t named = split_.compact_before + (expanded_ - split_.expanded_before);
        std::size_t shown = 0;
        for (std::size_t k = 0; k < std::min(first_compact_.size(), split_.compact_before); ++k, ++shown) {
            out.add(Rule::kBlocks,
                    where(first_compact_[k]) + ": a compact entry before the expanded block has ended, at " +
                        where(split_.last_expanded),
                    first_compact_[k].span);
        }
        for (const Placed& entry : expanded_after_split_) {
            if (shown == kFindingsPerRule) break;
            out.add(Rule::kBlocks, where(entry) + ": an expanded entry after the compact block has begun", entry.span);
            ++shown;
        }
        out.add_unkept(Rule::kBlocks, named - shown);
    }

private:
    // Where one entry stands.
    struct Placed {
        std::size_t number = 0;
        Span span;
    };

    // The split found so far: the entries before it of either block, and the last expanded one.
    struct Split {
        std::size_t compact_before = 0;
        std::size_t expanded_before = 0;
        Placed last_expanded;
    };

    std::size_t compact_ = 0;  // of the entries placed
    std::size_t expanded_ = 0;
    Placed last_expanded_;
    std::ptrdiff_t least_ = 0;  // compact minus expanded entries before the split
    Split split_;
    std::vector<Placed> first_compact_;         // of all entries
    std::vector<Placed> expanded_after_split_;  // of the entries after the split
};

// The rules on an entry's shape, judged entry by entry; each finding names the key or value it is
// about.
class ShapeRules {
public:
    ShapeRules(Collector& out, std::string_view text) : out_(out), text_(text) {}

    // Entry `number` (from 1) as the layout shows it; `object` its members when its layout is
    // sound (nullptr otherwise), `span` its span.
    void entry(std::size_t number, const EntryLayout& layout, const Node* object, const Span& span) {
        // Where a finding stands, said only when there is one: most entries keep every rule.
        const auto where = [&] { return EntryName{number, layout.span.line}.text(); };
        entry_ = layout.span;
        const bool compact = layout.layout == Layout::kCompact;
        compact_seen_ = compact_seen_ || compact;
        order_.place(number, span, compact);
        if (object == nullptr) return;
        tokens(number, *object);
        const auto& members = object->members;
        const bool expanded = layout.layout == Layout::kExpanded;
        if (expanded ? !keys_match(members, kExpandedKeys) : !keys_match(members, kCompactKeys)) {
            out_.add(Rule::kBlocks,
                     where() + ": keys " + key_list(members) + ", expected " +
                         (expanded ? key_list(kExpandedKeys) : key_list(kCompactKeys)) + " in this order",
                     span);
            return;
        }
        for (const Member& member : members) {
            if (member.key == key_of(Field::kSchedule)) {
                schedule(member.value, where, number);
            } else if (member.value.kind != Node::Kind::kString) {
                out_.add(Rule::kBlocks, where() + ": " + ticked(member.key) + " holds no string", member.value.span);
            }
        }
    }

    // After the last entry: the entries out of their block's place, and a missing compact block.
    void finish() {
        order_.finish(out_);
        if (!compact_seen_) out_.add(Rule::kBlocks, "the document has no compact entry", {});
    }

private:
    void tokens(std::size_t number, const Node& object) {
        for (const Member& member : object.members) {
            if (member.key != models::restaurant::kTokenKey) continue;
            if (member.value.kind != Node::Kind::kString || !is_token(member.value.text)) {
                out_.add_naming(Rule::kToken,
                                EntryName{number, line_of(member.value.span)}.text() +
                                    ": the token is not three base64url segments of `36`, `90` to `115` and `43` "
                                    "characters joined by `.`",
                                member.value.span);
            }
        }
    }

    // "<at>: keys <those of node>, expected <expected>".
    void wrong_keys(const std::string& at, const Node& node, std::string_view expected) {
        out_.add(Rule::kBlocks,
                 at + ": keys " + (node.kind == Node::Kind::kObject ? key_list(node.members) : "none") + ", expected " +
                     std::string(expected),
                 node.span);
    }

    // `where()` says where the entry stands, `number` is the entry's.
    template <class Where>
    void schedule(const Node& schedule, const Where& where, std::size_t number) {
        if (schedule.kind != Node::Kind::kObject) {
            out_.add(Rule::kBlocks, where() + ": `schedule` holds no object", schedule.span);
            return;
        }
        const std::vector<const Member*> repeated = repeated_days(schedule);
        std::size_t next_day = 0;  // the week index that the next day key may take at the earliest
        for (const Member& day : schedule.members) {
            const auto line = [&] { return line_of(day.value.span); };
            if (std::find(repeated.begin(), repeated.end(), &day) != repeated.end()) {
                // The records keep the later of the two; said as such rather than as an order fault.
                out_.add_naming(Rule::kRepeatedDayKey, repeated_day_key_message(day.key, number, line()), day.key_span);
                continue;
            }
            const auto at = [&] { return where() + ", line " + ticked(line()) + ", " + ticked(day.key); };
            const std::size_t index = models::restaurant::week_index(day.key);
            if (index == models::restaurant::kWeek.size()) {
                out_.add(Rule::kBlocks, at() + ": not a day key", day.key_span);
                continue;
            }
            if (index < next_day) out_.add(Rule::kBlocks, at() + ": day keys out of week order", day.key_span);
            next_day = std::max(next_day, index + 1);
            day_value(day.value, at);
        }
    }

    // The value of a day key: `closed` and `rules`, each rule two times of `hours` and `minutes`
    // (the keys of the records' tables, in their order).
    template <class At>
    void day_value(const Node& value, const At& at) {
        using models::restaurant::kDayKeys;
        using models::restaurant::kRuleKeys;
        using models::restaurant::kTimeKeys;
        if (!exact_keys(value, kDayKeys)) {
            wrong_keys(at(), value, key_list(kDayKeys));
            return;
        }
        const Node& closed = value.members[position_of(DayField::kClosed)].value;
        if (closed.kind != Node::Kind::kBoolean)
            out_.add(Rule::kBlocks, at() + ": `closed` holds no boolean", closed.span);
        const Node& rules = value.members[position_of(DayField::kRules)].value;
        if (rules.kind != Node::Kind::kArray) {
            out_.add(Rule::kBlocks, at() + ": `rules` holds no array", rules.span);
            return;
        }
        for (std::size_t r = 0; r < rules.elements.size(); ++r) {
            const Node& rule = rules.elements[r];
            const auto rule_at = [&] { return at() + ", rule " + ticked(r + 1); };
            if (!exact_keys(rule, kRuleKeys)) {
                wrong_keys(rule_at(), rule, key_list(kRuleKeys));
                continue;
            }
            for (const Member& time : rule.members) {
                const auto integer = [&](const Member& part) { return part.value.kind == Node::Kind::kNumber; };
                const bool sound = exact_keys(time.value, kTimeKeys) &&
                                   std::all_of(time.value.members.begin(), time.value.members.end(), integer);
                if (!sound) {
                    out_.add(Rule::kBlocks,
                             rule_at() + ", " + ticked(time.key) + ": expected the integer keys " +
                                 key_list(kTimeKeys) + " in this order",
                             time.value.span);
                }
            }
        }
    }

    // The line of `span` in the entry being judged, counted from the entry's own line.
    [[nodiscard]] std::size_t line_of(const Span& span) const {
        return span.line != 0 ? span.line : json::line_after(text_, entry_.offset, entry_.line, span.offset);
    }

    Collector& out_;
    std::string_view text_;
    Span entry_;  // of the entry being judged, with its lines
    bool compact_seen_ = false;
    BlockOrder order_;  // of the entries the layout shows
};

// ---------------------------------------------------------------------------------------------
// Record rules

// Where a record stands: its entry as findings name it, and its tree when the entry reader gave
// one (nullptr otherwise).
struct Place {
    EntryName entry;
    const Node* tree = nullptr;
    std::optional<Layout> layout;  // when the layout shows the record's entry
};

// The last value of `key` in `object`, which the records keep, or nullptr.
const Node* last_member(const Node* object, std::string_view key) {
    return object != nullptr && object->kind == Node::Kind::kObject ? value_at(object, key, 0) : nullptr;
}

// The rules on the records, judged record by record: the alias, the address, phone and place id
// forms, the day rules and the plausibility warnings; and across records, the identities that two
// entries must not share and the one mail domain. Each finding names the value it is about, or the
// entry.
class RecordRules {
public:
    // The records judged must outlive the rules, which keep views of their fields.
    explicit RecordRules(Collector& out) : out_(out) {}

    void record(const JsonRestaurant& record, const Place& place) {
        alias(record, place);
        fields(record, place);
        identities(record, place);
        day_rules(record, place);
        std::vector<Finding> warnings;
        plausibility_.record(record, place.tree, place.entry, span_of(place, nullptr), warnings);
        for (Finding& warning : warnings) {
            add_naming(
                warning.rule, [&] { return std::move(warning.message); }, warning.span, std::move(warning.fix));
        }
    }

    // After the last record: the aliases whose domain is not the most common one.
    void finish() {
        auto common = domains_.end();
        for (auto it = domains_.begin(); it != domains_.end(); ++it) {
            const Domain& domain = it->second;
            if (common == domains_.end() || domain.count > common->second.count ||
                (domain.count == common->second.count && domain.first < common->second.first))
                common = it;
        }
        if (common == domains_.end()) return;
        std::vector<std::pair<std::string_view, const Odd*>> odd;  // the domain and an entry of it, kept
        std::size_t count = 0;
        for (auto it = domains_.begin(); it != domains_.end(); ++it) {
            if (it == common) continue;
            count += it->second.count;
            for (const Odd& entry : it->second.kept) odd.emplace_back(it->first, &entry);
        }
        std::sort(odd.begin(), odd.end(),
                  [](const auto& a, const auto& b) { return a.second->order < b.second->order; });
        const std::string said = " differs from " + quoted(common->first) + ", the domain of " +
                                 ticked(common->second.count) + " of " + ticked(aliases_) + " aliases";
        for (const auto& [name, entry] : odd)
            out_.add(Rule::kAlias, entry->where.text() + ": domain " + quoted(name) + said, entry->span);
        out_.add_unkept(Rule::kAlias, count - odd.size());
    }

    // The span that a finding on `field` of the record at `place` names.
    Span span_of(const Place& place, const Node* value) {
        if (value != nullptr) return value->span;
        return place.tree != nullptr ? place.tree->span : Span{};
    }

private:
    // An entry whose mail domain may turn out not to be the most common one: where it stands
    // (`order` counting the aliases), and the span of its alias.
    struct Odd {
        std::size_t order;
        EntryName where;
        Span span;
    };

    // The aliases of one mail domain: how many, the order of the first, and the first of them, as
    // many as findings of one rule can show.
    struct Domain {
        std::size_t count = 0;
        std::size_t first = 0;
        std::vector<Odd> kept;
    };

    // A record judged, and where it stands.
    struct Seen {
        const JsonRestaurant* record;
        EntryName where;
    };

    // A finding in the order of coming, its message made only when the collector keeps it.
    template <class Message>
    void add_naming(Rule rule, const Message& message, const Span& span, std::optional<Fix> fix = {}) {
        out_.add_naming_made(rule, message, span, std::move(fix));
    }

    void alias(const JsonRestaurant& record, const Place& where) {
        const std::string_view email = record.email;
        const Span span = span_of(where, field_of(where.tree, Field::kEmail));
        const std::optional<Alias> alias = alias_of(email);
        if (!alias) {
            out_.add(
                Rule::kAlias,
                where.entry.text() + ": " + quoted(email) + " is not `info+<tag>@<domain>` with a tag without digits",
                span);
            return;
        }
        const std::string_view tag = alias->tag;
        auto found = domains_.find(alias->domain);
        if (found == domains_.end())
            found = domains_.emplace(std::string(alias->domain), Domain{0, aliases_, {}}).first;
        Domain& domain = found->second;
        ++domain.count;
        if (domain.kept.size() < kFindingsPerRule) domain.kept.push_back({aliases_, where.entry, span});
        ++aliases_;
        if (where.layout == Layout::kCompact && !is_alias_tag(tag, record.name)) {
            const std::string expected = alias_tag(record.name);
            out_.add(
                Rule::kAlias,
                where.entry.text() + ": tag " + quoted(tag) + " of " + quoted(record.name) + ", expected " +
                    quoted(expected),
                span,
                string_fix(field_of(where.tree, Field::kEmail), with_tag(email, *alias, expected), FixSafety::kUnsafe));
        }
    }

    // The value of the record judged as number `number` (seen_) that another entry had before:
    // named with that entry. `value_of(record)` is the value of a record.
    template <class ValueOf>
    void identity(Rule rule, std::string_view what, std::uint32_t number, const Place& where, Field field,
                  const ValueOf& value_of) {
        auto& first = first_of_[rule == Rule::kRepeatedAlias ? 0 : rule == Rule::kRepeatedPlaceId ? 1 : 2];
        const std::string_view value = value_of(*seen_[number].record);
        const std::uint32_t found =
            first.find_or_add(value, number, [&](std::uint32_t k) { return value_of(*seen_[k].record); });
        if (found == number) return;
        const Seen& before = seen_[found];
        const auto message = [&] {
            return where.entry.text() + ": " + std::string(what) + " " + quoted(value) + " is also that of " +
                   before.where.text() + ", " + quoted(before.record->name);
        };
        add_naming(rule, message, span_of(where, field_of(where.tree, field)));
    }

    // The identities of a restaurant, which no two entries share (two restaurants may share a
    // building, which is only a warning).
    void identities(const JsonRestaurant& record, const Place& where) {
        const auto number = static_cast<std::uint32_t>(seen_.size());
        seen_.push_back({&record, where.entry});
        identity(Rule::kRepeatedAlias, "e-mail alias", number, where, Field::kEmail,
                 [](const JsonRestaurant& r) -> std::string_view { return r.email; });
        if (record.google_place_id) {
            identity(Rule::kRepeatedPlaceId, "place id", number, where, Field::kGooglePlaceId,
                     [](const JsonRestaurant& r) -> std::string_view { return *r.google_place_id; });
        }
        identity(Rule::kRepeatedAddress, "address", number, where, Field::kAddress,
                 [](const JsonRestaurant& r) -> std::string_view { return r.address; });
    }

    void fields(const JsonRestaurant& record, const Place& where) {
        const auto field_span = [&](Field field) { return span_of(where, field_of(where.tree, field)); };
        if (!address_form(record.address)) {
            add_naming(
                Rule::kAddress,
                [&] {
                    return where.entry.text() + ": " + quoted(record.address) + " has none of the four address forms";
                },
                field_span(Field::kAddress));
        }
        if (record.phone && !is_phone(*record.phone)) {
            add_naming(
                Rule::kPhone,
                [&] {
                    return where.entry.text() + ": " + quoted(*record.phone) +
                           " is not `+49`, a space, a prefix of `3` or `4` digits beginning with `1`, a space and "
                           "`7` or `8` digits";
                },
                field_span(Field::kPhone));
        }
        if (record.google_place_id && !is_place_id(*record.google_place_id)) {
            add_naming(
                Rule::kPlaceId,
                [&] {
                    return where.entry.text() + ": " + quoted(*record.google_place_id) +
                           " is not `27` letters, digits, `-` or `_`";
                },
                field_span(Field::kGooglePlaceId));
        }
    }

    void day_rules(const JsonRestaurant& record, const Place& where) {
        // Week order first, then any other key, so that findings come in a stable order.
        const Node* schedule = field_of(where.tree, Field::kSchedule);
        for_each_day_in_week_order(record.schedule, [&](std::string_view key, const DaySchedule& day) {
            const bool closed_with_rules = day.closed && !day.rules.empty();
            if (!closed_with_rules && (day.closed || !day.rules.empty())) return;
            const auto message = [&] {
                const std::string at = day_text(where.entry, record.name, key);
                return closed_with_rules ? at + ": a closed day with " + ticked(day.rules.size()) + " rules"
                                         : at + ": an open day without rules";
            };
            add_naming(Rule::kDayRules, message, span_of(where, last_member(schedule, key)));
        });
    }

    Collector& out_;
    // Mail domain -> its aliases; found by a view of the domain.
    std::map<std::string, Domain, std::less<>> domains_;
    std::size_t aliases_ = 0;  // the aliases of the form, so far
    std::vector<Seen> seen_;   // every record judged, in order
    // Alias, place id and address -> the first record of seen_ that had it.
    std::array<FirstSeen, 3> first_of_;
    PlausibilityRules plausibility_;
};

// The spans of the values of an entry's fields, in the order of Field (the entry's where it has none).
using FieldSpans = std::array<Span, 6>;

FieldSpans field_spans(const Node& tree) {
    FieldSpans spans;
    for (std::size_t f = 0; f < spans.size(); ++f) {
        const Node* value = field_of(&tree, static_cast<Field>(f));
        spans[f] = value != nullptr ? value->span : tree.span;
    }
    return spans;
}

// A record that the roster judges, where it stands: one of the compact block's first entries, as
// many as the roster has rows, or an expanded entry with the name of a row.
struct RosterEntry {
    std::size_t index;  // of the record
    bool compact;
    Place place;
    Span span;          // the entry's
    FieldSpans fields;  // those of the entry's values (the entry's where it has none)
};

// `entries` in document order; the compact block holds `compact_count` entries.
template <class Records>
void check_roster(const Records& records, Roster roster, const std::vector<RosterEntry>& entries,
                  std::size_t compact_count, Collector& out) {
    std::vector<const RosterEntry*> compact;
    for (const RosterEntry& entry : entries) {
        if (entry.compact) {
            compact.push_back(&entry);
            continue;
        }
        for (const auto& row : roster) {
            if (records[entry.index].name == row.name) {
                out.add_naming(
                    Rule::kRoster,
                    entry.place.entry.text() + ": " + quoted(row.name) + " of the roster stands in the expanded block",
                    entry.span);
            }
        }
    }
    if (compact_count != roster.size()) {
        out.add_naming(Rule::kRoster,
                       "the compact block holds " + ticked(compact_count) + " entries, the roster " +
                           ticked(roster.size()) + " rows",
                       {});
    }
    for (std::size_t i = 0; i < std::min(compact.size(), roster.size()); ++i) {
        const RosterEntry& entry = *compact[i];
        const JsonRestaurant& record = records[entry.index];
        const auto& row = roster[i];
        // A field that differs is named at its value (at the entry when it has none).
        const auto span = [&](Field field) { return entry.fields[static_cast<std::size_t>(field)]; };
        const std::string at = entry.place.entry.text() + ", roster row " + ticked(i + 1);
        // The roster's value, when given, is the fix: put in place of the field's own (an entry without it has none).
        const auto differs = [&](Field field, std::string_view found, std::string_view expected,
                                 std::optional<std::string_view> value = {}) {
            const bool own = span(field) != entry.span;
            out.add_naming(Rule::kRoster,
                           at + ": " + std::string(key_of(field)) + " " + std::string(found) + ", the roster has " +
                               std::string(expected),
                           span(field), value && own ? roster_fix(field, span(field), *value) : std::nullopt);
        };
        if (record.name != row.name) differs(Field::kName, quoted(record.name), quoted(row.name), row.name);
        if (record.address != row.address)
            differs(Field::kAddress, quoted(record.address), quoted(row.address), row.address);
        if (record.email != row.email) differs(Field::kEmail, quoted(record.email), quoted(row.email), row.email);
        const auto phone_text = [](const auto& phone) { return phone ? quoted(*phone) : std::string("no phone"); };
        const bool phone_equal =
            record.phone.has_value() == row.phone.has_value() && (!record.phone || *record.phone == *row.phone);
        if (!phone_equal)
            differs(Field::kPhone, phone_text(record.phone), phone_text(row.phone),
                    record.phone ? row.phone : std::nullopt);
        const models::restaurant::SignatureOrFault signature =
            models::restaurant::schedule_signature_or_fault(record.schedule);
        if (!signature.ok()) {
            out.add_naming(Rule::kRoster, at + ": the schedule has no signature: " + std::string(signature.fault),
                           span(Field::kSchedule));
        } else if (signature.signature != row.schedule) {
            differs(Field::kSchedule, quoted(signature.signature), quoted(row.schedule), row.schedule);
        }
    }
}

// The record rules over the records in document order, each at its place, keeping where the
// records stand that the roster judges.
class RecordPass {
public:
    // `roster`: the rows that the compact block is held against (none: the roster is not judged).
    RecordPass(std::string_view text, Roster roster) : findings_(text), rules_(findings_), roster_(roster) {}

    void record(const JsonRestaurant& record, Place place) {
        const Node* tree = place.tree;
        rules_.record(record, place);
        const std::size_t index = count_++;
        const bool compact = place.layout == Layout::kCompact;
        const auto named = [&](const auto& row) { return record.name == row.name; };
        const bool judged =
            compact ? compact_count_++ < roster_.size() : std::any_of(roster_.begin(), roster_.end(), named);
        if (!judged) return;
        const Span span = tree != nullptr ? tree->span : Span{};
        FieldSpans fields;
        fields.fill(span);
        if (compact && tree != nullptr) fields = field_spans(*tree);
        place.tree = nullptr;
        roster_entries_.push_back({index, compact, std::move(place), span, fields});
    }

    // After the last record: the findings of the record rules (the field forms, the day rules and
    // every warning) go to `out`.
    void finish(Collector& out) {
        rules_.finish();
        for (std::size_t i = 0; i < kRuleCount; ++i) {
            const auto rule = static_cast<Rule>(i);
            const bool of_records = rule >= Rule::kHoursAbove23 || rule == Rule::kAlias ||
                                    rule == Rule::kRepeatedAlias || rule == Rule::kAddress || rule == Rule::kPhone ||
                                    rule == Rule::kPlaceId || rule == Rule::kRepeatedPlaceId || rule == Rule::kDayRules;
            if (of_records) out.take(rule, std::move(findings_));
        }
    }

    // The compact block against the roster; requires that every record was placed by the layout.
    template <class Records>
    void roster(const Records& records, Collector& out) const {
        check_roster(records, roster_, roster_entries_, compact_count_, out);
    }

private:
    Collector findings_;
    RecordRules rules_;
    Roster roster_;
    std::size_t count_ = 0;          // records so far
    std::size_t compact_count_ = 0;  // of them in the compact block
    std::vector<RosterEntry> roster_entries_;
};

// Every record judged again, named by its number, when the layout does not place the records: at
// its entry's tree while the text gives one.
template <class Records>
void judge_by_number(std::string_view text, const Records& records, RecordPass& pass) {
    EntryReader reader(text, EntryReader::Read::kDecodedTrees);
    DocumentEntry entry;
    bool more = true;
    for (std::size_t k = 0; k < records.size(); ++k) {
        more = more && reader.next(entry);
        pass.record(records[k], Place{{k + 1}, more ? &entry.tree : nullptr, std::nullopt});
    }
}

}  // namespace

// What the walk over the entries holds: the findings so far, the layout judge's walk of the lines,
// the shape rules and the record rules, and where the walk stands.
struct ConventionJudge::State {
    State(std::string_view judged, Roster rows)
        : text(judged),
          out(judged),
          layout(judged, [this](LayoutFault fault) { out.add(Rule::kLayout, std::move(fault.message), fault.span); }),
          shape(judged),
          shape_rules(shape, judged),
          pass(std::in_place, judged, rows) {}

    std::string_view text;
    Collector out;
    LayoutJudge layout;
    Collector shape;
    ShapeRules shape_rules;
    std::optional<RecordPass> pass;
    std::size_t shown = 0;  // of the entries the layout shows
    bool all_shown = true;
    std::size_t count = 0;
};

// Line ends written CR LF are one encoding fault; the layout judge takes them for line feeds, so
// that they do not break every line of the layout as well (the JSON reader takes a carriage return
// for whitespace).
ConventionJudge::ConventionJudge(std::string_view text, Roster roster) : state_(std::make_unique<State>(text, roster)) {
    check_encoding(text, state_->out);
}

ConventionJudge::~ConventionJudge() = default;

std::size_t ConventionJudge::entries_hint() const noexcept { return state_->layout.entry_lines(); }

// Each entry's layout (one small summary per entry) and shape, and the rules of its record as
// placed by the layout. Only what the roster needs stays behind: where each record stands.
void ConventionJudge::entry(const Node& tree, const JsonRestaurant* record) {
    State& s = *state_;
    const EntryLayout summary = s.layout.entry(tree);
    if (summary.shown) s.shape_rules.entry(++s.shown, summary, summary.sound ? &tree : nullptr, summary.span);
    s.all_shown = s.all_shown && summary.shown;
    if (s.all_shown && record != nullptr)
        s.pass->record(*record, Place{{s.count + 1, summary.span.line}, &tree, summary.layout});
    ++s.count;
}

namespace {

// The findings of a walk, with `records` those of the whole text.
template <class Records>
std::vector<Finding> finish_walk(std::unique_ptr<ConventionJudge::State> state, const Records& records,
                                 bool read_through) {
    // What the walk held goes with the findings' return.
    ConventionJudge::State& s = *state;
    (void)std::move(s.layout).finish(read_through);
    // A text that does not read (which callers do not pass) gets the layout as far as it reads.
    if (!read_through) return std::move(s.out).finish();
    const bool aligned = s.all_shown && s.count == records.size();
    if (!aligned) {
        s.out.add(Rule::kLayout, "the layout shows " + ticked(s.shown) + " entries, the reader decoded " +
                                     ticked(records.size()) + " records");
        // The layout does not place the records: they are judged again, named by their numbers.
        s.pass.emplace(s.text, Roster{});
        judge_by_number(s.text, records, *s.pass);
    }
    s.shape_rules.finish();
    for (Rule rule : {Rule::kBlocks, Rule::kRepeatedDayKey, Rule::kToken}) s.out.take(rule, std::move(s.shape));
    s.pass->finish(s.out);
    if (aligned) s.pass->roster(records, s.out);
    return std::move(s.out).finish();
}

}  // namespace

std::vector<Finding> ConventionJudge::finish(const std::vector<JsonRestaurant>& records, bool read_through) && {
    return finish_walk(std::move(state_), records, read_through);
}

std::vector<Finding> ConventionJudge::finish(const WalkedRecords& records, bool read_through) && {
    return finish_walk(std::move(state_), records, read_through);
}

WalkedRecords::WalkedRecords(std::vector<JsonRestaurant>& records, std::size_t room) : records_(records) {
    records_.reserve(room);
}

const JsonRestaurant& WalkedRecords::push_back(JsonRestaurant&& record) {
    // The vector never grows here: that would move the records that it holds.
    if (in_blocks_ == 0 && records_.size() < records_.capacity()) return records_.emplace_back(std::move(record));
    if (in_blocks_ % kBlock == 0) blocks_.emplace_back().reserve(kBlock);
    ++in_blocks_;
    return blocks_.back().emplace_back(std::move(record));
}

void WalkedRecords::finish() && {
    records_.reserve(records_.size() + in_blocks_);
    for (std::vector<JsonRestaurant>& block : blocks_) {
        std::move(block.begin(), block.end(), std::back_inserter(records_));
        std::vector<JsonRestaurant>().swap(block);
    }
    blocks_.clear();
    in_blocks_ = 0;
}

std::vector<Finding> convention_findings(std::string_view text, const std::vector<JsonRestaurant>& records,
                                         Roster roster) {
    ConventionJudge judge(text, roster);
    EntryReader reader(text, EntryReader::Read::kDecodedTrees);
    DocumentEntry entry;
    for (std::size_t k = 0; reader.next(entry); ++k)
        judge.entry(entry.tree, k < records.size() ? &records[k] : nullptr);
    return std::move(judge).finish(records, !reader.failed());
}

}  // namespace admin_cli::document
