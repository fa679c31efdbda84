// The formatter: a document in the layout as a fixed point, other layouts of it that format to its
// bytes, small documents with their exact output, and the records and idempotence held over all.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "document/conventions.hpp"
#include "document/format.hpp"
#include "models/restaurant.hpp"
#include "support.hpp"

namespace {

using admin_cli::document::convention_findings;
using admin_cli::document::first_differing_line;
using admin_cli::document::format_document;
using admin_cli::document::Member;
using admin_cli::document::Node;
using admin_cli::document::read_value;
using admin_cli::document::stands_formatted;
using admin_cli::models::restaurant::read_restaurants;
using admin_cli::testing::kSourceDir;
using admin_cli::testing::read_file;
using admin_cli::testing::replaced_all;

// A document in the layout, with both blocks: the fixtures' registry.
const std::string kLaidOut = read_file(kSourceDir + "/tests/fixtures/registry/registry.json");

// A node as JSON on one line, without whitespace, scalars as written.
std::string json_of(const Node& node) {
    // The written form of a string holds only what stands between its quotes, so the quotes are
    // put back here; keys use `written_key` for the same reason, and escapes stay as they were
    // read.
    switch (node.kind) {
        case Node::Kind::kString: return "\"" + node.written + "\"";
        case Node::Kind::kObject: {
            std::string out = "{";
            for (const Member& member : node.members) {
                // `out.size() > 1` is true once anything follows the opening brace, so the comma
                // goes before every member but the first: after `{` no comma, after `{"a":1` a
                // comma.
                out += (out.size() > 1 ? ",\"" : "\"") + member.written_key + "\":" + json_of(member.value);
            }
            return out + "}";
        }
        case Node::Kind::kArray: {
            std::string out = "[";
            // The same size test as for objects places commas between elements, never before the
            // first.
            for (const Node& element : node.elements) out += (out.size() > 1 ? "," : "") + json_of(element);
            return out + "]";
        }
        // Numbers, booleans and null come out as written, so `1.50e+3` stays `1.50e+3` rather than
        // turning into a decoded value.
        default: return node.written;
    }
}

// The laid-out document's entries, one JSON line each, after `change` has been applied to each.
template <class Change>
std::string rewritten(Change change) {
    // EXPECT rather than ASSERT, because gtest's ASSERT macros can only stand in functions that
    // return void.
    auto document = read_value(kLaidOut);
    EXPECT_TRUE(document);
    // The first entry follows `[` after a bare line feed and later ones after `,\n`, giving
    // `[\n{...},\n{...}\n]` with no tabs and no final line feed; the formatter must restore both
    // to reach kLaidOut's bytes.
    std::string out = "[";
    for (Node& entry : document.value().elements) {
        // `change` edits the tree in place before it is serialised, so the document keeps its
        // entries but takes the changed form.
        change(entry);
        out += (out.size() > 1 ? ",\n" : "\n") + json_of(entry);
    }
    return out + "\n]";
}

// Reverses member order in every object and recurses into members and elements alike. Scalars have
// both lists empty, so the recursion ends there. The formatter must restore key order unaided.
void reverse_keys(Node& node) {
    std::reverse(node.members.begin(), node.members.end());
    for (Member& member : node.members) reverse_keys(member.value);
    for (Node& element : node.elements) reverse_keys(element);
}

// `written` is left empty, which is harmless because json_of builds an array from its elements
// alone.
Node array_of(std::vector<Node> elements) {
    Node array;
    array.kind = Node::Kind::kArray;
    array.elements = std::move(elements);
    return array;
}

// The value of `key` in `object`, or a null node.
Node member_or_null(const Node& object, std::string_view key) {
    for (const Member& member : object.members) {
        if (member.key == key) return member.value;
    }
    // The null node carries `written` as `null`, so json_of prints it where the key was absent.
    Node null;
    null.kind = Node::Kind::kNull;
    null.written = "null";
    return null;
}

// Lists the values in the order of `keys`, with absent keys as null so that each value keeps its
// position. For example, `{"minutes":0,"hours":17}` with `{"hours","minutes"}` becomes `[17,0]`.
Node array_form(const Node& object, std::initializer_list<std::string_view> keys) {
    std::vector<Node> elements;
    for (std::string_view key : keys) elements.push_back(member_or_null(object, key));
    return array_of(std::move(elements));
}

// An entry without a token in array form all the way down: the entry, its days, rules and times.
void to_array_form(Node& entry) {
    // The slot list below has no place for a token, so an entry with one is left as an object
    // rather than losing its token.
    if (member_or_null(entry, "token").kind != Node::Kind::kNull) return;
    // `schedule` is a copy: its days are rewritten here and pushed into the new array at the end,
    // so the entry's own schedule is never touched.
    Node schedule = member_or_null(entry, "schedule");
    for (Member& day : schedule.members) {
        Node rules = member_or_null(day.value, "rules");
        for (Node& rule : rules.elements) {
            // Each rule becomes a pair of times, and each time a pair of numbers:
            // `{"openingTime":{"hours":9,"minutes":0},"closingTime":{"hours":17,"minutes":0}}`
            // becomes `[[9,0],[17,0]]`.
            rule = array_of({array_form(member_or_null(rule, "openingTime"), {"hours", "minutes"}),
                             array_form(member_or_null(rule, "closingTime"), {"hours", "minutes"})});
        }
        // A day becomes `[closed, rules]`. A day without `rules` gets null there, and a day
        // without `closed` gets null first.
        day.value = array_of({member_or_null(day.value, "closed"), rules});
    }
    // The slots are name, address, email, phone and googlePlaceId, with missing ones as null, and
    // the schedule is appended last as the sixth element.
    Node array = array_form(entry, {"name", "address", "email", "phone", "googlePlaceId"});
    array.elements.push_back(schedule);
    entry = array;
}

// `text` with whitespace outside strings removed.
std::string minified(std::string_view text) {
    // Whitespace is dropped only outside strings; `in_string` tracks whether the last unescaped
    // quote opened a string, so spaces inside values survive.
    std::string out;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            out += c;
            // After a backslash, the next character is copied without being looked at, so an
            // escaped quote as in `"a\"b"` cannot end the string early.
            if (c == '\\') out += text[++i];
            if (c == '"') in_string = false;
        } else if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
            out += c;
            in_string = c == '"';
        }
    }
    return out;
}

