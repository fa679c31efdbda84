// The document layout: a registry document's lines judged against it, entry by entry as the entry
// reader gives them, and entries written in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "document/entries.hpp"
#include "json/span.hpp"
#include "models/restaurant.hpp"

namespace admin_cli::document {

// The two entry layouts: an entry over many lines, one member or element to a line, or an entry
// on one line without whitespace outside strings.
enum class Layout { kExpanded, kCompact };

// What the layout shows of one entry of the document's array: whether the entry starts a line
// of its own as an entry does ("\t{" alone, or "\t{" and the compact entry), in which layout, its
// span (from its opening brace to past its closing one, lines and columns included), and whether
// its layout holds throughout.
struct EntryLayout {
    bool shown = false;  // false: the layout shows no entry here (the rest is then unset)
    Layout layout = Layout::kCompact;
    Span span;
    bool sound = false;
};

// A place where the text leaves the document layout: `span` is that of the document line it
// names (json::LineIndex::span), unknown when it names none; `message` says what was found or
// expected there (starts lower-case, no final full stop, numbers in backquotes).
struct LayoutFault {
    Span span;
    std::string message;

    friend bool operator==(const LayoutFault&, const LayoutFault&) = default;
};

// Judges a registry document's layout from its entries as an EntryReader over the same text gives
// them (trees, byte offsets enough), walking the text's lines once in step with them: the lines
// between the entries, each entry's lines as its layout wants them (the whitespace, line breaks
// and punctuation between its tokens), and the lines after the last entry. Holds one small
// record of the entry before, the faults, and the index of the text's lines. The text must
// outlive the judge.
class LayoutJudge {
public:
    // Where each fault goes as it is found; without one, finish() returns them.
    using FaultSink = std::function<void(LayoutFault)>;

    explicit LayoutJudge(std::string_view text, FaultSink sink = {});
    LayoutJudge(const LayoutJudge&) = delete;
    LayoutJudge& operator=(const LayoutJudge&) = delete;

    // The next entry's tree, in document order; returns what the layout shows of it.
    EntryLayout entry(const Node& tree);

    // How many of the text's lines begin as an entry does ("\t{"), found before any entry is
    // judged: about the number of entries of a document in the layout.
    [[nodiscard]] std::size_t entry_lines() const noexcept { return entry_lines_; }

    // After the last entry: every fault not given to the sink, in the order found; a line is named
    // by one fault at most.
    // With `read_through` false (the text stopped reading as JSON) only what the lines and the
    // entries so far show, none of what the end of the document would.
    std::vector<LayoutFault> finish(bool read_through = true) &&;

private:
    class EntryJudge;
    struct LayoutError;  // a broken line: where, and what the layout expected there

    void go_to(std::size_t line);  // to line `line`
    void advance();                // on to the next line
    // The entry whose opening line is the current one, in either layout: whether it is sound. Each
    // leaves the judge on the line after the entry (or where the next one may start) and notes
    // how the entry ends.
    bool expanded_entry(const Node& tree);
    bool compact_entry(const Node& tree);
    LayoutFault fault(std::size_t line, std::string message);  // a fault naming line `line` (0: none)
    void emit(LayoutFault fault);
    // Whether line `line`, which reads `text`, is already named by a fault of its whitespace (or,
    // the first, for not being the opening bracket alone).
    bool noted(std::size_t line, std::string_view text) const;
    void note(std::size_t line, std::string_view text, std::string message);
    void report(const LayoutError& error);
    void stray_line();  // the current line, standing where an entry or the closing bracket belongs

    // The last line of an entry, whether it ends in a comma, and whether a fault names it already
    // (line 0: a broken entry).
    struct EntryEnd {
        std::size_t line = 0;
        bool comma = false;
        bool noted = false;
    };

    std::string_view text_;
    FaultSink sink_;
    // The lines as the judge walks them, keeping only the last few starts, so that a sound document
    // of any size is judged in constant memory beside its text; and, made when first needed (a
    // fault that names a line, an error's place), the index of every line's start and the locator
    // over it, which may look back at any line. An entry's lines come from the walk itself.
    json::LineIndex& every_line();
    json::Locator& locator();

    json::LineIndex lines_;
    std::optional<json::LineIndex> every_line_;
    std::optional<json::Locator> locator_;  // over *every_line_
    std::vector<LayoutFault> faults_;
    std::vector<LayoutFault> comma_faults_;  // reported after the entries' own
    bool first_line_at_fault_ = false;
    std::size_t count_ = 0;  // the text's lines
    std::size_t line_ = 0;   // the current line (from 1), where it starts, and its text
    std::size_t start_ = 0;
    std::string_view current_;
    std::string_view previous_;  // the line before the current one, once the judge has moved
    std::size_t entries_ = 0;    // entries shown so far
    std::size_t entry_lines_ = 0;
    EntryEnd previous_end_;  // of the entry before the one being judged
    EntryEnd last_end_;
    bool closed_ = false;  // the closing bracket's line was met, on line closing_
    std::size_t closing_ = 0;
    bool empty_ = false;
};

struct DocumentLayout {
    std::vector<EntryLayout> entries;  // one per entry of the array read, in document order
    std::vector<LayoutFault> faults;
    // The reader's error when the text is no JSON array; `entries` and `faults` then hold what
    // was found before it.
    std::optional<models::restaurant::ReadError> error;
};

// The layout of `text`, its entries read by an EntryReader of trees.
DocumentLayout judge_layout(std::string_view text);

// An entry written in the document layout, without the line break after it: the expanded layout
// when `object` has a "token" or "googlePlaceId" member, the compact one otherwise; followed by
// "," unless `last`. Members and elements stand in the order given, scalars as `written`. In an
// expanded entry an object or array below the layout's levels (the value of a key it does not
// know, a `token` that is no string) is written as `text`, the document the tree was read from,
// holds it at its span, line breaks made line feeds (compact when its span is not in `text`), so
// that what is written is never longer than the entry was by more than the layout's own lines.
// Requires `object` to be a kObject node.
std::string write_entry(const Node& object, bool last, std::string_view text = {});
// The same, appended to `out`.
void append_entry(const Node& object, bool last, std::string_view text, std::string& out);

// Where a value stands in an expanded entry, as the layout writer places it: at one of the
// layout's own levels, which it canonicalizes and lays out line by line, or below them (the value of
// a key the layout does not know, or of a known key in a form it has no lines for).
enum class LayoutPlace { kEntry, kSchedule, kDay, kRules, kRule, kTime, kBelow };

// Where the value of member `key` of an object at `object` stands.
LayoutPlace place_of_member(LayoutPlace object, std::string_view key);

// A whole document in the document layout: "[" on a line alone, the entries, "]" on a line alone
// and the final line break.
std::string write_document(const std::vector<Node>& entries);

}  // namespace admin_cli::document
