// The index of a text's lines and the locator of offsets: the only code that finds where lines
// break and counts the characters of a column.
#include "json/span.hpp"

#include <algorithm>
#include <cstring>

#include "json/utf8.hpp"

namespace admin_cli::json {

namespace {

// The most line starts that an index keeping the last lines holds before it lets the older go.
constexpr std::size_t kLastHeld = 64;

constexpr std::uint32_t clamped(std::uint64_t value) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(value, UINT32_MAX));
}

// The length of the character at `p`: a UTF-8 sequence, or one byte where the text is not UTF-8.
std::size_t character_length(const unsigned char* p, const unsigned char* end) {
    if (*p < 0x80) return 1;
    const std::size_t length = utf8::sequence_length(p, end);
    return length == 0 ? 1 : length;
}

// Walks the characters from byte `at` of `bytes` (`size` long) until `offset` is reached or passed
// (a walk that ends inside a character stands after it); returns how many it walked. A run of
// ASCII, most of a document, goes eight bytes at a time.
std::uint64_t walk_characters(const unsigned char* bytes, std::size_t size, std::size_t& at, std::size_t offset) {
    std::size_t walked = at;
    std::uint64_t count = 0;
    for (std::uint64_t word; walked + 8 <= offset; walked += 8, count += 8) {
        std::memcpy(&word, bytes + walked, 8);
        if ((word & 0x8080808080808080u) != 0) break;
    }
    while (walked < offset) {
        walked += bytes[walked] < 0x80 ? 1 : character_length(bytes + walked, bytes + size);
        ++count;
    }
    at = walked;
    return count;
}

}  // namespace

LineIndex::LineIndex(std::string_view text, Keep keep) : text_(text), keep_(keep) {}

void LineIndex::restart() {
    starts_.assign(1, 0);
    first_ = 1;
    complete_ = false;
}

bool LineIndex::find_next() {
    if (starts_.empty()) restart();
    if (complete_) return false;
    const std::size_t from = starts_.back();
    const void* newline = std::memchr(text_.data() + from, '\n', text_.size() - from);
    if (newline == nullptr) {
        complete_ = true;
        return false;
    }
    starts_.push_back(static_cast<std::size_t>(static_cast<const char*>(newline) - text_.data()) + 1);
    // Three kept at the least: the line asked about, the one after it (which ends it), and one to
    // spare; the older ones are let go a few dozen at a time.
    if (keep_ == Keep::kLast && starts_.size() > kLastHeld) {
        const std::size_t dropped = starts_.size() - 3;
        starts_.erase(starts_.begin(), starts_.begin() + static_cast<std::ptrdiff_t>(dropped));
        first_ += dropped;
    }
    return true;
}

bool LineIndex::reach_further(std::size_t number) {
    if (starts_.empty() || number < first_) restart();
    while (first_ + starts_.size() - 1 < number) {
        if (!find_next()) return false;
    }
    return true;
}

std::size_t LineIndex::line_of(std::size_t offset) {
    offset = std::min(offset, text_.size());
    if (starts_.empty() || offset < starts_.front()) restart();
    while (starts_.back() <= offset && find_next()) {
    }
    const auto after = std::upper_bound(starts_.begin(), starts_.end(), offset);
    return first_ + static_cast<std::size_t>(after - starts_.begin()) - 1;
}

std::string_view LineIndex::text(std::size_t number) {
    if (number == 0 || !reach(number)) return {};
    const bool ended = reach(number + 1);  // a line feed ends the line
    const std::size_t begin = starts_[number - first_];
    if (!ended) return {text_.data() + begin, text_.size() - begin};
    std::size_t end = starts_[number + 1 - first_] - 1;
    if (end > begin && text_[end - 1] == '\r') --end;
    return {text_.data() + begin, end - begin};
}

std::size_t LineIndex::count() {
    reach(1);
    while (find_next()) {
    }
    const std::size_t last = first_ + starts_.size() - 1;
    return starts_.back() == text_.size() ? last - 1 : last;
}

