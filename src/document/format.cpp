// The formatter: a registry document in any JSON layout read into nodes that keep every scalar
// and key as written, put into the document's key orders, and written in the document layout.
//
// Accepted: every text that read_restaurants accepts, and nothing else. The nodes come from the
// JSON reader alone; the records are read first only to refuse what they cannot read.
//
// What the document layout cannot express is still written as sound JSON that reads back to the
// same records: a key the document does not know keeps its value, which the layout writer puts
// over several lines in an expanded entry (one member or element to a line, a tab deeper for each
// level) and on one line in a compact one; a `null` phone or place id of an entry in object form
// stays `null`. Such an entry is no longer in the layout, and `registry_tool check` says so.
#include "document/format.hpp"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "json/error.hpp"
#include "json/reader.hpp"
#include "models/restaurant_json.hpp"
#include "services/restaurant.hpp"

namespace admin_cli::document {

namespace {

using models::restaurant::ReadError;
using models::restaurant::ReadResult;

// ---------------------------------------------------------------------------------------------
// Reading

class NodeReader {
public:
    explicit NodeReader(std::string_view text) : reader_(text), locator_(text) {}

    ReadResult<Node> read() {
        Node node;
        if (!value(node) || !reader_.finish()) {
            const json::SyntaxError& error = reader_.error();
            return models::restaurant::make_read_error(reader_.text(), json::message(error), error.offset);
        }
        return node;
    }

private:
    bool value(Node& node) {
        json::Kind kind;
        if (!reader_.peek(kind)) return false;
        node.line = locator_.at(reader_.offset()).line;
        switch (kind) {
            case json::Kind::kNull:
                node.kind = Node::Kind::kNull;
                node.written = "null";
                return reader_.read_null();
            case json::Kind::kBoolean:
                node.kind = Node::Kind::kBoolean;
                if (!reader_.read_bool(node.flag)) return false;
                node.written = node.flag ? "true" : "false";
                return true;
            case json::Kind::kNumber: {
                node.kind = Node::Kind::kNumber;
                json::Number number;
                if (!reader_.read_number(number)) return false;
                node.written = number.text;
                if (number.kind == json::NumberKind::kUnsigned) node.number = number.unsigned_value;
                return true;
            }
            case json::Kind::kString: {
                node.kind = Node::Kind::kString;
                json::StringToken token;
                if (!reader_.read_string_token(token)) return false;
                node.written = token.raw;
                json::Reader::decode(token, node.text);
                return true;
            }
            case json::Kind::kArray:
                node.kind = Node::Kind::kArray;
                if (!reader_.enter_array()) return false;
                for (bool first = true;; first = false) {
                    bool more = false;
                    if (!reader_.next_element(first, more)) return false;
                    if (!more) return true;
                    if (!value(node.elements.emplace_back())) return false;
                }
            case json::Kind::kObject:
                node.kind = Node::Kind::kObject;
                if (!reader_.enter_object()) return false;
                for (bool first = true;; first = false) {
                    bool more = false;
                    json::StringToken key;
                    if (!reader_.next_key(first, more, key)) return false;
                    if (!more) return true;
                    Member& member = node.members.emplace_back();
                    member.written_key = key.raw;
                    json::Reader::decode(key, member.key);
                    if (!reader_.colon() || !value(member.value)) return false;
                }
        }
        return false;
    }