// The records of `text` and the result of formatting it: the same records, and a fixed point.
void expect_sound(const std::string& text, const std::string& name) {
    // The trace labels any failure with the case name. The ASSERTs return early, so later steps
    // never read an error as a value.
    SCOPED_TRACE(name);
    const auto records = read_restaurants(text);
    ASSERT_TRUE(records) << records.error().message;
    const auto formatted = format_document(text);
    ASSERT_TRUE(formatted) << formatted.error().message;
    const auto reread = read_restaurants(formatted.value());
    ASSERT_TRUE(reread) << reread.error().message << "\n" << formatted.value();
    // Formatting must keep every record equal to what the original text decodes to.
    EXPECT_EQ(reread.value(), records.value());
    const auto again = format_document(formatted.value());
    ASSERT_TRUE(again);
    // A second pass must change nothing: formatting is idempotent.
    EXPECT_EQ(again.value(), formatted.value());
}

// The laid-out fixture must come back byte for byte, and judged against the fixture roster it must
// yield no convention findings at all.
TEST(DocumentFormat, ADocumentInTheLayoutIsAFixedPointAndHoldsEveryConvention) {
    const auto formatted = format_document(kLaidOut);
    ASSERT_TRUE(formatted) << formatted.error().message;
    EXPECT_EQ(formatted.value(), kLaidOut);
    const auto records = read_restaurants(kLaidOut);
    ASSERT_TRUE(records);
    EXPECT_EQ(convention_findings(formatted.value(), records.value(), admin_cli::testing::fixture_roster()),
              (std::vector<admin_cli::document::Finding>{}));
}

