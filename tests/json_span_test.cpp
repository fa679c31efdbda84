// The line index and the locator: every line of small texts with each kind of line end, the line
// of every offset asked in any order under both ways of keeping lines, and the spans that the
// locator makes of offsets and characters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "json/span.hpp"

namespace admin_cli::json {
namespace {

std::string shown(const Span& span) {
    return std::to_string(span.offset) + "-" + std::to_string(span.end_offset) + "@" + std::to_string(span.line) + ":" +
           std::to_string(span.column) + "-" + std::to_string(span.end_line) + ":" + std::to_string(span.end_column);
}

// Every line of `text` and the one past the last: "number start `text` span", one to a line, and
// the count.
std::string lines_of(std::string_view text, LineIndex::Keep keep) {
    LineIndex index(text, keep);
    std::string out;
    for (std::size_t number = 1; number <= index.count() + 1; ++number) {
        out += std::to_string(number) + " " + std::to_string(index.start(number)) + " `" +
               std::string(index.text(number)) + "` " + shown(index.span(number)) + "\n";
    }
    return out + "count " + std::to_string(index.count()) + ", line 0 " + shown(index.span(0));
}

TEST(JsonLineIndex, LinesTheirStartsTextsAndSpans) {
    const struct {
        std::string_view text;
        std::string expected;
    } cases[] = {
        {"", "1 0 `` 0-0@1:1-1:1\ncount 0, line 0 0-0@0:0-0:0"},
        {"ab", "1 0 `ab` 0-2@1:1-1:3\n2 2 `` 2-2@2:1-2:1\ncount 1, line 0 0-0@0:0-0:0"},
        // A final line feed ends the last line; the empty line after it holds no byte.
        {"a\n", "1 0 `a` 0-1@1:1-1:2\n2 2 `` 2-2@2:1-2:1\ncount 1, line 0 0-0@0:0-0:0"},
        {"\n\nb",
         "1 0 `` 0-0@1:1-1:1\n2 1 `` 1-1@2:1-2:1\n3 2 `b` 2-3@3:1-3:2\n4 3 `` 3-3@4:1-4:1\n"
         "count 3, line 0 0-0@0:0-0:0"},
        // A carriage return before a line feed is part of the line end, one elsewhere is text.
        {"a\r\nb\rc\r\n",
         "1 0 `a` 0-1@1:1-1:2\n2 3 `b\rc` 3-6@2:1-2:4\n3 8 `` 8-8@3:1-3:1\n"
         "count 2, line 0 0-0@0:0-0:0"},
        {"x\r", "1 0 `x\r` 0-2@1:1-1:3\n2 2 `` 2-2@2:1-2:1\ncount 1, line 0 0-0@0:0-0:0"},
        // Columns count characters, a byte that is not UTF-8 as one.
        {"\xc3\xa9\xe2\x82\xac\xff\n",
         "1 0 `\xc3\xa9\xe2\x82\xac\xff` 0-6@1:1-1:4\n2 7 `` 7-7@2:1-2:1\n"
         "count 1, line 0 0-0@0:0-0:0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lines_of(c.text, LineIndex::Keep::kEvery), c.expected) << c.text;
        EXPECT_EQ(lines_of(c.text, LineIndex::Keep::kLast), c.expected) << c.text;
    }
}

TEST(JsonLineIndex, ASpanOfSeveralLinesRunsFromTheFirstStartToTheLastEnd) {
    LineIndex index("[\n\t{\"a\": 1},\r\n\t{}\n]\n");
    EXPECT_EQ(shown(index.span(2, 3)), "2-17@2:1-3:4");
    EXPECT_EQ(shown(index.span(3, 3)), shown(index.span(3)));
    EXPECT_EQ(shown(index.span(4, 9)), "18-20@4:1-9:1");  // into the lines past the last
}

// Offsets in order, backwards and scattered: each question gives the line that a count of the
// line feeds before it gives, whichever lines the index keeps.
TEST(JsonLineIndex, TheLineOfEveryOffsetInAnyOrder) {
    const std::string text = "a\n\nbc\r\n\xc3\xa9\n\n\nlast";
    std::vector<std::size_t> order;
    for (std::size_t offset = 0; offset <= text.size() + 2; ++offset) order.push_back(offset);
    std::vector<std::size_t> backwards(order.rbegin(), order.rend());
    std::vector<std::size_t> scattered;
    for (std::size_t k = 0; k < order.size(); ++k) scattered.push_back(order[(k * 7) % order.size()]);
    ASSERT_FALSE(order.empty());
    for (const auto keep : {LineIndex::Keep::kEvery, LineIndex::Keep::kLast}) {
        for (const auto* offsets : {&order, &backwards, &scattered}) {
            LineIndex index(text, keep);
            for (const std::size_t offset : *offsets) {
                const std::size_t until = std::min(offset, text.size());
                const auto expected = static_cast<std::size_t>(
                    std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(until), '\n'));
                EXPECT_EQ(index.line_of(offset), expected + 1) << "@" << offset;
            }
        }
    }
}

// A locator asked backwards and out of order, over its own index or over one it is given, gives
// what locate gives for each offset.
TEST(JsonLocator, AgreesWithLocateInAnyOrder) {
    for (std::string_view text :
         {"a\nb\n\nc", "\t\xc3\xa9x\n\xf0\x9f\x98\x80\xe2\x82\xacx\r\nz", "\xff\x80\xe2\x82\n\xc3"}) {
        std::vector<std::size_t> offsets;
        for (std::size_t offset = text.size() + 1; offset-- > 0;) offsets.push_back(offset);
        for (std::size_t k = 0; k <= text.size(); ++k) offsets.push_back((k * 5) % (text.size() + 1));
        LineIndex lines(text);
        Locator given(lines);
        Locator own(text);
        for (const std::size_t offset : offsets) {
            EXPECT_EQ(given.at(offset), locate(text, offset)) << text << " @" << offset;
            EXPECT_EQ(own.at(offset), locate(text, offset)) << text << " @" << offset;
        }
    }
}

TEST(JsonLocator, SpansOfOffsetsAndOfOneCharacter) {
    const std::string_view text = "[\n\t\"\xc3\xa9\",\xff\n]";
    Locator locator(text);
    EXPECT_EQ(shown(locator.span(0, 1)), "0-1@1:1-1:2");
    EXPECT_EQ(shown(locator.span(3, 7)), "3-7@2:2-2:5");  // a string with a two-byte character
    EXPECT_EQ(shown(locator.span(2, 10)), "2-10@2:1-3:1");
    Span opened = locator.open(9);
    EXPECT_EQ(shown(opened), "9-9@2:7-2:7");
    locator.close(opened, 11);
    EXPECT_EQ(shown(opened), "9-11@2:7-3:2");

    const struct {
        std::size_t offset;
        std::string expected;
    } characters[] = {
        {0, "0-1@1:1-1:2"},     // ASCII
        {4, "4-6@2:3-2:4"},     // two bytes, one column
        {8, "8-9@2:6-2:7"},     // a byte that is not UTF-8
        {1, "1-2@1:2-1:3"},     // a line feed ends one column on, on its own line
        {11, "11-11@3:2-3:2"},  // the end of the text: nothing
    };
    for (const auto& c : characters) EXPECT_EQ(shown(Locator(text).character(c.offset)), c.expected) << c.offset;
}

// Spans of offsets alone, nested, overlapping and given out of order, with spans that keep their
// lines and unknown ones: each located one is what a locator makes of its offsets, the others stay.
TEST(JsonLocateOffsets, EachSpanAsALocatorMakesItTheOthersAsGiven) {
    const std::string_view text = "[\n\t{\"\xc3\xa9\": 1,\r\n\t\"\xff\"}\n]\n\xe2\x82\xac";
    const auto offsets = [](std::size_t begin, std::size_t end) {
        Span span;
        span.offset = begin;
        span.end_offset = end;
        return span;
    };
    const Span kept{3, 4, 9, 9, 9, 9};  // lines of its own: not asked again
    std::vector<Span> spans = {offsets(2, 19),  offsets(4, 7), offsets(18, 19), offsets(3, 20),
                               offsets(21, 24), kept,          Span{},          offsets(0, 1)};
    std::vector<Span*> pointers;
    for (Span& span : spans) pointers.push_back(&span);
    std::reverse(pointers.begin() + 2, pointers.end());
    locate_offsets(text, pointers);
    for (std::size_t k = 0; k < spans.size(); ++k) {
        const Span& span = spans[k];
        const bool asked = span.end_offset > span.offset && !(span == kept);
        const Span expected = asked ? Locator(text).span(span.offset, span.end_offset) : span;
        EXPECT_EQ(shown(span), shown(expected)) << k;
    }
    EXPECT_EQ(shown(spans[5]), shown(kept));
    EXPECT_EQ(shown(spans[6]), shown(Span{}));
}

// A walk that knows where a line starts gives, for every offset from there, what locate gives.
TEST(JsonLocateFrom, AgreesWithLocateFromEveryLineStart) {
    for (std::string_view text :
         {"ab\n\tc\r\n\n\xc3\xa9\xe2\x82\xacx\n\xff\x80z", "\n\n", "one line only, long enough"}) {
        LineIndex index(text);
        for (std::size_t line = 1; line <= index.count(); ++line) {
            const std::size_t start = index.start(line);
            for (std::size_t offset = start; offset <= text.size() + 1; ++offset) {
                EXPECT_EQ(locate_from(text, start, line, offset), locate(text, offset)) << text << " @" << offset;
                EXPECT_EQ(line_after(text, start, line, offset), locate(text, offset).line) << text << " @" << offset;
            }
        }
    }
}

}  // namespace
}  // namespace admin_cli::json