    json::Reader reader_;
    json::Locator locator_;
};

// ---------------------------------------------------------------------------------------------
// The document's forms

// The levels of a restaurant: each with the keys of its array form, in element order, and the
// keys of its object form, in the order they stand.
enum class Level { kEntry, kDay, kRule, kTime, kOther };

struct LevelForm {
    std::vector<std::string_view> array_keys;
    std::vector<std::string_view> object_keys;
};

const LevelForm& form_of(Level level) {
    static const std::array<LevelForm, 4> kForms = {{
        {{"name", "address", "email", "phone", "googlePlaceId", "schedule"},
         {"name", "address", "token", "email", "phone", "googlePlaceId", "schedule"}},
        {{"closed", "rules"}, {"closed", "rules"}},
        {{"openingTime", "closingTime"}, {"openingTime", "closingTime"}},
        {{"hours", "minutes"}, {"hours", "minutes"}},
    }};
    return kForms[static_cast<std::size_t>(level)];
}

// The position of `key` in `keys`, or keys.size() for a key not among them.
std::size_t rank(const std::vector<std::string_view>& keys, std::string_view key) {
    return static_cast<std::size_t>(std::find(keys.begin(), keys.end(), key) - keys.begin());
}

std::size_t day_rank(std::string_view key) {
    const auto& week = services::restaurant::tests::kWeek;
    return static_cast<std::size_t>(std::find(week.begin(), week.end(), key) - week.begin());
}

// Orders `members` by `rank_of` of their decoded keys; equal ranks keep their order, so repeated
// keys and unknown keys stand as they stood.
template <class Rank>
void order(std::vector<Member>& members, Rank rank_of) {
    std::stable_sort(members.begin(), members.end(),
                     [&](const Member& a, const Member& b) { return rank_of(a.key) < rank_of(b.key); });
}

Node canonical(Node node, Level level);

// A record in array form becomes an object with the keys of its fields.
Node object_of(Node array, Level level) {
    Node object;
    object.kind = Node::Kind::kObject;
    object.line = array.line;
    const auto& keys = form_of(level).array_keys;
    for (std::size_t i = 0; i < array.elements.size() && i < keys.size(); ++i) {
        Node& element = array.elements[i];
        const bool placeholder = level == Level::kEntry && (keys[i] == "phone" || keys[i] == "googlePlaceId") &&
                                 element.kind == Node::Kind::kNull;
        if (placeholder) continue;
        Member& member = object.members.emplace_back();
        member.key = member.written_key = keys[i];
        member.value = std::move(element);
    }
    return object;
}

Node canonical_schedule(Node schedule) {
    if (schedule.kind != Node::Kind::kObject) return schedule;
    for (Member& day : schedule.members) day.value = canonical(std::move(day.value), Level::kDay);
    order(schedule.members, day_rank);
    return schedule;
}

Node canonical(Node node, Level level) {
    if (level == Level::kOther) return node;
    if (node.kind == Node::Kind::kArray) node = object_of(std::move(node), level);
    if (node.kind != Node::Kind::kObject) return node;
    const auto& keys = form_of(level).object_keys;
    for (Member& member : node.members) {
        if (rank(keys, member.key) == keys.size()) continue;  // unknown keys keep their value untouched
        if (level == Level::kEntry && member.key == "schedule") {
            member.value = canonical_schedule(std::move(member.value));
        } else if (level == Level::kDay && member.key == "rules" && member.value.kind == Node::Kind::kArray) {
            for (Node& rule : member.value.elements) rule = canonical(std::move(rule), Level::kRule);
        } else if (level == Level::kRule) {
            member.value = canonical(std::move(member.value), Level::kTime);
        }
    }
    order(node.members, [&](std::string_view key) { return rank(keys, key); });
    return node;
}

}  // namespace

ReadResult<Node> read_value(std::string_view text) { return NodeReader(text).read(); }

Node canonical_entry(const Node& entry) { return canonical(entry, Level::kEntry); }

ReadResult<std::string> format_document(std::string_view text) {
    if (auto records = models::restaurant::read_restaurants(text); !records) return records.error();
    return format_readable_document(text);
}

ReadResult<std::string> format_readable_document(std::string_view text) {
    auto document = read_value(text);
    if (!document) return document.error();
    std::vector<Node> entries;
    entries.reserve(document.value().elements.size());
    for (const Node& entry : document.value().elements) entries.push_back(canonical_entry(entry));
    return write_document(entries);
}

std::vector<RepeatedDayKey> repeated_day_keys(std::string_view text) {
    std::vector<RepeatedDayKey> repeated;
    auto document = read_value(text);
    if (!document) return repeated;
    const std::vector<Node>& entries = document.value().elements;
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const Node entry = canonical_entry(entries[k]);
        for (const Member& member : entry.members) {
            if (member.key != "schedule") continue;
            std::vector<std::string_view> seen;
            for (const Member& day : member.value.members) {
                if (std::find(seen.begin(), seen.end(), day.key) != seen.end()) {
                    repeated.push_back({k + 1, day.key, day.value.line});
                } else {
                    seen.push_back(day.key);
                }
            }
        }
    }
    return repeated;
}

std::size_t first_differing_line(std::string_view text, std::string_view formatted) {
    if (text == formatted) return 0;
    const auto at = std::mismatch(text.begin(), text.end(), formatted.begin(), formatted.end()).first;
    return static_cast<std::size_t>(std::count(text.begin(), at, '\n')) + 1;
}

}  // namespace admin_cli::document