TEST(DocumentFormat, OtherLayoutsOfADocumentFormatToItsBytes) {
    const struct {
        std::string name;
        std::string text;
    } cases[] = {
        {"minified on one line", minified(kLaidOut)},
        {"indented with spaces", replaced_all(replaced_all(kLaidOut, "\t", "  "), "\":", "\" :")},
        {"carriage returns", replaced_all(kLaidOut, "\n", "\r\n")},
        {"keys reversed at every level", rewritten(reverse_keys)},
        {"entries without a token in array form", rewritten(to_array_form)},
        {"entries one to a line", rewritten([](Node&) {})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Guards against a variant that changed nothing, which would make the test pass vacuously.
        ASSERT_NE(c.text, kLaidOut);
        const auto formatted = format_document(c.text);
        ASSERT_TRUE(formatted) << formatted.error().message;
        // first_differing_line gives 0 only for identical texts, and on failure it reports the
        // line where they part instead of dumping both documents.
        EXPECT_EQ(first_differing_line(formatted.value(), kLaidOut), 0u);
        expect_sound(c.text, c.name);
    }
}

// The cases show the canonical order. In the second case, name, address, email and phone come
// before schedule, and unknown keys follow in their given order (`x-b`, then `x-a`). Days keep
// their order among week days, both `Monday` keys stay, and other day keys go last. The array-form
// `Sunday` expands to `{"closed":true}`, and the entry stays compact. In the third case, a place
// id makes an entry expanded while null placeholders are dropped. In the fourth, a token does the
// same.
TEST(DocumentFormat, SmallDocumentsWithTheirExactOutput) {
    const struct {
        std::string name;
        std::string text;
        std::string formatted;
    } cases[] = {
        {"an empty document", " [ ] ", "[\n]\n"},
        {"keys in order, unknown keys last at every level, repeated day keys both kept, scalars as written",
         R"([{"x-b":1.50e+3,"schedule":{"Holiday":{"closed":true},"Sunday":[true],)"
         R"("Monday":{"x-day":[],"rules":[{"x-rule":null,"closingTime":{"minutes":0,"hours":17},"openingTime":[9,0]}],"closed":false},)"
         R"("Mon\u0064ay":{"closed":true,"rules":[]}},"x-a":"a\"b","phone":null,"email":"e","n\u0061me":"N\u00e4","address":"A"}])",
         "[\n"
         R"(	{"n\u0061me":"N\u00e4","address":"A","email":"e","phone":null,"schedule":{"Monday":{"closed":false,)"
         R"("rules":[{"openingTime":{"hours":9,"minutes":0},"closingTime":{"hours":17,"minutes":0},"x-rule":null}],"x-day":[]},)"
         R"("Mon\u0064ay":{"closed":true,"rules":[]},"Sunday":{"closed":true},"Holiday":{"closed":true}},"x-b":1.50e+3,"x-a":"a\"b"})"
         "\n]\n"},
        {"an entry in array form with a place id: expanded, the null placeholder left out",
         R"([["N","A","e",null,"P",{"Tuesday":[false,[[[9,0],[17,30]]]],"Monday":[]}],["M","B","f",null,null]])",
         "[\n"
         "\t{\n"
         "\t\t\"name\": \"N\",\n"
         "\t\t\"address\": \"A\",\n"
         "\t\t\"email\": \"e\",\n"
         "\t\t\"googlePlaceId\": \"P\",\n"
         "\t\t\"schedule\": {\n"
         "\t\t\t\"Monday\": {\n"
         "\t\t\t},\n"
         "\t\t\t\"Tuesday\": {\n"
         "\t\t\t\t\"closed\": false,\n"
         "\t\t\t\t\"rules\": [\n"
         "\t\t\t\t\t{\n"
         "\t\t\t\t\t\t\"openingTime\": { \"hours\": 9, \"minutes\": 0 },\n"
         "\t\t\t\t\t\t\"closingTime\": { \"hours\": 17, \"minutes\": 30 }\n"
         "\t\t\t\t\t}\n"
         "\t\t\t\t]\n"
         "\t\t\t}\n"
         "\t\t}\n"
         "\t},\n"
         "\t{\"name\":\"M\",\"address\":\"B\",\"email\":\"f\"}\n"
         "]\n"},
        {"an unknown key holding an object in an expanded entry: as given, after the known keys",
         R"([{"name":"N","x":{"a":[1,{"b":null}],"c":{}},"googlePlaceId":null,"address":"A","email":"e","token":"t"}])",
         "[\n"
         "\t{\n"
         "\t\t\"name\": \"N\",\n"
         "\t\t\"address\": \"A\",\n"
         "\t\t\"token\": \"t\",\n"
         "\t\t\"email\": \"e\",\n"
         "\t\t\"googlePlaceId\": null,\n"
         "\t\t\"x\": {\"a\":[1,{\"b\":null}],\"c\":{}}\n"
         "\t}\n"
         "]\n"},
        {"values below the layout's levels keep their own lines, CR LF made LF; known levels are laid out",
         "[{\"name\":\"N\",\"address\":\"A\",\"email\":\"e\",\"token\":[\r\n  1,\r\n  [2]\r\n],\"schedule\":{\"Monday\":{\"closed\":false,\"x\":{ \"y\" :\r\n"
         "[ ] },\"rules\":[{\"openingTime\":{\"hours\":9,\"minutes\":0,\"z\":[3]},\"closingTime\":[17,0]}]}}}]",
         "[\n"
         "\t{\n"
         "\t\t\"name\": \"N\",\n"
         "\t\t\"address\": \"A\",\n"
         "\t\t\"token\": [\n  1,\n  [2]\n],\n"
         "\t\t\"email\": \"e\",\n"
         "\t\t\"schedule\": {\n"
         "\t\t\t\"Monday\": {\n"
         "\t\t\t\t\"closed\": false,\n"
         "\t\t\t\t\"rules\": [\n"
         "\t\t\t\t\t{\n"
         "\t\t\t\t\t\t\"openingTime\": {\n"
         "\t\t\t\t\t\t\t\"hours\": 9,\n"
         "\t\t\t\t\t\t\t\"minutes\": 0,\n"
         "\t\t\t\t\t\t\t\"z\": [3]\n"
         "\t\t\t\t\t\t},\n"
         "\t\t\t\t\t\t\"closingTime\": { \"hours\": 17, \"minutes\": 0 }\n"
         "\t\t\t\t\t}\n"
         "\t\t\t\t],\n"
         "\t\t\t\t\"x\": { \"y\" :\n[ ] }\n"
         "\t\t\t}\n"
         "\t\t}\n"
         "\t}\n"
         "]\n"},
    };
    // Besides the exact bytes, each case must keep its records and be a fixed point. The last case
    // shows values below the known levels, like the token array, kept line for line with CR LF
    // turned into LF.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto formatted = format_document(c.text);
        ASSERT_TRUE(formatted) << formatted.error().message;
        EXPECT_EQ(formatted.value(), c.formatted);
        expect_sound(c.text, c.name);
    }
}