Span LineIndex::span(std::size_t number) {
    if (number == 0) return {};
    const std::uint32_t line = clamped(number);
    if (!reach(number)) return Span{text_.size(), text_.size(), line, 1, line, 1};
    const std::string_view shown = text(number);
    const std::size_t begin = start(number);
    std::uint64_t characters = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(shown.data());
    for (const auto* const end = p + shown.size(); p < end; ++characters) p += character_length(p, end);
    return Span{begin, begin + shown.size(), line, 1, line, clamped(characters + 1)};
}

Span LineIndex::span(std::size_t first, std::size_t last) {
    Span span = this->span(first);
    const Span end = this->span(last);
    span.end_offset = end.end_offset;
    span.end_line = end.end_line;
    span.end_column = end.end_column;
    return span;
}

Locator::Locator(std::string_view text) : text_(text), own_(text, LineIndex::Keep::kLast) {}

Locator::Locator(LineIndex& lines) : text_(lines.source()), own_({}, LineIndex::Keep::kLast), borrowed_(&lines) {}

Position Locator::at(std::size_t offset) {
    const std::string_view text = text_;
    offset = std::min(offset, text.size());
    // Most questions stay on the line of the one before: only another line asks the index.
    if (line_ == 0 || offset < asked_ || offset >= next_start_) {
        LineIndex& index = lines();
        const std::size_t line = index.line_of(offset);
        if (line != line_ || offset < asked_) {
            line_ = line;
            walked_ = index.start(line);
            column_ = 1;
            next_start_ = index.start(line + 1);
        }
    }
    asked_ = offset;
    // A walk that ends inside a character stands after it, as later calls see.
    const auto* const bytes = reinterpret_cast<const unsigned char*>(text.data());
    column_ += walk_characters(bytes, text.size(), walked_, offset);
    return Position{clamped(line_), clamped(column_)};
}

Span Locator::span(std::size_t begin, std::size_t end) {
    Span span = open(begin);
    close(span, end);
    return span;
}

Span Locator::character(std::size_t offset) {
    const Position position = at(offset);
    const std::string_view text = text_;
    std::size_t length = 0;
    if (offset < text.size()) {
        const auto* const p = reinterpret_cast<const unsigned char*>(text.data()) + offset;
        length = utf8::decode(p, p + (text.size() - offset)).length;
    }
    const std::uint32_t end_column = position.column + (length > 0 ? 1 : 0);
    return Span{offset, offset + length, position.line, position.column, position.line, end_column};
}

Position locate(std::string_view text, std::size_t offset) { return Locator(text).at(offset); }

std::size_t line_after(std::string_view text, std::size_t from, std::size_t line, std::size_t offset) {
    offset = std::min(offset, text.size());
    const auto begin = text.begin() + static_cast<std::ptrdiff_t>(std::min(from, offset));
    return line + static_cast<std::size_t>(std::count(begin, text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

Position locate_from(std::string_view text, std::size_t line_start, std::size_t line, std::size_t offset) {
    offset = std::min(offset, text.size());
    const void* last_break =
        offset > line_start ? memrchr(text.data() + line_start, '\n', offset - line_start) : nullptr;
    std::size_t at = line_start;
    if (last_break != nullptr) {
        line = line_after(text, line_start, line, offset);
        at = static_cast<std::size_t>(static_cast<const char*>(last_break) - text.data()) + 1;
    }
    const auto* const bytes = reinterpret_cast<const unsigned char*>(text.data());
    return Position{clamped(line), clamped(1 + walk_characters(bytes, text.size(), at, offset))};
}

void locate_offsets(std::string_view text, const std::vector<Span*>& spans) {
    // Each begin and end is one question; asked in the order of their offsets, the locator walks
    // the text once.
    struct Question {
        std::size_t offset;
        Span* span;
        bool end;
    };
    std::vector<Question> questions;
    for (Span* span : spans) {
        if (span->line != 0 || !known(*span)) continue;
        questions.push_back({span->offset, span, false});
        questions.push_back({span->end_offset, span, true});
    }
    std::sort(questions.begin(), questions.end(),
              [](const Question& a, const Question& b) { return a.offset < b.offset; });
    Locator locator(text);
    for (const Question& question : questions) {
        const Position at = locator.at(question.offset);
        if (question.end) {
            question.span->end_line = at.line;
            question.span->end_column = at.column;
        } else {
            question.span->line = at.line;
            question.span->column = at.column;
        }
    }
}

}  // namespace admin_cli::json
