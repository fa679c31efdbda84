// The conventions of a registry document, checked line by line on its text and field by field on
// its decoded records: the encoding of the text, its layout (as the layout reader finds it), the
// keys of the two blocks, the roster, the field forms and the day rules.
#include "document/conventions.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <optional>
#include <utility>

#include "document/field_forms.hpp"
#include "document/layout.hpp"
#include "document/text.hpp"
#include "json/error.hpp"
#include "json/utf8.hpp"
#include "services/restaurant.hpp"

namespace admin_cli::document {

namespace {

using models::restaurant::DaySchedule;
using models::restaurant::JsonRestaurant;
namespace tests = services::restaurant::tests;

struct RuleEntry {
    Rule rule;
    std::string_view name;
};

// In the order of the enum, so that an entry is found by index.
constexpr std::array kRules = {
    RuleEntry{Rule::kEncoding, "encoding"},  RuleEntry{Rule::kLayout, "layout"}, RuleEntry{Rule::kBlocks, "blocks"},
    RuleEntry{Rule::kRoster, "roster"},      RuleEntry{Rule::kAlias, "alias"},   RuleEntry{Rule::kAddress, "address"},
    RuleEntry{Rule::kPhone, "phone"},        RuleEntry{Rule::kToken, "token"},   RuleEntry{Rule::kPlaceId, "place id"},
    RuleEntry{Rule::kDayRules, "day rules"},
};

constexpr bool rules_in_enum_order() {
    for (std::size_t i = 0; i < kRules.size(); ++i) {
        if (static_cast<std::size_t>(kRules[i].rule) != i) return false;
    }
    return true;
}
static_assert(rules_in_enum_order());
static_assert(kRules.size() == kRuleCount);

// Collects findings per rule. Each rule's findings are put in the order of the document lines they
// name (findings without a line keep the order in which they came, after the others); the first
// kFindingsPerRule are kept and the rest counted.
class Collector {
public:
    static constexpr std::size_t kNoLine = static_cast<std::size_t>(-1);

    // A finding that takes its place among its rule's findings by `line`.
    void add(Rule rule, std::string message, std::size_t line = kNoLine) {
        slots_[index_of(rule)].push_back({line, line == kNoLine ? 0 : line, std::move(message)});
    }

    // A finding that keeps its place in the order of coming, and names `line` (0: none).
    void add_naming(Rule rule, std::string message, std::size_t line) {
        slots_[index_of(rule)].push_back({kNoLine, line, std::move(message)});
    }

    std::vector<Finding> finish() && {
        std::vector<Finding> findings;
        for (std::size_t i = 0; i < kRules.size(); ++i) {
            auto& slot = slots_[i];
            std::stable_sort(slot.begin(), slot.end(), [](const Slot& a, const Slot& b) { return a.order < b.order; });
            for (std::size_t k = 0; k < std::min(slot.size(), kFindingsPerRule); ++k) {
                findings.push_back({kRules[i].rule, std::move(slot[k].message), slot[k].line});
            }
            if (slot.size() > kFindingsPerRule) {
                findings.push_back(
                    {kRules[i].rule, ticked(slot.size() - kFindingsPerRule) + " more findings of this rule"});
            }
        }
        return findings;
    }

private:
    static std::size_t index_of(Rule rule) { return static_cast<std::size_t>(rule); }

