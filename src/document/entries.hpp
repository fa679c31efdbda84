// The registry document as a stream of entries: one reader over json::Reader that hands out the
// entries of the document's array one at a time, each as the record it reads as and, when asked,
// as the tree of its members with every key and scalar as written and the span of each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/error.hpp"
#include "json/reader.hpp"
#include "json/span.hpp"
#include "models/grammar.hpp"
#include "models/restaurant.hpp"

namespace admin_cli::document {

// A stretch of the document's text, as json::Span gives it; its lines and columns count as
// json::Position counts them.
using Span = json::Span;

struct Member;

// One JSON value as the document shows it, with its span (lines and columns 0 where the reader was
// not asked for them).
struct Node {
    enum class Kind { kString, kNumber, kBoolean, kNull, kObject, kArray };
    Kind kind = Kind::kString;
    // A scalar as written: for a string the text between its quotes (escapes kept), for a number
    // its characters, for a boolean or null its word. The writer writes this.
    std::string written;
    std::string text;             // kString: the decoded text
    std::uint64_t number = 0;     // kNumber: the value, when `written` is a plain decimal integer
    bool flag = false;            // kBoolean
    std::vector<Member> members;  // kObject, in document order
    std::vector<Node> elements;   // kArray
    Span span;
};

struct Member {
    Member() = default;
    Member(std::string decoded_key, std::string key_as_written, Node member_value, Span span = {})
        : key(std::move(decoded_key)),
          written_key(std::move(key_as_written)),
          value(std::move(member_value)),
          key_span(span) {}

    std::string key;          // decoded
    std::string written_key;  // as written between its quotes; the writer writes this
    Node value;
    Span key_span;  // the key with its quotes
};

// The value at `key` of an object (the last one given, which the records keep) or at `position` of
// an array (the array form of the same object), or nullptr.
const Node* value_at(const Node* node, std::string_view key, std::size_t position);

// The fields of a restaurant, in the order of their positions in an entry of array form.
using models::restaurant::Field;

// The value of `field` in the tree of a record (either form) of the field's kind: a restaurant's
// Field, a day's DayField, a rule's RuleField or a time's TimeField; nullptr when it has none.
template <models::restaurant::RecordField F>
const Node* field_of(const Node* tree, F field) {
    return value_at(tree, models::restaurant::key_of(field), models::restaurant::position_of(field));
}

// Members and elements that a tree read again into the same storage no longer holds, kept with
// their storage for the nodes to come.
struct TreeSpares {
    std::vector<Member> members;
    std::vector<Node> elements;
};

// One entry of the document: its number (from 1), and as the reader was asked the record it
// reads as or its value as a tree (`tree.span` is the entry's span).
struct DocumentEntry {
    std::size_t number = 0;
    std::string_view text;  // the entry's text as written, a view into the document
    models::restaurant::JsonRestaurant record;
    Node tree;
};

// Reads a registry document's entries in document order, holding one entry at a time. A reader of
// records reads exactly what read_restaurants reads, with the same first error. The text must
// outlive the reader and the entries it fills.
class EntryReader {
public:
    // kRecords: the records. kTrees: each entry's tree, its spans with byte offsets only (lines
    // and columns 0) and its strings as written only (`text` empty: keys are
    // decoded). kSpans: trees with whole spans and decoded strings. kDecodedTrees: trees of byte
    // offsets with decoded strings. These trees come without records, for a text already known to
    // read: only the JSON reader's syntax errors are found, as by kTexts, which gives each entry's
    // text alone (no record, an empty tree). kRecordsAndTrees: the records, and each entry's tree
    // as kDecodedTrees gives it, in one reading.
    enum class Read { kRecords, kTrees, kSpans, kDecodedTrees, kRecordsAndTrees, kTexts };

    EntryReader(std::string_view text, Read what);

    // Fills `entry` with the next entry and returns true; returns false after the last one (the
    // document then ended soundly) or at the first error (failed() and error() tell it). A tree is
    // read into the storage of the one `entry` held, so that the same `entry` passed on and on
    // allocates only as entries grow.
    [[nodiscard]] bool next(DocumentEntry& entry);

    [[nodiscard]] bool failed() const noexcept { return failed_; }
    // Requires failed().
    [[nodiscard]] const models::restaurant::ReadError& error() const noexcept { return error_; }

private:
    bool fail_here();

    std::string_view text_;
    json::Reader reader_;
    json::Locator locator_;
    TreeSpares spares_;
    Read what_;
    enum class State { kStart, kInside, kDone } state_ = State::kStart;
    bool first_ = true;
    bool failed_ = false;
    std::size_t count_ = 0;
    models::restaurant::ReadError error_;
};

// Reads `text`, one complete JSON text in any layout, into the Node of its value with spans:
// every string and key keeps its bytes as written between the quotes (escapes included, `text`
// and `key` hold them decoded), every number its characters, and members stand in document order,
// repeated keys included. Returns the JSON reader's syntax error (with its position) on a
// malformed text. With kOffsets the spans hold byte offsets alone (lines, columns and Node::line
// 0), which spares a long text the walk that counts its lines and columns.
enum class Positions { kLinesAndColumns, kOffsets };
models::restaurant::ReadResult<Node> read_value(std::string_view text,
                                                Positions positions = Positions::kLinesAndColumns);

}  // namespace admin_cli::document
