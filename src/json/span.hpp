// Places in a text: the one span type, the one index of a text's lines, and the one locator that
// turns byte offsets into lines and columns. Every position the project shows is made here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace admin_cli::json {

// A position in a text: lines count from 1 and break after each `\n`; columns count characters
// (UTF-8 code points) from 1, a byte that is not part of valid UTF-8 counting as one character.
struct Position {
    std::uint32_t line = 1;
    std::uint32_t column = 1;

    friend bool operator==(const Position&, const Position&) = default;
};

// A stretch of a text: byte offsets from `offset` up to `end_offset` (exclusive), and the same as
// positions (the end one past the last character). All zero for a span that is not known. Made
// only by a LineIndex (the span of lines) or a Locator (the span of offsets).
struct Span {
    std::size_t offset = 0;
    std::size_t end_offset = 0;
    std::uint32_t line = 0;
    std::uint32_t column = 0;
    std::uint32_t end_line = 0;
    std::uint32_t end_column = 0;

    friend bool operator==(const Span&, const Span&) = default;
};

// The lines of a text, as Position counts them: line 1 starts at byte 0 and each `\n` starts the
// next, so a text that ends in `\n` has an empty line after it. A line's text is without its line
// break, a `\n` or a `\r\n`. The starts are found with the questions, as far as they reach, never
// further. With Keep::kEvery the index holds the start of every line found; with Keep::kLast only
// the last few, which is all that questions in text order need (a question about an earlier line
// then walks again from the text's start). The text must outlive the index.
class LineIndex {
public:
    enum class Keep : std::uint8_t { kEvery, kLast };

    explicit LineIndex(std::string_view text, Keep keep = Keep::kEvery);

    // The line (from 1) that holds byte `offset`; an offset at or past the end gives the line the
    // text ends on (after a final `\n`, the empty line that follows it).
    std::size_t line_of(std::size_t offset);
    // Where line `number` (from 1) starts; the text's size for a line past the last.
    std::size_t start(std::size_t number) {
        return number != 0 && reach(number) ? starts_[number - first_] : text_.size();
    }
    // Line `number` without its line break; empty for a line past the last.
    std::string_view text(std::size_t number);
    // The lines that hold at least one byte (0 for an empty text; a final `\n` starts none).
    std::size_t count();
    // Line `number` from column 1 to one past its last character; for a line past the last an
    // empty span at the end of the text, on that line; an unknown span for line 0.
    Span span(std::size_t number);
    // From the start of line `first` to the end of line `last` (first <= last), as span() gives them.
    Span span(std::size_t first, std::size_t last);

    [[nodiscard]] std::string_view source() const noexcept { return text_; }

private:
    // Finds the start of the line after the last one found; false when there is none.
    bool find_next();
    // Makes line `number` one of those held: true when it exists.
    bool reach(std::size_t number) {
        if (number >= first_ && number - first_ < starts_.size()) return true;
        return reach_further(number);
    }
    bool reach_further(std::size_t number);
    // Forgets every start and begins again at line 1.
    void restart();

    std::string_view text_;
    Keep keep_;
    std::vector<std::size_t> starts_;  // starts_[i] is where line first_ + i starts
    std::size_t first_ = 1;
    bool complete_ = false;  // the last start held is that of the last line
};

// The positions and spans of offsets of one text. Each call walks on from the offset of the call
// before, so that a scan that asks in text order reads the text once; an offset before the one
// asked before walks again from its line's start (and, with the locator's own index, finds the
// lines again from the text's start). A locator uses its own index (keeping the last lines only)
// or one it is given, which must outlive it. The text must outlive the locator.
class Locator {
public:
    explicit Locator(std::string_view text);
    explicit Locator(LineIndex& lines);

    // The position of the character at byte `offset`; an offset at or past the end gives the
    // position one past the last character.
    Position at(std::size_t offset);
    // From the character at `begin` up to the one at `end` (exclusive): at(begin) and at(end).
    Span span(std::size_t begin, std::size_t end);
    // The same in two steps, for a stretch whose end is found after offsets inside it are asked:
    // open() gives the span from `begin` to itself, close() ends it at `end`.
    Span open(std::size_t begin) {
        const Position first = at(begin);
        return Span{begin, begin, first.line, first.column, first.line, first.column};
    }
    void close(Span& span, std::size_t end) {
        const Position last = at(end);
        span.end_offset = end;
        span.end_line = last.line;
        span.end_column = last.column;
    }
    // The character at `offset` (a byte that is not part of valid UTF-8 being one): it, one column
    // wide on its line, whatever it is; at or past the end of the text an empty span there.
    Span character(std::size_t offset);

private:
    LineIndex& lines() noexcept { return borrowed_ != nullptr ? *borrowed_ : own_; }

    std::string_view text_;
    LineIndex own_;
    LineIndex* borrowed_ = nullptr;
    std::size_t line_ = 0;        // the line of the last offset asked (0: none asked yet)
    std::size_t asked_ = 0;       // the last offset asked
    std::size_t next_start_ = 0;  // where the line after line_ starts (the text's size past the last)
    std::size_t walked_ = 0;      // where the walk of its line stands: the start of a character
    std::uint64_t column_ = 1;
};

// The position of the character at byte `offset` of `text`, as Locator::at gives it, for one
// question: walks the text from its start, holding no more than the last lines' starts.
Position locate(std::string_view text, std::size_t offset);

// The line of byte `offset` of `text`, for a walk that knows that byte `from` (at or before
// `offset`) stands on line `line`: counts the line breaks in between alone.
std::size_t line_after(std::string_view text, std::size_t from, std::size_t line, std::size_t offset);

// The position of byte `offset`, for a walk that knows where line `line` starts (`line_start`, at or before `offset`):
// counts the lines and characters from there alone.
Position locate_from(std::string_view text, std::size_t line_start, std::size_t line, std::size_t offset);

// Whether `span` names a place: it has lines, or holds at least one byte.
constexpr bool known(const Span& span) { return span.line != 0 || span.end_offset > span.offset; }

// Gives each of `spans` that holds byte offsets alone (known, line 0) its lines and columns, as
// Locator::span gives them, in one walk of `text` in the order of their offsets; the others stay
// as they are.
void locate_offsets(std::string_view text, const std::vector<Span*>& spans);

}  // namespace admin_cli::json