// Values nested deep below the layout's levels are written as given, not a tab deeper a level:
// the output stays within twice the input (it once grew with the square of the depth).
TEST(DocumentFormat, DeepValuesBelowTheLayoutDoNotGrow) {
    // Two thousand brackets nest a thousand levels deep. Each of the twenty entries carries this
    // twice: as its token and inside an unknown key.
    const std::string deep = std::string(1000, '[') + std::string(1000, ']');
    std::string text = "[";
    for (int n = 0; n < 20; ++n) {
        text += std::string(n == 0 ? "" : ",") + R"({"name":"N)" + std::to_string(n) +
                R"(","address":"A","email":"e","token":)" + deep + R"(,"x-deep":{"a":)" + deep + "}}";
    }
    text += "]";
    const auto formatted = format_document(text);
    ASSERT_TRUE(formatted) << formatted.error().message;
    // A tab added per nesting level would make each deep value grow with the square of its depth
    // and overshoot this bound many times over.
    EXPECT_LT(formatted.value().size(), 2 * text.size());
    expect_sound(text, "deep values");
}

TEST(DocumentFormat, RecordsStayTheSameOverOtherDocuments) {
    const std::string paths[] = {"tests/fixtures/decode/registry.json", "tests/fixtures/tool/diff_old.json",
                                 "tests/fixtures/tool/diff_new.json", "tests/fixtures/tool/inconsistent_days.json"};
    // Each fixture is checked both as committed and minified, so that records and idempotence do
    // not depend on the fixture's own whitespace.
    for (const std::string& path : paths) {
        const std::string text = read_file(kSourceDir + "/" + path);
        expect_sound(text, path);
        expect_sound(minified(text), path + " minified");
    }
}

