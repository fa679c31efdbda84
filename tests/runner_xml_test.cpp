// The XML writer of the JUnit report: escaping per context and elements that close themselves.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "runner/xml.hpp"

namespace admin_cli::runner {
namespace {

struct Escape {
    std::string_view input;
    std::string_view text;
    std::string_view attribute;
};

TEST(RunnerEscaping, EachContextEscapesWhatItMust) {
    const std::vector<Escape> cases = {
        {"plain", "plain", "plain"},
        {"a<b>&c", "a&lt;b&gt;&amp;c", "a&lt;b&gt;&amp;c"},
        {"say \"hi\" 'x'", "say \"hi\" 'x'", "say &quot;hi&quot; 'x'"},
        {"back\\slash", "back\\slash", "back\\slash"},
        {"&amp;", "&amp;amp;", "&amp;amp;"},
        {"t\tl\nc\r", "t\tl\nc&#13;", "t&#9;l&#10;c&#13;"},
        {std::string_view("nul\0end", 7),
         "nul\xEF\xBF\xBD"
         "end",
         "nul\xEF\xBF\xBD"
         "end"},
        {"\x01\x1b[31m\x7f", "\xEF\xBF\xBD\xEF\xBF\xBD[31m\xEF\xBF\xBD", "\xEF\xBF\xBD\xEF\xBF\xBD[31m\xEF\xBF\xBD"},
        // DEL and the C1 controls (NEL, U+0085, among them), which XML allows, are replaced too;
        // U+00A0 after them is an ordinary character.
        {"a\x7f\xC2\x80\xC2\x85\xC2\x9B[2J\xC2\x9F\xC2\xA0"
         "b",
         "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD[2J\xEF\xBF\xBD\xC2\xA0"
         "b",
         "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD[2J\xEF\xBF\xBD\xC2\xA0"
         "b"},
        {"\b\f", "\xEF\xBF\xBD\xEF\xBF\xBD", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        // Well-formed UTF-8 passes through; U+FFFE and U+FFFF are not XML characters.
        {"D\xC3\xB6ner \xE2\x82\xAC \xF0\x9F\x8D\x95", "D\xC3\xB6ner \xE2\x82\xAC \xF0\x9F\x8D\x95",
         "D\xC3\xB6ner \xE2\x82\xAC \xF0\x9F\x8D\x95"},
        {"\xEF\xBF\xBE", "\xEF\xBF\xBD", "\xEF\xBF\xBD"},
        {"\xEF\xBF\xBF\xEE\x80\x80", "\xEF\xBF\xBD\xEE\x80\x80", "\xEF\xBF\xBD\xEE\x80\x80"},
        // Invalid UTF-8: a stray continuation byte, a cut sequence, an overlong form, a surrogate,
        // a code point above U+10FFFF; each bad byte becomes one U+FFFD.
        {"\x80", "\xEF\xBF\xBD", "\xEF\xBF\xBD"},
        {"x\xC3", "x\xEF\xBF\xBD", "x\xEF\xBF\xBD"},
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
         "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xFF<", "\xEF\xBF\xBD&lt;", "\xEF\xBF\xBD&lt;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.input)));
        EXPECT_EQ(xml_text(c.input), c.text);
        EXPECT_EQ(xml_attribute(c.input), c.attribute);
    }
}

// Blocks put each child on its own lines and always write an end tag; leaves hold text or close
// themselves; attribute values and text are escaped for their context.
TEST(XmlWriter, ElementsCloseThemselves) {
    using Content = XmlElement::Content;
    std::string out;
    {
        XmlElement root(out, "root");
        root.attribute("name", "a\"<b>&\n").attribute("count", 3);
        {
            XmlElement block = root.child("block", Content::kElements);
            block.child("leaf", Content::kText).attribute("k", "v");
            block.child("text", Content::kText).text("x < y & \"z\"\r\n");
            block.child("empty", Content::kText).text("");
        }
        (void)root.child("hollow", Content::kElements);
    }
    EXPECT_EQ(out,
              "<root name=\"a&quot;&lt;b&gt;&amp;&#10;\" count=\"3\">\n"
              "  <block>\n"
              "    <leaf k=\"v\"/>\n"
              "    <text>x &lt; y &amp; \"z\"&#13;\n</text>\n"
              "    <empty></empty>\n"
              "  </block>\n"
              "  <hollow>\n"
              "  </hollow>\n"
              "</root>\n");
}

// Closing never allocates (so no destructor can throw while running out of memory unwinds the
// stack): after any write, the output has room for every end tag still to come.
TEST(XmlWriter, ClosingWritesWithinTheRoomKept) {
    for (const XmlElement::Content leaf : {XmlElement::Content::kText, XmlElement::Content::kElements}) {
        std::string out;
        const char* before_closing = nullptr;
        {
            XmlElement suites(out, "testsuites");
            XmlElement suite = suites.child("testsuite", XmlElement::Content::kElements);
            suite.attribute("name", std::string(100, 'x'));
            XmlElement testcase = suite.child("a-rather-long-element-name", XmlElement::Content::kElements);
            XmlElement last = testcase.child("failure", leaf);
            // A write longer than all before it grows the string to just what it needs: any room
            // after it is the room kept.
            out.shrink_to_fit();
            last.attribute("message", std::string(10000, 'm'));
            if (leaf == XmlElement::Content::kText) last.text(std::string(30000, '&'));
            before_closing = out.data();
        }
        EXPECT_EQ(out.data(), before_closing) << "closing reallocated the output";
        EXPECT_TRUE(out.ends_with("</testsuites>\n")) << out;
    }
}

TEST(XmlWriter, ElementsCloseWhenLeftEarly) {
    std::string out;
    try {
        XmlElement root(out, "root");
        XmlElement leaf = root.child("leaf", XmlElement::Content::kText);
        leaf.text("t");
        throw std::runtime_error("stop");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(out, "<root>\n  <leaf>t</leaf>\n</root>\n");
}

}  // namespace
}  // namespace admin_cli::runner
