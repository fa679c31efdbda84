// The entry reader: the document's array walked with one json::Reader, each element read as a
// record by the record reader, or for a reader of trees skipped; its text, then known to be sound
// JSON, is read again into a tree of nodes with the span of every key and value when trees are
// asked for (with the records or without them).
//
// Accepted by a reader of records: what read_restaurants accepts, and nothing else; the first
// error is the one that read_restaurants gives, at the same offset.
#include "document/entries.hpp"

#include <utility>

#include "json/phrase.hpp"
#include "models/restaurant_json.hpp"

namespace admin_cli::document {

namespace {

using models::restaurant::ReadError;
using models::restaurant::ReadResult;

// Reads one value of `reader`, whose text starts at byte `base` of the document, into `node`;
// `locator` (nullptr: spans of byte offsets alone) walks the document and must not have passed
// the value's start.
class TreeBuilder {
public:
    TreeBuilder(json::Reader& reader, std::size_t base, json::Locator* locator, bool decode, TreeSpares& spares)
        : reader_(reader), base_(base), locator_(locator), decode_(decode), spares_(spares) {}

    // Every field of `node` is set anew; its strings and vectors keep their storage, so that a
    // node read again and again (an entry's tree, entry after entry) allocates only as it grows.
    bool value(Node& node) {
        json::Kind kind;
        if (!reader_.peek(kind)) return false;
        begin(node.span, reader_.offset());
        node.number = 0;
        node.flag = false;
        if (kind != json::Kind::kString) node.text.clear();
        if (kind != json::Kind::kObject) shrink(node.members, 0, spares_.members);
        if (kind != json::Kind::kArray) shrink(node.elements, 0, spares_.elements);
        if (kind == json::Kind::kArray) return array(node);
        if (kind == json::Kind::kObject) return object(node);
        if (!scalar(kind, node)) return false;
        end(node.span, reader_.offset());
        return true;
    }

private:
    // Most objects and arrays of a document hold two members or elements (days, rules, times):
    // room for two at once spares them a growth step.
    static constexpr std::size_t kFirstCapacity = 2;

    // The members or elements past the first `count` go to the spares, their storage with them.
    template <class T>
    static void shrink(std::vector<T>& items, std::size_t count, std::vector<T>& spare) {
        while (items.size() > count) {
            spare.push_back(std::move(items.back()));
            items.pop_back();
        }
    }

    // One more member or element, a spare one when there is one; its fields are set anew after.
    template <class T>
    static T& grow(std::vector<T>& items, std::vector<T>& spare) {
        if (spare.empty()) return items.emplace_back();
        items.push_back(std::move(spare.back()));
        spare.pop_back();
        return items.back();
    }

    bool scalar(json::Kind kind, Node& node) {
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
            default: return string(node);
        }
    }

    bool string(Node& node) {
        node.kind = Node::Kind::kString;
        json::StringToken token;
        if (!reader_.read_string_token(token)) return false;
        node.written = token.raw;
        // Trees of byte offsets are for the layout alone, which needs strings as written.
        if (decode_) {
            json::Reader::decode(token, node.text);
        } else {
            node.text.clear();
        }
        return true;
    }

    bool array(Node& node) {
        node.kind = Node::Kind::kArray;
        node.written.clear();
        if (node.elements.capacity() == 0) node.elements.reserve(kFirstCapacity);
        if (!reader_.enter_array()) return false;
        std::size_t count = 0;
        for (bool first = true;; first = false) {
            bool more = false;
            if (!reader_.next_element(first, more)) return false;
            if (!more) break;
            if (count == node.elements.size()) grow(node.elements, spares_.elements);
            if (!value(node.elements[count++])) return false;
        }
        shrink(node.elements, count, spares_.elements);
        end(node.span, reader_.close_offset() + 1);
        return true;
    }

    bool object(Node& node) {
        node.kind = Node::Kind::kObject;
        node.written.clear();
        if (node.members.capacity() == 0) node.members.reserve(kFirstCapacity);
        if (!reader_.enter_object()) return false;
        std::size_t count = 0;
        for (bool first = true;; first = false) {
            bool more = false;
            json::StringToken key;
            if (!reader_.next_key(first, more, key)) return false;
            if (!more) break;
            if (count == node.members.size()) grow(node.members, spares_.members);
            Member& member = node.members[count++];
            begin(member.key_span, key.close_offset - key.raw.size() - 1);
            end(member.key_span, key.close_offset + 1);
            member.written_key = key.raw;
            json::Reader::decode(key, member.key);
            if (!reader_.colon() || !value(member.value)) return false;
        }
        shrink(node.members, count, spares_.members);
        end(node.span, reader_.close_offset() + 1);
        return true;
    }

