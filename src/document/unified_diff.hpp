// Line differences of two texts: the old one whole, the new one handed over in pieces as it is
// made, as the ranges of old lines that change and as a unified diff that patch programs apply.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace admin_cli::document {

// Takes the next piece of a text; false asks the giver to stop.
using PieceSink = std::function<bool(std::string_view)>;

// Hands a text to `sink` in pieces of any size, front to back; returns false when it stopped early
// (because `sink` returned false). It may be called more than once and must give the same text
// each time.
using TextSource = std::function<bool(const PieceSink& sink)>;

// Lines of the old text, counted from 1: `count` lines from `first`, or, with `count` 0, the place
// before line `first` (one past the last line for the end of the text) where new lines go in.
struct LineRange {
    std::size_t first = 0;
    std::size_t count = 0;

    friend bool operator==(const LineRange&, const LineRange&) = default;
};

// A line is its bytes up to and with its line feed; the last line of a text may lack one, and a
// carriage return is one of its bytes. Two lines are the same when their bytes are.
//
// The line script between the texts is a shortest edit script (Myers' O(ND) search, in linear
// space) whenever finding it costs at most DiffBounds' share of work: equal lines at the start
// are passed over as they come, each later line of the new text is known by the old line with
// its bytes (so only a number a line is held of it), lines that stand on one side only are put
// aside before the search, and the search stops once it has taken `cost_per_line` steps for each
// line of the two texts past their equal start, or `least_cost` steps, whichever is more (old
// lines so short that their numbers would take more than twice their bytes and 64 MB are not
// searched either). Past that, the bounded search finds the script: it passes over equal lines
// as they come, and where the texts part, the nearest place where three lines (or the ends of
// both texts) agree again closes the changed region, whose lines are matched by the shortest edit
// script; that search looks at most kDiffWindow lines ahead on each side, and a region whose edit
// script would be longer than kDiffCost lines, or that shares no line between its two sides, is
// replaced whole. Both scripts are sound; the second one may change more lines than differ.
inline constexpr std::size_t kDiffWindow = 2048;
inline constexpr std::size_t kDiffCost = 1024;

struct DiffBounds {
    std::size_t cost_per_line = 64;
    std::size_t least_cost = std::size_t{1} << 22;
};

// The ranges of `old_text` that the line script to `new_text` removes or replaces, or before which
// it puts new lines, in order, each as long as the change it stands for; empty when the texts are
// equal. `approximate` when the shortest script cost too much to find: the ranges are then those
// of the bounded search, which may name lines that do not differ. Calls `new_text` once, or twice
// when the bounded search is needed.
struct ChangedRanges {
    std::vector<LineRange> ranges;
    bool approximate = false;
};
ChangedRanges changed_ranges(std::string_view old_text, const TextSource& new_text, const DiffBounds& bounds = {});

enum class DiffOutcome {
    kEqual,    // the texts are equal: nothing was written
    kWritten,  // the diff was written
    kRefused,  // `out` returned false; what it took is no whole diff
};

// Writes the unified diff from `old_text` to the text of `new_text` to `out`, in pieces: the
// lines `--- OLD_NAME` and `+++ NEW_NAME`, then one hunk per group of changes with up to three
// lines of context on either side (groups whose context would meet are one hunk), each headed
// `@@ -START,COUNT +START,COUNT @@` (a range of no lines starts at the line before it); a line
// without a line feed is followed by a line feed and `\ No newline at end of file`. A name that
// holds a space, a control character, `"`, `\`, a byte that is not UTF-8 or a character that
// reorders or hides text is written in double quotes with C escapes (octal for every byte outside
// printable ASCII), as patch programs read it. Nothing is written when the texts are equal. The
// line script is the one changed_ranges finds. Calls `new_text` twice (once to place the hunks,
// once to write them), or three times when the bounded search is needed, so that the new text is
// never held whole.
DiffOutcome write_unified_diff(std::string_view old_text, const TextSource& new_text, std::string_view old_name,
                               std::string_view new_name, const PieceSink& out, const DiffBounds& bounds = {});

// The unified diff of two whole texts as one string (empty when they are equal).
std::string unified_diff(std::string_view old_text, std::string_view new_text, std::string_view old_name,
                         std::string_view new_name, const DiffBounds& bounds = {});

}  // namespace admin_cli::document