// The formatter's output need only satisfy the layout and block rules; other conventions may still
// fire, since formatting does not change content.
TEST(DocumentFormat, OutputOfAnotherLayoutHoldsTheLayoutConventions) {
    const std::string text = read_file(kSourceDir + "/tests/fixtures/tool/diff_new.json");
    const auto formatted = format_document(text);
    ASSERT_TRUE(formatted);
    const auto records = read_restaurants(formatted.value());
    ASSERT_TRUE(records);
    for (const auto& finding :
         convention_findings(formatted.value(), records.value(), admin_cli::testing::fixture_roster())) {
        EXPECT_NE(finding.rule, admin_cli::document::Rule::kLayout) << finding.message;
        EXPECT_NE(finding.rule, admin_cli::document::Rule::kBlocks) << finding.message;
    }
}

// `[] x` has text after the array. Each text must be refused both by the formatter and by the
// records reader.
TEST(DocumentFormat, ADocumentTheRecordsCannotReadIsRefusedWithTheirError) {
    const std::string texts[] = {
        R"([{"name":"N","address":"A"}])",                         // a missing field
        R"([{"name":"N","address":"A","email":"e","name":"M"}])",  // a repeated declared field
        R"([["N","A","e"],])",                                     // a syntax error
        R"({"name":"N"})",                                         // no array
        R"([] x)",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const auto formatted = format_document(text);
        ASSERT_FALSE(formatted);
        const auto records = read_restaurants(text);
        ASSERT_FALSE(records);
        // The formatter reports exactly the records reader's error, not one of its own.
        EXPECT_EQ(formatted.error(), records.error());
    }
}

TEST(DocumentFormat, FirstDifferingLine) {
    const struct {
        std::string text;
        std::string formatted;
        std::size_t line;
    } cases[] = {
        {"[\n]\n", "[\n]\n", 0},   {"[\n  ]\n", "[\n]\n", 2}, {"[\n]", "[\n]\n", 2},
        {"[\n]\n\n", "[\n]\n", 3}, {"[ ]\n", "[\n]\n", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(first_differing_line(c.text, c.formatted), c.line) << c.text;
}

// A small document in the layout: an expanded entry and a compact one.
const std::string kExpanded =
    "\t{\n"
    "\t\t\"name\": \"A\",\n"
    "\t\t\"address\": \"B\",\n"
    "\t\t\"token\": \"t\",\n"
    "\t\t\"email\": \"e@x.de\",\n"
    "\t\t\"googlePlaceId\": \"p\",\n"
    "\t\t\"schedule\": {\n"
    "\t\t\t\"Monday\": {\n"
    "\t\t\t\t\"closed\": false,\n"
    "\t\t\t\t\"rules\": [\n"
    "\t\t\t\t\t{\n"
    "\t\t\t\t\t\t\"openingTime\": { \"hours\": 11, \"minutes\": 30 },\n"
    "\t\t\t\t\t\t\"closingTime\": { \"hours\": 14, \"minutes\": 0 }\n"
    "\t\t\t\t\t}\n"
    "\t\t\t\t]\n"
    "\t\t\t},\n"
    "\t\t\t\"Tuesday\": {\n"
    "\t\t\t\t\"closed\": true,\n"
    "\t\t\t\t\"rules\": []\n"
    "\t\t\t}\n"
    "\t\t}\n"
    "\t}";
// Without a token or place id, an entry is expected on one line with no spaces, as kCompact is,
// while kExpanded has both keys.
const std::string kCompact =
    "\t{\"name\":\"C\",\"address\":\"D\",\"email\":\"f@x.de\",\"schedule\":{\"Monday\":{\"closed\":false,"
    "\"rules\":[{\"openingTime\":{\"hours\":9,\"minutes\":0},\"closingTime\":{\"hours\":17,\"minutes\":0}}]},"
    "\"Tuesday\":{\"closed\":true,\"rules\":[]}}}";
// kSmall ends in a line feed after the closing bracket, as formatter output does.
const std::string kSmall = "[\n" + kExpanded + ",\n" + kCompact + "\n]\n";

// What the formatter writes for `text` when every entry goes through its tree.
std::string formatted_through_trees(const std::string& text) {
    // The entries are read with offsets so that each tree carries its span into `text`. Each goes
    // through canonical_entry and append_entry against the same source text, giving the tree-built
    // output that format_document must equal.
    auto document = read_value(text, admin_cli::document::Positions::kOffsets);
    EXPECT_TRUE(document);
    std::string out = "[\n";
    const auto& entries = document.value().elements;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i > 0) out += ",\n";
        // Always passing true writes no comma after the entry: in the layout tests, write_entry
        // with false ends `\t},`. The `,\n` between entries is therefore added here.
        admin_cli::document::append_entry(admin_cli::document::canonical_entry(entries[i]), true, text, out);
    }
    // With no entries the result is `[\n]\n`, with no empty line inside the brackets.
    return out + (entries.empty() ? "]\n" : "\n]\n");
}