    struct Slot {
        std::size_t order;  // kNoLine: after the others, in the order of coming
        std::size_t line;
        std::string message;
    };
    std::array<std::vector<Slot>, kRules.size()> slots_;
};

// ---------------------------------------------------------------------------------------------
// Encoding

void check_encoding(std::string_view text, Collector& out) {
    if (text.starts_with("\xEF\xBB\xBF"))
        out.add_naming(Rule::kEncoding, "line `1`: the document starts with a byte-order mark", 1);
    json::Locator locator(text);
    const auto report = [&](std::size_t at, std::string_view what) {
        const json::Position position = locator.at(at);
        out.add_naming(
            Rule::kEncoding,
            "line " + ticked(position.line) + " column " + ticked(position.column) + ": " + std::string(what),
            position.line);
    };
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t at = 0; at < text.size();) {
        const unsigned char c = bytes[at];
        std::size_t length = 1;
        if (c >= 0x80) {
            length = json::utf8::sequence_length(bytes + at, bytes + text.size());
            if (length == 0) {
                report(at, "a byte that is not UTF-8");
                length = 1;
            }
        } else if (c == '\r') {
            report(at, "a carriage return");
        } else if (c == '\\') {
            report(at, "a backslash");
        }
        at += length;
    }
}

// ---------------------------------------------------------------------------------------------
// Layout

std::vector<Entry> check_layout(std::string_view text, Collector& out) {
    DocumentLayout layout = read_layout(text);
    for (LayoutFault& fault : layout.faults) {
        out.add(Rule::kLayout, std::move(fault.message), fault.line == 0 ? Collector::kNoLine : fault.line);
    }
    return std::move(layout.entries);
}

// ---------------------------------------------------------------------------------------------
// Blocks: keys, their order, and the two blocks

struct BlockKey {
    std::string_view key;
    bool optional;
};

constexpr std::array<BlockKey, 6> kExpandedKeys = {{{"name", false},
                                                    {"address", false},
                                                    {"token", true},
                                                    {"email", false},
                                                    {"googlePlaceId", false},
                                                    {"schedule", false}}};
constexpr std::array<BlockKey, 5> kCompactKeys = {
    {{"name", false}, {"address", false}, {"email", false}, {"phone", true}, {"schedule", false}}};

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

bool exact_keys(const Node& node, std::initializer_list<std::string_view> keys) {
    if (node.kind != Node::Kind::kObject || node.members.size() != keys.size()) return false;
    return std::equal(keys.begin(), keys.end(), node.members.begin(),
                      [](std::string_view key, const Member& member) { return member.key == key; });
}

std::string entry_at(std::size_t number, std::size_t line) {
    return "entry " + ticked(number) + " at line " + ticked(line);
}

void check_schedule(const Node& schedule, const std::string& where, std::string_view entry, Collector& out) {
    if (schedule.kind != Node::Kind::kObject) {
        out.add_naming(Rule::kBlocks, where + ": `schedule` holds no object", schedule.line);
        return;
    }
    std::size_t next_day = 0;  // the week index that the next day key may take at the earliest
    std::vector<std::string_view> keys;
    for (const Member& day : schedule.members) {
        const std::size_t line = day.value.line;
        if (std::find(keys.begin(), keys.end(), day.key) != keys.end()) {
            // The records keep the later of the two; said as such rather than as an order fault.
            out.add_naming(Rule::kBlocks,
                           "day key " + ticked(day.key) + " given twice in " + std::string(entry) +
                               ", the second time at line " + ticked(line) + "; the later one counts",
                           line);
            continue;
        }
        keys.push_back(day.key);
        const std::string at = where + ", line " + ticked(line) + ", " + ticked(day.key);
        const auto found = std::find(tests::kWeek.begin(), tests::kWeek.end(), day.key);
        if (found == tests::kWeek.end()) {
            out.add_naming(Rule::kBlocks, at + ": not a day key", line);
            continue;
        }
        const auto index = static_cast<std::size_t>(found - tests::kWeek.begin());
        if (index < next_day) out.add_naming(Rule::kBlocks, at + ": day keys out of week order", line);
        next_day = std::max(next_day, index + 1);

        const Node& value = day.value;
        if (!exact_keys(value, {"closed", "rules"})) {
            out.add_naming(Rule::kBlocks,
                           at + ": keys " + (value.kind == Node::Kind::kObject ? key_list(value.members) : "none") +
                               ", expected `closed`, `rules`",
                           line);
            continue;
        }
        if (value.members[0].value.kind != Node::Kind::kBoolean)
            out.add_naming(Rule::kBlocks, at + ": `closed` holds no boolean", line);
        const Node& rules = value.members[1].value;
        if (rules.kind != Node::Kind::kArray) {
            out.add_naming(Rule::kBlocks, at + ": `rules` holds no array", line);
            continue;
        }
        for (std::size_t r = 0; r < rules.elements.size(); ++r) {
            const Node& rule = rules.elements[r];
            const std::string rule_at = at + ", rule " + ticked(r + 1);
            if (!exact_keys(rule, {"openingTime", "closingTime"})) {
                out.add_naming(Rule::kBlocks,
                               rule_at + ": keys " +
                                   (rule.kind == Node::Kind::kObject ? key_list(rule.members) : "none") +
                                   ", expected `openingTime`, `closingTime`",
                               rule.line);
                continue;
            }
            for (const Member& time : rule.members) {
                const bool sound = exact_keys(time.value, {"hours", "minutes"}) &&
                                   time.value.members[0].value.kind == Node::Kind::kNumber &&
                                   time.value.members[1].value.kind == Node::Kind::kNumber;
                if (!sound) {
                    out.add_naming(Rule::kBlocks,
                                   rule_at + ", " + ticked(time.key) +
                                       ": expected the integer keys `hours`, `minutes` in this order",
                                   rule.line);
                }
            }
        }
    }
}

void check_blocks(const std::vector<Entry>& entries, Collector& out) {
    bool compact_seen = false;
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const Entry& entry = entries[k];
        const std::string where = entry_at(k + 1, entry.line);
        if (entry.layout == Layout::kCompact) {
            compact_seen = true;
        } else if (compact_seen) {
            out.add_naming(Rule::kBlocks, where + ": an expanded entry after the compact block has begun", entry.line);
        }
        if (!entry.sound) continue;
        const auto& members = entry.object.members;
        const bool expanded = entry.layout == Layout::kExpanded;
        if (expanded ? !keys_match(members, kExpandedKeys) : !keys_match(members, kCompactKeys)) {
            out.add_naming(Rule::kBlocks,
                           where + ": keys " + key_list(members) + ", expected " +
                               (expanded ? key_list(kExpandedKeys) : key_list(kCompactKeys)) + " in this order",
                           entry.line);
            continue;
        }
        for (const Member& member : members) {
            if (member.key == "schedule") {
                check_schedule(member.value, where, "entry " + ticked(k + 1), out);
            } else if (member.value.kind != Node::Kind::kString) {
                out.add_naming(Rule::kBlocks, where + ": " + ticked(member.key) + " holds no string",
                               member.value.line);
            }
        }
    }
    if (!compact_seen) out.add_naming(Rule::kBlocks, "the document has no compact entry", 0);
}

