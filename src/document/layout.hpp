// The registry document as lines of text: its entries and their members with the lines they
// stand on, read in the document layout and written back in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "document/entries.hpp"

namespace admin_cli::document {

// The two entry layouts: an entry over many lines, one member or element to a line, or an entry
// on one line without whitespace outside strings.
enum class Layout { kExpanded, kCompact };

struct Entry {
    Layout layout = Layout::kCompact;
    std::size_t line = 0;  // the entry's first line
    bool sound = false;    // false: its layout is broken and `object` is incomplete
    Node object;
};

// A place where the text leaves the document layout. `line` is the document line it names, or 0
// when it names none; `message` says what was found or expected there (starts lower-case, no
// final full stop, numbers in backquotes).
struct LayoutFault {
    std::size_t line = 0;
    std::string message;

    friend bool operator==(const LayoutFault&, const LayoutFault&) = default;
};

struct DocumentLayout {
    std::vector<Entry> entries;       // in document order, sound or not
    std::vector<LayoutFault> faults;  // in the order found; a line is named by one fault at most
};

// Reads `text` as a registry document in the document layout. Every entry that the lines show is
// returned, those whose layout is broken with `sound` false; strings are read without escapes
// (so `written` and `text` agree) and numbers only as plain decimal integers. Never fails: a text
// that is no document gives faults, and entries as far as they are recognised.
// With Objects::kDropped the entries' `object`s are left empty as soon as each entry is judged,
// so that a large document costs only its faults and one small summary per entry.
enum class Objects { kKept, kDropped };
DocumentLayout read_layout(std::string_view text, Objects objects = Objects::kKept);

// An entry written in the document layout, without the line break after it: the expanded layout
// when `object` has a "token" or "googlePlaceId" member, the compact one otherwise; followed by
// "," unless `last`. Members and elements stand in the order given, scalars as `written`.
// Requires `object` to be a kObject node.
std::string write_entry(const Node& object, bool last);

// A whole document in the document layout: "[" on a line alone, the entries, "]" on a line alone
// and the final line break.
std::string write_document(const std::vector<Node>& entries);

}  // namespace admin_cli::document