// The texts of the entries of `text`.
std::vector<std::string_view> entry_texts(std::string_view text) {
    // The views point into `text`, so the caller must keep that text alive as long as it uses
    // them. A span starts at the entry's opening brace, so the leading tab is not included.
    auto document = read_value(text, admin_cli::document::Positions::kOffsets);
    EXPECT_TRUE(document);
    std::vector<std::string_view> texts;
    for (const Node& entry : document.value().elements)
        texts.push_back(text.substr(entry.span.offset, entry.span.end_offset - entry.span.offset));
    return texts;
}

// Each case changes the small document in one way: `formatted` tells whether the result is still
// the formatter's output, `copied` whether every entry is then known to stand as it is written.
TEST(DocumentFormat, EntriesTakenAsTheyStandOnlyWhereTheirTreeWritesTheSameBytes) {
    const struct {
        std::string name;
        std::string from;
        std::string to;
        bool formatted;
        bool copied;
    } cases[] = {
        {"as it is", "", "", true, true},
        {"entry keys out of order", "\"address\": \"B\",\n\t\t\"token\": \"t\",",
         "\"token\": \"t\",\n\t\t\"address\": \"B\",", false, false},
        {"compact keys out of order", "\"name\":\"C\",\"address\":\"D\"", "\"address\":\"D\",\"name\":\"C\"", false,
         false},
        {"days out of order", "\"Monday\":{\"closed\":false,", "\"Wednesday\":{\"closed\":false,", false, false},
        {"a day given twice in order", "\"Tuesday\":{\"closed\":true,", "\"Monday\":{\"closed\":true,", true, true},
        {"a day given twice out of order", "\t\t\t}\n\t\t}\n\t}",
         "\t\t\t},\n\t\t\t\"Monday\": {\n\t\t\t\t\"closed\": true\n\t\t\t}\n\t\t}\n\t}", false, false},
        {"rule keys out of order",
         "\"openingTime\":{\"hours\":9,\"minutes\":0},\"closingTime\":{\"hours\":17,\"minutes\":0}",
         "\"closingTime\":{\"hours\":17,\"minutes\":0},\"openingTime\":{\"hours\":9,\"minutes\":0}", false, false},
        {"time keys out of order", "{ \"hours\": 11, \"minutes\": 30 }", "{ \"minutes\": 30, \"hours\": 11 }", false,
         false},
        {"day keys out of order", "\"closed\": true,\n\t\t\t\t\"rules\": []",
         "\"rules\": [],\n\t\t\t\t\"closed\": true", false, false},
        {"two spaces after a colon", "\"name\": \"A\"", "\"name\":  \"A\"", false, false},
        {"no space after a colon", "\"name\": \"A\"", "\"name\":\"A\"", false, false},
        {"a space at a line end", "\"name\": \"A\",\n", "\"name\": \"A\", \n", false, false},
        {"a tab too many", "\t\t\"name\"", "\t\t\t\"name\"", false, false},
        {"a tab too few", "\t\t\t\t]\n", "\t\t\t]\n", false, false},
        {"spaces for tabs", "\t\t\"email\"", "    \"email\"", false, false},
        {"a time over lines", "{ \"hours\": 11, \"minutes\": 30 }",
         "{\n\t\t\t\t\t\t\t\"hours\": 11,\n\t\t\t\t\t\t\t\"minutes\": 30\n\t\t\t\t\t\t}", false, false},
        {"a time without its inner spaces", "{ \"hours\": 11, \"minutes\": 30 }", "{\"hours\": 11, \"minutes\": 30}",
         false, false},
        {"a time in array form", "{ \"hours\": 11, \"minutes\": 30 }", "[11, 30]", false, false},
        {"a compact time in array form", "{\"hours\":9,\"minutes\":0}", "[9,0]", false, false},
        {"a rule in array form",
         "{\"openingTime\":{\"hours\":9,\"minutes\":0},\"closingTime\":{\"hours\":17,\"minutes\":0}}",
         "[{\"hours\":9,\"minutes\":0},{\"hours\":17,\"minutes\":0}]", false, false},
        {"a day in array form", "\"Tuesday\":{\"closed\":true,\"rules\":[]}", "\"Tuesday\":[true,[]]", false, false},
        {"an entry in array form", kCompact.substr(1),
         "[\"C\",\"D\",\"f@x.de\",null,null,{\"Tuesday\":{\"closed\":true,\"rules\":[]}}]", false, false},
        {"escapes in a string", "\"name\": \"A\"", "\"name\": \"\\u0041\\n\\\"\"", true, true},
        {"an escaped key", "\"name\": \"A\"", "\"n\\u0061me\": \"A\"", true, false},
        {"characters beyond ASCII", "\"address\": \"B\"",
         "\"address\": \"Stra\xC3\x9F"
         "e 1, M\xC3\xBCnster\"",
         true, true},
        {"numbers as written", "\"Tuesday\":{\"closed\":true,\"rules\":[]}}",
         "\"Tuesday\":{\"closed\":true,\"rules\":[]}},\"note\":[-0,1.50e+1,1E2]", true, true},
        {"a compact entry with a space", "\"name\":\"C\"", "\"name\": \"C\"", false, false},
        {"a compact entry with a token", "\"address\":\"D\",", "\"address\":\"D\",\"token\":\"x\",", false, false},
        {"an expanded entry without a token or place id",
         "\t\t\"token\": \"t\",\n\t\t\"email\": \"e@x.de\",\n\t\t\"googlePlaceId\": \"p\",\n",
         "\t\t\"email\": \"e@x.de\",\n", false, false},
        {"an unknown key as given", "\t\t}\n\t},", "\t\t},\n\t\t\"extra\": { \"a\" :[1,\n2] }\n\t},", true, true},
        {"an unknown key before a known one", "\t\t\"schedule\": {", "\t\t\"extra\": 1,\n\t\t\"schedule\": {", false,
         false},
        {"a carriage return in a value given as is", "\t\t}\n\t},", "\t\t},\n\t\t\"extra\": [1,\r\n2]\n\t},", false,
         false},
        {"carriage returns", "\n", "\r\n", false, false},
        {"an empty array with a space", "\"rules\": []", "\"rules\": [ ]", false, false},
        {"an empty line between entries", "},\n\t{\"name\"", "},\n\n\t{\"name\"", false, true},
        {"a space before the first entry", "[\n\t{", "[ \n\t{", false, true},
        {"no line feed at the end", "\n]\n", "\n]", false, true},
        {"a line after the end", "\n]\n", "\n]\n\n", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = c.from.empty() ? kSmall : replaced_all(kSmall, c.from, c.to);
        // Makes sure the replacement found its text, so no case silently tests the unchanged
        // document.
        ASSERT_TRUE(c.from.empty() || text != kSmall);
        const auto formatted = format_document(text);
        ASSERT_TRUE(formatted) << formatted.error().message;
        const std::string through_trees = formatted_through_trees(text);
        // Whatever the case, the formatter must produce the same bytes as writing every entry
        // through its tree.
        EXPECT_EQ(formatted.value(), through_trees);
        // The text is formatter output exactly when rewriting through the trees reproduces it byte
        // for byte.
        EXPECT_EQ(through_trees == text, c.formatted);
        bool all_stand = true;
        for (const std::string_view entry : entry_texts(text)) {
            // Each entry that stands must, written from its canonical tree against its own text,
            // give back its bytes plus the leading tab its span leaves out. The escaped-key case
            // shows an entry whose output equals its text even though stands_formatted refuses it.
            const bool stands = stands_formatted(entry);
            all_stand = all_stand && stands;
            if (!stands) continue;
            const auto tree = read_value(entry, admin_cli::document::Positions::kOffsets);
            ASSERT_TRUE(tree);
            EXPECT_EQ(admin_cli::document::write_entry(admin_cli::document::canonical_entry(tree.value()), true, entry),
                      "\t" + std::string(entry));
        }
        // `copied` holds only if every entry of the text stands as it is written.
        EXPECT_EQ(all_stand, c.copied);
    }
}

// A document of many pieces, one entry amid it not in the layout: the pieces copied from the text
// and the ones made afresh join as the trees would write them, each piece of whole lines.
TEST(DocumentFormat, PiecesCopiedAndMadeJoinAsTheTreesWriteThem) {
    std::string text = "[\n";
    // The count makes the text more than twice kFormatPiece long, so it must be split into several
    // pieces. The added three entries leave some slack beyond that length.
    const std::size_t count = 2 * admin_cli::document::kFormatPiece / kExpanded.size() + 3;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& entry = i % 2 == 0 ? kExpanded : kCompact;
        // In the middle entry, a space is put after `"A"` wherever it occurs, so one line leaves
        // the layout while the others can still be copied as they are.
        text += (i == count / 2 ? replaced_all(entry, "\"A\"", "\"A\" ") : entry) + (i + 1 < count ? ",\n" : "\n]\n");
    }
    std::string joined;
    std::size_t pieces = 0;
    const auto written = admin_cli::document::write_formatted(text, [&](std::string_view piece) {
        ++pieces;
        // Each piece must end at a line end, which means pieces are made of whole lines.
        EXPECT_EQ(piece.back(), '\n');
        joined += piece;
        return true;
    });
    ASSERT_TRUE(written);
    EXPECT_GT(pieces, 2u);
    // Joining the pieces must give exactly what the trees write. Since one entry changes, that
    // output differs from the input.
    EXPECT_EQ(joined, formatted_through_trees(text));
    EXPECT_NE(joined, text);
}