// ---------------------------------------------------------------------------------------------
// Record rules

// Where a record stands: its entry as findings name it, and the entry's first line (0: unknown).
struct Place {
    std::string text;
    std::size_t line = 0;
};

void check_alias(const std::vector<JsonRestaurant>& records, const std::vector<Place>& where,
                 const std::vector<std::optional<Layout>>& layouts, Collector& out) {
    std::optional<std::string_view> domain;
    for (std::size_t k = 0; k < records.size(); ++k) {
        const std::string_view email = records[k].email;
        const std::optional<Alias> alias = alias_of(email);
        if (!alias) {
            out.add_naming(
                Rule::kAlias,
                where[k].text + ": " + quoted(email) + " is not `info+<tag>@<domain>` with a tag without digits",
                where[k].line);
            continue;
        }
        const std::string_view tag = alias->tag;
        const std::string_view this_domain = alias->domain;
        if (!domain) {
            domain = this_domain;
        } else if (this_domain != *domain) {
            out.add_naming(Rule::kAlias,
                           where[k].text + ": domain " + quoted(this_domain) + " differs from the first entry's " +
                               quoted(*domain),
                           where[k].line);
        }
        if (layouts[k] == Layout::kCompact) {
            const std::string expected = alias_tag(records[k].name);
            if (tag != expected) {
                out.add_naming(Rule::kAlias,
                               where[k].text + ": tag " + quoted(tag) + " of " + quoted(records[k].name) +
                                   ", expected " + quoted(expected),
                               where[k].line);
            }
        }
    }
}

void check_fields(const std::vector<JsonRestaurant>& records, const std::vector<Place>& where, Collector& out) {
    for (std::size_t k = 0; k < records.size(); ++k) {
        const JsonRestaurant& record = records[k];
        if (!address_form(record.address)) {
            out.add_naming(Rule::kAddress,
                           where[k].text + ": " + quoted(record.address) + " has none of the four address forms",
                           where[k].line);
        }
        if (record.phone && !is_phone(*record.phone)) {
            out.add_naming(Rule::kPhone,
                           where[k].text + ": " + quoted(*record.phone) +
                               " is not `+49`, a space, a prefix of `3` or `4` digits beginning with `1`, a space and "
                               "`7` or `8` digits",
                           where[k].line);
        }
        if (record.google_place_id && !is_place_id(*record.google_place_id)) {
            out.add_naming(
                Rule::kPlaceId,
                where[k].text + ": " + quoted(*record.google_place_id) + " is not `27` letters, digits, `-` or `_`",
                where[k].line);
        }
    }
}

void check_tokens(const std::vector<Entry>& entries, Collector& out) {
    for (std::size_t k = 0; k < entries.size(); ++k) {
        if (!entries[k].sound) continue;
        for (const Member& member : entries[k].object.members) {
            if (member.key != "token") continue;
            if (member.value.kind != Node::Kind::kString || !is_token(member.value.text)) {
                out.add_naming(Rule::kToken,
                               entry_at(k + 1, member.value.line) +
                                   ": the token is not three base64url segments of `36`, `90` to `115` and `43` "
                                   "characters joined by `.`",
                               member.value.line);
            }
        }
    }
}