    // `offset` is the reader's; the span's is the document's. Without a locator a span holds
    // byte offsets alone.
    void begin(Span& span, std::size_t offset) {
        if (locator_ != nullptr) {
            span = locator_->open(base_ + offset);
        } else {
            span = Span();
            span.offset = base_ + offset;
        }
    }
    void end(Span& span, std::size_t offset) {
        if (locator_ != nullptr) {
            locator_->close(span, base_ + offset);
        } else {
            span.end_offset = base_ + offset;
        }
    }

    json::Reader& reader_;
    std::size_t base_;
    json::Locator* locator_;
    bool decode_;  // strings decoded into Node::text too
    TreeSpares& spares_;
};

}  // namespace

EntryReader::EntryReader(std::string_view text, Read what) : text_(text), reader_(text), locator_(text), what_(what) {}

bool EntryReader::fail_here() {
    error_ = models::restaurant::make_read_error(text_, json::message(reader_.error()), reader_.error().offset);
    failed_ = true;
    state_ = State::kDone;
    return false;
}

bool EntryReader::next(DocumentEntry& entry) {
    if (state_ == State::kDone) return false;
    if (state_ == State::kStart) {
        json::Kind kind;
        if (!reader_.peek(kind)) return fail_here();
        if (kind != json::Kind::kArray) {
            // As the record readers say it of a list that is not one.
            std::string scratch;
            json::Found found;
            if (!json::read_found(reader_, kind, scratch, found)) return fail_here();
            error_ = models::restaurant::make_read_error(
                text_, "invalid type: " + found.phrase + ", expected a sequence", found.offset);
            failed_ = true;
            state_ = State::kDone;
            return false;
        }
        if (!reader_.enter_array()) return fail_here();
        state_ = State::kInside;
    }
    bool more = false;
    if (!reader_.next_element(first_, more)) return fail_here();
    first_ = false;
    if (!more) {
        if (!reader_.finish()) return fail_here();
        state_ = State::kDone;
        return false;
    }
    json::Kind kind;
    if (!reader_.peek(kind)) return fail_here();
    const std::size_t start = reader_.offset();
    const bool records = what_ == Read::kRecords || what_ == Read::kRecordsAndTrees;
    if (!records) {
        if (!reader_.skip_value()) return fail_here();
        entry.record = {};
    } else {
        auto record = models::restaurant::read_restaurant(reader_);
        if (!record) {
            error_ = record.error();
            failed_ = true;
            state_ = State::kDone;
            return false;
        }
        entry.record = std::move(record).value();
    }
    entry.number = ++count_;
    entry.text = text_.substr(start, reader_.offset() - start);
    if (what_ == Read::kRecords || what_ == Read::kTexts) {
        entry.tree = Node();
    } else {
        // The entry's text is sound JSON: read again, it gives its tree without fail.
        json::Reader again(entry.text);
        const bool lines = what_ == Read::kSpans;
        TreeBuilder(again, start, lines ? &locator_ : nullptr, lines || what_ != Read::kTrees, spares_)
            .value(entry.tree);
    }
    return true;
}

const Node* value_at(const Node* node, std::string_view key, std::size_t position) {
    if (node == nullptr) return nullptr;
    if (node->kind == Node::Kind::kArray) return position < node->elements.size() ? &node->elements[position] : nullptr;
    if (node->kind != Node::Kind::kObject) return nullptr;
    const Node* found = nullptr;
    for (const Member& member : node->members) {
        if (member.key == key) found = &member.value;
    }
    return found;
}

ReadResult<Node> read_value(std::string_view text, Positions positions) {
    json::Reader reader(text);
    json::Locator locator(text);
    Node node;
    TreeSpares spares;
    json::Locator* const located = positions == Positions::kLinesAndColumns ? &locator : nullptr;
    if (!TreeBuilder(reader, 0, located, true, spares).value(node) || !reader.finish()) {
        const json::SyntaxError& error = reader.error();
        return models::restaurant::make_read_error(text, json::message(error), error.offset);
    }
    return node;
}

}  // namespace admin_cli::document