// The repeated day keys of small documents, found whether the key is written as it is or with an
// escape, for week days and other day keys alike, and not where a text merely reads like a day.
TEST(DocumentFormat, RepeatedDayKeysAreFoundHoweverTheyAreWritten) {
    // Builds a one-line entry with the given name and days. The day objects themselves are
    // identical, so only the keys differ between cases.
    const auto entry = [](std::string_view name, std::string_view days) {
        return "{\"name\":\"" + std::string(name) + "\",\"address\":\"A\",\"email\":\"e\",\"schedule\":{" +
               std::string(days) + "}}";
    };
    const std::string day = "{\"closed\":true,\"rules\":[]}";
    const struct {
        std::string name;
        std::string text;
        std::vector<std::pair<std::string, std::size_t>> repeated;  // key, entry
    } cases[] = {
        {"none", "[" + entry("N", "\"Monday\":" + day + ",\"Tuesday\":" + day) + "]", {}},
        {"a name that reads like a day", "[" + entry("Monday", "\"Monday\":" + day) + "]", {}},
        {"a week day twice", "[" + entry("N", "\"Monday\":" + day + ",\"Monday\":" + day) + "]", {{"Monday", 1}}},
        {"a week day escaped",
         "[" + entry("N", "\"Monday\":" + day + ",\"Mo\\u006eday\":" + day) + "]",
         {{"Monday", 1}}},
        {"another day key twice",
         "[" + entry("N", "\"Feiertag\":" + day + ",\"Feiertag\":" + day) + "]",
         {{"Feiertag", 1}}},
        {"three times in the second entry",
         "[" + entry("N", "\"Sunday\":" + day) + "," +
             entry("M", "\"Sunday\":" + day + ",\"Sunday\":" + day + ",\"Sunday\":" + day) + "]",
         {{"Sunday", 2}, {"Sunday", 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The reader yields entries one at a time, and the watch sees each one. The watch is made
        // from the same text so that it can examine how each key is written.
        admin_cli::document::EntryReader reader(c.text, admin_cli::document::EntryReader::Read::kRecords);
        admin_cli::document::DayKeyWatch watch(c.text);
        admin_cli::document::DocumentEntry read;
        while (reader.next(read)) watch.look(read);
        // next returns false both at the end and on failure, so only failed() tells the two apart.
        ASSERT_FALSE(reader.failed()) << reader.error().message;
        std::vector<std::pair<std::string, std::size_t>> found;
        // repeated() is called on an rvalue, so it consumes the watch. Every occurrence after the
        // first is reported with a 1-based entry number: three `Sunday` keys in entry 2 give two
        // pairs. An escaped key is reported decoded, as `Monday`.
        for (const auto& repeated : std::move(watch).repeated()) found.emplace_back(repeated.key, repeated.entry);
        EXPECT_EQ(found, c.repeated);
    }
}

}  // namespace
