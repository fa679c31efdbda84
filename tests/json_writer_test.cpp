// The JSON writer: the string escaper on every kind of character, and the scopes with their
// layouts, their values and their closing brackets.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "json/reader.hpp"
#include "json/writer.hpp"

namespace admin_cli::json {
namespace {

struct Escape {
    std::string_view input;
    std::string_view json;
};

TEST(JsonEscaping, EachCharacterAsItMustBe) {
    const std::vector<Escape> cases = {
        {"plain", R"("plain")"},
        {"", R"("")"},
        // Markup characters, `'` and `/` need no escape.
        {"a<b>&c", R"("a<b>&c")"},
        {"say \"hi\" 'x' a/b", R"("say \"hi\" 'x' a/b")"},
        {"back\\slash", R"("back\\slash")"},
        // The short escapes, then \u00xx in lower-case hex for the other control characters.
        {"t\tl\nc\r", R"("t\tl\nc\r")"},
        {"\b\f", R"("\b\f")"},
        {std::string_view("nul\0end", 7), R"("nul\u0000end")"},
        {"\x01\x1b[31m\x7f", R"("\u0001\u001b[31m\u007f")"},
        // DEL, the C1 controls and the characters that reorder or hide text, escaped too.
        {"\xC2\x9B"
         "2J \xE2\x80\xAE \xE2\x80\x8B \xEF\xBB\xBF",
         R"("\u009b2J \u202e \u200b \ufeff")"},
        {"\x0b\x1f ", R"("\u000b\u001f ")"},
        // Well-formed UTF-8 passes through, noncharacters too; U+2028 is escaped.
        {"D\xC3\xB6ner \xE2\x82\xAC \xF0\x9F\x8D\x95", "\"D\xC3\xB6ner \xE2\x82\xAC \xF0\x9F\x8D\x95\""},
        {"\xEF\xBF\xBE \xE2\x80\xA8", "\"\xEF\xBF\xBE \\u2028\""},  // U+2028 breaks a shown line
        // Invalid UTF-8: a stray continuation byte, a cut sequence, an overlong form, a surrogate,
        // a code point above U+10FFFF; each bad byte becomes one U+FFFD.
        {"\x80", "\"\xEF\xBF\xBD\""},
        {"x\xC3", "\"x\xEF\xBF\xBD\""},
        {"\xC3(", "\"\xEF\xBF\xBD(\""},
        {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"\xF4\x90\x80\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"\xFF<", "\"\xEF\xBF\xBD<\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.input)));
        EXPECT_EQ(quote(c.input), c.json);
        std::string appended = "x";
        append_quoted(appended, c.input);
        EXPECT_EQ(appended, "x" + std::string(c.json));
    }
}

// Each character that needs care, at every place of a plain text long enough to be scanned many
// bytes at a time: escaped there, and everything around it as it is.
TEST(JsonEscaping, CharactersThatNeedCareAtEveryPlaceOfALongText) {
    const std::vector<Escape> cases = {
        {"\"", R"(\")"},
        {"\\", R"(\\)"},
        {"\n", R"(\n)"},
        {"\x1f", R"(\u001f)"},
        {"\x7f", R"(\u007f)"},
        {"\xC2\x85", R"(\u0085)"},
        {"\xE2\x80\xAE", R"(\u202e)"},
        {"\xFF", "\xEF\xBF\xBD"},
        {"\xC3\xA9", "\xC3\xA9"},
        {"~", "~"},
        {" ", " "},
    };
    const std::string plain = "abcdefghijklmnopqrstuvwx";
    for (const auto& c : cases) {
        for (std::size_t at = 0; at <= plain.size(); ++at) {
            SCOPED_TRACE(::testing::PrintToString(std::string(c.input)) + " at " + std::to_string(at));
            const std::string text = plain.substr(0, at) + std::string(c.input) + plain.substr(at);
            EXPECT_EQ(quote(text), "\"" + plain.substr(0, at) + std::string(c.json) + plain.substr(at) + "\"");
        }
    }
}

// Whatever the bytes, the reader takes the result as one string that gives the text back, with
// U+FFFD where a byte started no character.
TEST(JsonEscaping, EveryByteGivesAStringTheReaderTakes) {
    for (int byte = 0; byte < 256; ++byte) {
        const std::string text = "a" + std::string(1, static_cast<char>(byte)) + "\\";
        const std::string written = quote(text);
        Reader reader(written);
        std::string back;
        ASSERT_TRUE(reader.read_string(back) && reader.finish()) << byte;
        EXPECT_EQ(back, byte < 0x80 ? text : "a\xEF\xBF\xBD\\") << byte;
    }
}

// One nesting of every kind of scope and value, written in the given layout for the outer scope
// and the one inside it.
std::string sample(Layout layout) {
    std::string out;
    {
        ObjectWriter object(out, layout);
        object.member("a", 1).member("k\"ey", "v");
        {
            ArrayWriter values = object.array("values", layout);
            values.element(true).element(nullptr).element(std::optional<std::string>()).element(std::optional<int>(7));
            values.element(NumberText{"0.250"}).element(-3).element(std::numeric_limits<std::uint64_t>::max());
            values.object(layout).member("in", std::string("x"));
            (void)values.array(layout);
        }
        (void)object.object("none", layout);
    }
    return out;
}

TEST(JsonWriter, EachLayoutSetsOutItsScope) {
    const struct {
        Layout layout;
        std::string_view expected;
    } cases[] = {
        {Layout::kCompact,
         R"({"a":1,"k\"ey":"v","values":[true,null,null,7,0.250,-3,18446744073709551615,{"in":"x"},[]],"none":{}})"},
        {Layout::kInline,
         R"({"a": 1, "k\"ey": "v", "values": [true, null, null, 7, 0.250, -3, 18446744073709551615, {"in": "x"}, []], "none": {}})"},
        {Layout::kIndented,
         "{\n"
         "  \"a\": 1,\n"
         "  \"k\\\"ey\": \"v\",\n"
         "  \"values\": [\n"
         "    true,\n"
         "    null,\n"
         "    null,\n"
         "    7,\n"
         "    0.250,\n"
         "    -3,\n"
         "    18446744073709551615,\n"
         "    {\n"
         "      \"in\": \"x\"\n"
         "    },\n"
         "    []\n"
         "  ],\n"
         "  \"none\": {}\n"
         "}"},
    };
    for (const auto& c : cases) {
        const std::string written = sample(c.layout);
        EXPECT_EQ(written, c.expected);
        Reader reader(written);
        EXPECT_TRUE(reader.skip_value() && reader.finish()) << written;
    }
}

// Inline scopes inside indented ones take the indented line of their parent; an indented
// top-level scope may start at a given level.
TEST(JsonWriter, LayoutsNestAndTopLevelDepth) {
    std::string out;
    {
        ArrayWriter rules(out, Layout::kIndented, 2);
        for (int hours : {9, 17}) {
            ObjectWriter rule = rules.object(Layout::kInline);
            rule.object("open", Layout::kInline).member("hours", hours).member("minutes", 0);
            rule.member("note", "n");
        }
    }
    EXPECT_EQ(out,
              "[\n"
              "      {\"open\": {\"hours\": 9, \"minutes\": 0}, \"note\": \"n\"},\n"
              "      {\"open\": {\"hours\": 17, \"minutes\": 0}, \"note\": \"n\"}\n"
              "    ]");
}

// A scope left early, by an exception too, still closes what it opened.
TEST(JsonWriter, ScopesCloseWhenLeftEarly) {
    std::string out;
    try {
        ObjectWriter object(out, Layout::kIndented);
        ArrayWriter list = object.array("list", Layout::kCompact);
        list.element(1);
        throw std::runtime_error("stop");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(out, "{\n  \"list\": [1]\n}");
}

// Closing never allocates (so no destructor can throw while running out of memory unwinds the
// stack): after any write, the output has room for every bracket still to come.
TEST(JsonWriter, ClosingWritesWithinTheRoomKept) {
    for (const Layout layout : {Layout::kCompact, Layout::kInline, Layout::kIndented}) {
        std::string out;
        const char* before_closing = nullptr;
        {
            ArrayWriter top(out, layout, 3);
            auto object = top.object(layout);
            object.member("key", std::string(100, 'x'));
            auto inner = object.array("list", layout);
            inner.element(1);
            auto deepest = inner.object(Layout::kIndented);
            deepest.member("a", true);
            // A write longer than all before it grows the string to just what it needs: any room
            // after it is the room kept.
            out.shrink_to_fit();
            const std::string digits(10000, '1');
            deepest.member("b", NumberText{digits});
            before_closing = out.data();
        }
        EXPECT_EQ(out.data(), before_closing) << "closing reallocated the output";
        EXPECT_EQ(out.back(), ']');
    }
}

TEST(JsonWriter, ObjectLinesEndInALineBreak) {
    std::string out;
    append_object_line(out, [](ObjectWriter& line) { line.member("type", "suite").member("n", 0u); });
    append_object_line(out, [](ObjectWriter&) {});
    EXPECT_EQ(out, "{\"type\":\"suite\",\"n\":0}\n{}\n");
}

}  // namespace
}  // namespace admin_cli::json