void check_day_rules(const std::vector<JsonRestaurant>& records, const std::vector<Place>& where, Collector& out) {
    for (std::size_t k = 0; k < records.size(); ++k) {
        const JsonRestaurant& record = records[k];
        // Week order first, then any other key, so that findings come in a stable order.
        std::vector<std::pair<std::string_view, const DaySchedule*>> days;
        for (std::string_view key : tests::kWeek) {
            if (const DaySchedule* day = record.schedule.find(key)) days.emplace_back(key, day);
        }
        for (const auto& [key, day] : record.schedule) {
            if (std::find(tests::kWeek.begin(), tests::kWeek.end(), key) == tests::kWeek.end())
                days.emplace_back(key, &day);
        }
        for (const auto& [key, day] : days) {
            const std::string at = where[k].text + " (" + record.name + "), " + ticked(key);
            if (day->closed && !day->rules.empty()) {
                out.add_naming(Rule::kDayRules, at + ": a closed day with " + ticked(day->rules.size()) + " rules",
                               where[k].line);
            } else if (!day->closed && day->rules.empty()) {
                out.add_naming(Rule::kDayRules, at + ": an open day without rules", where[k].line);
            }
        }
    }
}

void check_roster(const std::vector<JsonRestaurant>& records, tests::Roster roster, const std::vector<Place>& where,
                  const std::vector<std::optional<Layout>>& layouts, Collector& out) {
    std::vector<std::size_t> compact;
    for (std::size_t k = 0; k < records.size(); ++k) {
        if (layouts[k] == Layout::kCompact) {
            compact.push_back(k);
        } else {
            for (const tests::Expected& row : roster) {
                if (records[k].name == row.name) {
                    out.add_naming(
                        Rule::kRoster,
                        where[k].text + ": " + quoted(row.name) + " of the roster stands in the expanded block",
                        where[k].line);
                }
            }
        }
    }
    if (compact.size() != roster.size()) {
        out.add_naming(Rule::kRoster,
                       "the compact block holds " + ticked(compact.size()) + " entries, the roster " +
                           ticked(roster.size()) + " rows",
                       0);
    }
    for (std::size_t i = 0; i < std::min(compact.size(), roster.size()); ++i) {
        const JsonRestaurant& record = records[compact[i]];
        const tests::Expected& row = roster[i];
        const std::string at = where[compact[i]].text + ", roster row " + ticked(i + 1);
        const auto differs = [&](std::string_view field, std::string_view found, std::string_view expected) {
            out.add_naming(
                Rule::kRoster,
                at + ": " + std::string(field) + " " + std::string(found) + ", the roster has " + std::string(expected),
                where[compact[i]].line);
        };
        if (record.name != row.name) differs("name", quoted(record.name), quoted(row.name));
        if (record.address != row.address) differs("address", quoted(record.address), quoted(row.address));
        if (record.email != row.email) differs("email", quoted(record.email), quoted(row.email));
        const auto phone_text = [](const auto& phone) { return phone ? quoted(*phone) : std::string("no phone"); };
        const bool phone_equal =
            record.phone.has_value() == row.phone.has_value() && (!record.phone || *record.phone == *row.phone);
        if (!phone_equal) differs("phone", phone_text(record.phone), phone_text(row.phone));
        const tests::SignatureOrFault signature = tests::schedule_signature_or_fault(record.schedule);
        if (!signature.ok()) {
            out.add_naming(Rule::kRoster, at + ": the schedule has no signature: " + std::string(signature.fault),
                           where[compact[i]].line);
        } else if (signature.signature != row.schedule) {
            differs("schedule", quoted(signature.signature), quoted(row.schedule));
        }
    }
}

}  // namespace

std::string_view rule_name(Rule rule) { return kRules[static_cast<std::size_t>(rule)].name; }

std::vector<Finding> convention_findings(std::string_view text, const std::vector<JsonRestaurant>& records,
                                         tests::Roster roster) {
    Collector out;
    check_encoding(text, out);
    const std::vector<Entry> entries = check_layout(text, out);
    check_blocks(entries, out);

    const bool aligned = entries.size() == records.size();
    if (!aligned) {
        out.add(Rule::kLayout, "the layout shows " + ticked(entries.size()) + " entries, the reader decoded " +
                                   ticked(records.size()) + " records");
    }
    std::vector<Place> where(records.size());
    std::vector<std::optional<Layout>> layouts(records.size());
    for (std::size_t k = 0; k < records.size(); ++k) {
        where[k] =
            aligned ? Place{entry_at(k + 1, entries[k].line), entries[k].line} : Place{"entry " + ticked(k + 1), 0};
        if (aligned) layouts[k] = entries[k].layout;
    }
    if (aligned) check_roster(records, roster, where, layouts, out);
    check_alias(records, where, layouts, out);
    check_fields(records, where, out);
    check_tokens(entries, out);
    check_day_rules(records, where, out);
    return std::move(out).finish();
}

}  // namespace admin_cli::document
