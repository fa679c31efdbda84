// The layout judge and writer: the committed document and small documents read and written back
// byte for byte, and a table of layout faults, each a small change to a sound document, with the
// faults and entries that the judge finds (or the reader's error, for a text that is no JSON).
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "document/entries.hpp"
#include "document/layout.hpp"
#include "support.hpp"

namespace {

using admin_cli::document::DocumentEntry;
using admin_cli::document::DocumentLayout;
using admin_cli::document::EntryLayout;
using admin_cli::document::EntryReader;
using admin_cli::document::judge_layout;
using admin_cli::document::Layout;
using admin_cli::document::Member;
using admin_cli::document::Node;
using admin_cli::document::write_document;
using admin_cli::document::write_entry;

// An expanded entry (lines 2 to 20) and a compact one (line 21).
const std::string kExpandedEntry =
    "\t{\n"
    "\t\t\"name\": \"Gasthaus Zur Linde\",\n"
    "\t\t\"token\": \"a.b.c\",\n"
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
    "\t\t\t\"Sunday\": {\n"
    "\t\t\t\t\"closed\": true,\n"
    "\t\t\t\t\"rules\": []\n"
    "\t\t\t}\n"
    "\t\t}\n"
    "\t}";
// The compact entry takes a single line, with a non-ASCII name given as UTF-8 bytes, so columns in
// the fault table are counted in bytes.
const std::string kCompactEntry =
    "\t{\"name\":\"Kleine M\xc3\xb6we\",\"phone\":\"+49 151 2345678\",\"schedule\":{\"Monday\":{\"closed\":false,"
    "\"rules\":[{\"openingTime\":{\"hours\":9,\"minutes\":0},\"closingTime\":{\"hours\":18,\"minutes\":0}}]}}}";
const std::string kDocument = "[\n" + kExpandedEntry + ",\n" + kCompactEntry + "\n]\n";

// The faults, one to a line, then the entries the layout shows: their layout, first line, and
// whether broken; or the reader's error.
std::string render(const DocumentLayout& judged) {
    // Faults come first, one to a line. If the reader failed, its error and position follow and no
    // entries are listed. Otherwise a line like `entries: expanded 2 compact 21 (broken)` follows.
    std::string out;
    for (const auto& fault : judged.faults) out += fault.message + "\n";
    // Returns at once on a reader error, so the entries of a text that does not read are never
    // listed.
    if (const auto& error = judged.error) {
        return out + "does not read: " + error->message + " @" + std::to_string(error->span.line) + ":" +
               std::to_string(error->span.column) + "\n";
    }
    out += "entries:";
    for (const EntryLayout& entry : judged.entries) {
        // Entries that are not shown are skipped, and each shown one is listed by layout and the
        // line it starts on.
        if (!entry.shown) continue;
        out += std::string(entry.layout == Layout::kExpanded ? " expanded " : " compact ") +
               std::to_string(entry.span.line) + (entry.sound ? "" : " (broken)");
    }
    return out + "\n";
}

// The entries' trees, as the entry reader gives them.
std::vector<Node> trees_of(std::string_view text) {
    // Reads only the trees. The one DocumentEntry is reused for every entry, and each tree is
    // moved out before the next read overwrites it.
    std::vector<Node> trees;
    EntryReader reader(text, EntryReader::Read::kTrees);
    DocumentEntry entry;
    while (reader.next(entry)) trees.push_back(std::move(entry.tree));
    // next stops both at the end and on failure, so failed() is checked once the loop is over.
    EXPECT_FALSE(reader.failed()) << reader.error().message;
    return trees;
}

std::string replaced(std::string text, std::string_view from, std::string_view to) {
    // Only the first occurrence is replaced. If the fixture lacks `from`, the test fails but the
    // text comes back unchanged, so the case still runs and reports its rendering.
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << "fixture lacks " << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Whatever the operators' data, the document the build embeds stands in its layout: every entry
// the records reader reads is judged, and sound.
TEST(DocumentLayout, TheEmbeddedDocumentReadsAndWritesBackByteForByte) {
    // This is the built document, not a fixture, so whatever the document holds, its layout and
    // write-back are checked.
    const std::string text = admin_cli::testing::read_file(admin_cli::testing::kBuiltDocument);
    const DocumentLayout judged = judge_layout(text);
    EXPECT_TRUE(judged.faults.empty() && !judged.error) << render(judged);
    const auto records = admin_cli::models::restaurant::read_restaurants(text);
    ASSERT_TRUE(records.ok()) << records.error().message;
    // The judge must see every entry the records reader reads, neither more nor fewer.
    ASSERT_EQ(judged.entries.size(), records.value().size());
    for (const EntryLayout& entry : judged.entries)
        EXPECT_TRUE(entry.shown && entry.sound) << "entry at line " << entry.span.line;
    // Rewriting the trees must give back the text exactly, so any byte the writer would change
    // shows up here.
    EXPECT_EQ(write_document(trees_of(text)), text);
}

TEST(DocumentLayout, SmallDocumentsReadAndWriteBack) {
    // The roster's rows become compact entries after the one expanded entry, which checks the
    // compact block at the roster's own size.
    std::string roster = "[\n" + kExpandedEntry;
    for (const auto& row : admin_cli::testing::fixture_roster()) {
        roster += ",\n" + admin_cli::testing::compact_entry(row);
    }
    roster += "\n]\n";
    const struct {
        std::string_view label;
        std::string text;
    } cases[] = {
        {"both layouts", kDocument},
        {"an expanded entry alone", "[\n" + kExpandedEntry + "\n]\n"},
        {"the roster in the compact block", roster},
        {"no entries", "[\n]\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.label));
        const DocumentLayout judged = judge_layout(c.text);
        EXPECT_TRUE(judged.faults.empty() && !judged.error) << render(judged);
        // Every case must be judged without faults and must come back byte for byte through its
        // trees, including the empty document `[\n]\n`.
        EXPECT_EQ(write_document(trees_of(c.text)), c.text);
    }
}

// The layout an entry is written in follows its keys, not the layout it was read in.
TEST(DocumentLayout, WriterChoosesTheLayoutByTheKeys) {
    // These are the two entries of kDocument with their layouts swapped: the one with a token is
    // written compact, and the one without is written expanded.
    const std::string expanded_as_compact =
        "\t{\"name\":\"Gasthaus Zur Linde\",\"token\":\"a.b.c\",\"schedule\":{\"Monday\":{\"closed\":false,\"rules\":["
        "{\"openingTime\":{\"hours\":11,\"minutes\":30},\"closingTime\":{\"hours\":14,\"minutes\":0}}]},"
        "\"Sunday\":{\"closed\":true,\"rules\":[]}}}";
    const std::string compact_as_expanded =
        "\t{\n"
        "\t\t\"name\": \"Kleine M\xc3\xb6we\",\n"
        "\t\t\"phone\": \"+49 151 2345678\",\n"
        "\t\t\"schedule\": {\n"
        "\t\t\t\"Monday\": {\n"
        "\t\t\t\t\"closed\": false,\n"
        "\t\t\t\t\"rules\": [\n"
        "\t\t\t\t\t{\n"
        "\t\t\t\t\t\t\"openingTime\": { \"hours\": 9, \"minutes\": 0 },\n"
        "\t\t\t\t\t\t\"closingTime\": { \"hours\": 18, \"minutes\": 0 }\n"
        "\t\t\t\t\t}\n"
        "\t\t\t\t]\n"
        "\t\t\t}\n"
        "\t\t}\n"
        "\t}";
    const std::string text = "[\n" + expanded_as_compact + ",\n" + compact_as_expanded + "\n]\n";
    EXPECT_EQ(render(judge_layout(text)), "entries: compact 2 expanded 3\n");
    // The writer chooses by keys, so the swapped text is written out as kDocument, the token
    // making the first entry expanded.
    EXPECT_EQ(write_document(trees_of(text)), kDocument);

    // A place id alone is enough to make an entry expanded. The flag decides the trailing comma:
    // false gives `\t},` and true gives `\t}`.
    Node place_id_only = trees_of("[\n\t{\"googlePlaceId\":\"x\"}\n]\n").at(0);
    EXPECT_EQ(write_entry(place_id_only, false), "\t{\n\t\t\"googlePlaceId\": \"x\"\n\t},");
    EXPECT_EQ(write_entry(place_id_only, true), "\t{\n\t\t\"googlePlaceId\": \"x\"\n\t}");
}

// Scalars are written as they were written, whatever they decode to.
TEST(DocumentLayout, WriterWritesScalarsAsWritten) {
    // The nodes are built by hand, with no source text, so only `written` can determine what the
    // writer prints; `flag` is set on the boolean but not used for printing.
    const auto scalar = [](Node::Kind kind, std::string written) {
        Node node;
        node.kind = kind;
        node.written = std::move(written);
        return node;
    };
    // Decoded key and written key are the same here. The `note` member below sets them apart, and
    // the writer must print the escaped form.
    const auto member = [](std::string key, Node value) { return Member{key, key, std::move(value)}; };
    Node boolean = scalar(Node::Kind::kBoolean, "true");
    boolean.flag = true;
    Node time;
    time.kind = Node::Kind::kObject;
    time.members = {member("hours", scalar(Node::Kind::kNumber, "1.5e1")),
                    member("minutes", scalar(Node::Kind::kNumber, "-0"))};
    Node rules;
    rules.kind = Node::Kind::kArray;
    Node rule;
    rule.kind = Node::Kind::kObject;
    rule.members = {member("openingTime", time)};
    rules.elements = {rule};
    Node entry;
    entry.kind = Node::Kind::kObject;
    entry.members = {member("name", scalar(Node::Kind::kString, "Caf\\u00e9 \\\"Eck\\\"")),
                     Member{"note", "n\\u006fte", scalar(Node::Kind::kNull, "null")}, member("closed", boolean),
                     member("rules", rules)};
    // Compact output puts every member on one line with no spaces, keeps the given member order,
    // and prints `1.5e1`, `-0` and the escapes exactly as written.
    EXPECT_EQ(write_entry(entry, true),
              "\t{\"name\":\"Caf\\u00e9 \\\"Eck\\\"\",\"n\\u006fte\":null,\"closed\":true,"
              "\"rules\":[{\"openingTime\":{\"hours\":1.5e1,\"minutes\":-0}}]}");
    // Expanded, `rules` stands below the layout's levels (it is a day's key, not an entry's) and
    // was read from no text: it is written compact.
    entry.members.push_back(member("token", scalar(Node::Kind::kString, "")));
    // An empty-string token still makes the entry expanded. Members keep the order they were given
    // in, and the token, added last, is written last.
    EXPECT_EQ(write_entry(entry, true),
              "\t{\n"
              "\t\t\"name\": \"Caf\\u00e9 \\\"Eck\\\"\",\n"
              "\t\t\"n\\u006fte\": null,\n"
              "\t\t\"closed\": true,\n"
              "\t\t\"rules\": [{\"openingTime\":{\"hours\":1.5e1,\"minutes\":-0}}],\n"
              "\t\t\"token\": \"\"\n"
              "\t}");
}

// Counted before any entry is judged, from the lines alone: whatever the lines hold after "\t{",
// and whether they are entries or not.
TEST(DocumentLayout, EntryLinesAreTheLinesThatBeginAsAnEntryDoes) {
    const struct {
        std::string text;
        std::size_t expected;
    } cases[] = {
        {kDocument, 2}, {"", 0}, {"[\n]\n", 0}, {"[\n\t{}\n\t\t{\n \t{\n\t{ \"a\"\n\t[{}]\n]", 2}, {"\t{", 1},
    };
    // In the mixed case, `\t{}` and `\t{ "a"` count, while `\t\t{`, ` \t{` and `\t[{}]` do not,
    // which gives 2. A lone `\t{` with no line feed counts as 1.
    for (const auto& c : cases) {
        // The fault sink discards every fault: only the line count is checked.
        admin_cli::document::LayoutJudge judge(c.text, [](admin_cli::document::LayoutFault) {});
        EXPECT_EQ(judge.entry_lines(), c.expected) << c.text;
    }
}

// Lines follow kDocument's numbering. A change that breaks the JSON renders only the reader's
// error, after any faults of the lines before it. A change that keeps the JSON readable but breaks
// the layout marks its entry as broken. A change that moves or merges lines shifts the compact
// entry's line, as to 22 or 20.
TEST(DocumentLayout, Faults) {
    const struct {
        std::string_view label;
        std::string text;
        std::string expected;  // rendered
    } cases[] = {
        // A text that is no JSON is the reader's to report: a change that breaks the JSON shows
        // its error, and the faults of the lines before it.
        {"sound", kDocument, "entries: expanded 2 compact 21\n"},
        // Numbers of a time written expanded.
        {"zero", replaced(kDocument, "\"minutes\": 30", "\"minutes\": 0"), "entries: expanded 2 compact 21\n"},
        {"nineteen digits", replaced(kDocument, "\"minutes\": 30", "\"minutes\": 9999999999999999999"),
         "entries: expanded 2 compact 21\n"},
        {"twenty digits", replaced(kDocument, "\"minutes\": 30", "\"minutes\": 10000000000000000000"),
         "line `10` column `48`: expected a plain decimal integer\n"
         "entries: expanded 2 (broken) compact 21\n"},
        {"leading zero", replaced(kDocument, "\"minutes\": 30", "\"minutes\": 030"),
         "does not read: leading zero in number @10:49\n"},
        {"two zeros", replaced(kDocument, "\"minutes\": 0 }", "\"minutes\": 00 }"),
         "does not read: leading zero in number @11:49\n"},
        {"fraction", replaced(kDocument, "\"minutes\": 30", "\"minutes\": 30.0"),
         "line `10` column `48`: expected a plain decimal integer\n"
         "entries: expanded 2 (broken) compact 21\n"},
        {"exponent", replaced(kDocument, "\"minutes\": 30", "\"minutes\": 3e1"),
         "line `10` column `48`: expected a plain decimal integer\n"
         "entries: expanded 2 (broken) compact 21\n"},
        {"capital exponent", replaced(kDocument, "\"minutes\": 30", "\"minutes\": 3E1"),
         "line `10` column `48`: expected a plain decimal integer\n"
         "entries: expanded 2 (broken) compact 21\n"},
        {"sign", replaced(kDocument, "\"minutes\": 30", "\"minutes\": -30"),
         "line `10` column `48`: expected a plain decimal integer\n"
         "entries: expanded 2 (broken) compact 21\n"},
        {"plus", replaced(kDocument, "\"minutes\": 30", "\"minutes\": +30"),
         "does not read: expected a value @10:48\n"},
        {"no number", replaced(kDocument, "\"minutes\": 30", "\"minutes\": "),
         "does not read: expected a value @10:49\n"},
        {"a string for a number", replaced(kDocument, "\"minutes\": 30", "\"minutes\": \"30\""),
         "line `10` column `48`: expected a plain decimal integer\n"
         "entries: expanded 2 (broken) compact 21\n"},
        // Numbers written compact.
        {"compact zero", replaced(kDocument, "\"hours\":9,", "\"hours\":0,"), "entries: expanded 2 compact 21\n"},
        {"compact leading zero", replaced(kDocument, "\"hours\":9,", "\"hours\":09,"),
         "does not read: leading zero in number @21:121\n"},
        {"compact fraction", replaced(kDocument, "\"hours\":9,", "\"hours\":9.5,"),
         "line `21` column `120`: expected a string, a plain decimal integer, `true`, `false`, an object or an array\n"
         "entries: expanded 2 compact 21 (broken)\n"},
        {"compact exponent", replaced(kDocument, "\"hours\":9,", "\"hours\":9e0,"),
         "line `21` column `120`: expected a string, a plain decimal integer, `true`, `false`, an object or an array\n"
         "entries: expanded 2 compact 21 (broken)\n"},
        {"compact sign", replaced(kDocument, "\"hours\":9,", "\"hours\":-9,"),
         "line `21` column `120`: expected a string, a plain decimal integer, `true`, `false`, an object or an array\n"
         "entries: expanded 2 compact 21 (broken)\n"},
        {"compact twenty digits", replaced(kDocument, "\"hours\":9,", "\"hours\":10000000000000000000,"),
         "line `21` column `120`: expected a string, a plain decimal integer, `true`, `false`, an object or an array\n"
         "entries: expanded 2 compact 21 (broken)\n"},
        {"compact null", replaced(kDocument, "\"hours\":9,", "\"hours\":null,"),
         "line `21` column `120`: expected a string, a plain decimal integer, `true`, `false`, an object or an array\n"
         "entries: expanded 2 compact 21 (broken)\n"},
        // Strings, booleans and the other scalars.
        {"escape in a string", replaced(kDocument, "Zur Linde", "Zur \\\"Linde"),
         "line `3` column `11`: expected a string without escapes\n"
         "entries: expanded 2 (broken) compact 21\n"},
        {"tab in a string", replaced(kDocument, "Zur Linde", "Zur\tLinde"),
         "does not read: control character `U+0009` in string @3:24\n"},
        {"unterminated string", replaced(kDocument, "\"Gasthaus Zur Linde\",", "\"Gasthaus Zur Linde,"),
         "does not read: control character `U+000A` in string @3:31\n"},
        {"compact escape", replaced(kDocument, "Kleine", "Kl\\u0065ine"),
         "line `21` column `10`: expected a string without escapes\n"
         "entries: expanded 2 compact 21 (broken)\n"},
        {"capital boolean", replaced(kDocument, "\"closed\": true", "\"closed\": True"),
         "does not read: expected a value @16:15\n"},
        {"short boolean", replaced(kDocument, "\"closed\": false", "\"closed\": fals"),
         "does not read: invalid literal @7:19\n"},
        {"compact boolean", replaced(kDocument, "\"closed\":false", "\"closed\":tru"),
         "does not read: invalid literal @21:84\n"},
        // Commas and brackets.
        {"member without its comma", replaced(kDocument, "\"Gasthaus Zur Linde\",", "\"Gasthaus Zur Linde\""),
         "does not read: expected `,` or `}` @4:3\n"},
        {"comma after the last member", replaced(kDocument, "\"rules\": []\n", "\"rules\": [],\n"),
         "does not read: trailing comma @17:16\n"},
        {"comma after the last rule", replaced(kDocument, "\t\t\t\t\t}\n", "\t\t\t\t\t},\n"),
         "does not read: trailing comma @12:7\n"},
        {"rule without its closing brace", replaced(kDocument, "\t\t\t\t\t}\n", ""),
         "does not read: expected `,` or `}` @12:5\n"},
        {"day without its closing brace", replaced(kDocument, "\t\t\t},\n", ""),
         "does not read: expected `,` or `}` @14:4\n"},
        {"entry without its comma", replaced(kDocument, "\n\t},\n", "\n\t}\n"),
         "does not read: expected `,` or `]` @21:2\n"},
        {"comma after the last entry", replaced(kDocument, "}}}\n]", "}}},\n]"),
         "does not read: trailing comma @21:178\n"},
        {"compact entry with a trailing comma inside", replaced(kDocument, "}}}\n]", "},}}\n]"),
         "does not read: trailing comma @21:176\n"},
        {"no closing bracket", replaced(kDocument, "\n]\n", "\n"), "does not read: unexpected end of text @22:1\n"},
        {"no opening bracket", kCompactEntry + "\n]\n",
         "line `1`: expected the opening bracket `[` alone\n"
         "does not read: invalid type: map, expected a sequence @1:2\n"},
        {"empty document", "",
         "the document is empty\n"
         "does not read: unexpected end of text @1:1\n"},
        // The same faults in texts that read.
        {"a string for a boolean", replaced(kDocument, "\"closed\": true", "\"closed\": \"true\""),
         "line `16` column `15`: expected `true`, `false`, `[]`, or an opening bracket that ends the line\n"
         "entries: expanded 2 (broken) compact 21\n"},
        {"compact key with an escape", replaced(kDocument, "\t{\"name\":\"Kleine", "\t{\"na\\u006de\":\"Kleine"),
         "line `21` column `3`: expected a key as a string without escapes\n"
         "entries: expanded 2 compact 21 (broken)\n"},
        {"entry's comma on a line of its own", replaced(kDocument, "\n\t},\n", "\n\t}\n\t,\n"),
         "line `21`: expected an entry or the closing bracket `]` alone\n"
         "line `20`: entry `1` lacks its closing comma\n"
         "entries: expanded 2 compact 22\n"},
        {"closing bracket after the last entry", replaced(kDocument, "}}}\n]\n", "}}}]\n"),
         "line `21` column `178`: expected the end of the line after the entry\n"
         "the document has no closing bracket `]` on a line of its own\n"
         "entries: expanded 2 compact 21 (broken)\n"},
        // Tabs.
        {"member with one tab too many", replaced(kDocument, "\t\t\"token\"", "\t\t\t\"token\""),
         "line `4` column `1`: expected `2` tabs before an entry's key, found `3`\n"
         "entries: expanded 2 (broken) compact 21\n"},
        {"member with one tab too few", replaced(kDocument, "\t\t\"token\"", "\t\"token\""),
         "line `4` column `1`: expected `2` tabs before an entry's key, found `1`\n"
         "entries: expanded 2 (broken) compact 21\n"},
        {"rule with one tab too many", replaced(kDocument, "\t\t\t\t\t{\n", "\t\t\t\t\t\t{\n"),
         "line `9` column `1`: expected `5` tabs before a rule's opening brace, found `6`\n"
         "entries: expanded 2 (broken) compact 21\n"},
        {"closing bracket of the rules with one tab too few", replaced(kDocument, "\t\t\t\t]\n", "\t\t\t]\n"),
         "line `13` column `1`: expected `4` tabs before the closing bracket of the rules, found `3`\n"
         "entries: expanded 2 (broken) compact 21\n"},
        {"entry closed with two tabs", replaced(kDocument, "\n\t},\n", "\n\t\t},\n"),
         "line `20` column `1`: expected `1` tabs and a closing brace after the member without a comma on line `19`\n"
         "entries: expanded 2 (broken) compact 21\n"},
        // The closing lines of an entry and of its last member, each just off.
        {"entry closed without a tab", replaced(kDocument, "\n\t},\n", "\n},\n"),
         "line `20` column `1`: expected `1` tabs and a closing brace after the member without a comma on line `19`\n"
         "entries: expanded 2 (broken) compact 21\n"},
        {"entry's closing line with a space after it", replaced(kDocument, "\n\t},\n", "\n\t}, \n"),
         "line `20`: ends in a space or tab\nentries: expanded 2 (broken) compact 21\n"},
        {"entry's closing brace and its comma apart", replaced(kDocument, "\n\t},\n", "\n\t} ,\n"),
         "line `20` column `3`: expected the end of the line after the closing brace\n"
         "entries: expanded 2 (broken) compact 21\n"},
        {"last member closed with three tabs", replaced(kDocument, "\n\t\t}\n\t},\n", "\n\t\t\t}\n\t},\n"),
         "line `19` column `1`: expected `2` tabs and a closing brace after the member without a comma on line `18`\n"
         "entries: expanded 2 (broken) compact 21\n"},
        {"last member closed with one tab", replaced(kDocument, "\n\t\t}\n\t},\n", "\n\t}\n\t},\n"),
         "line `19` column `1`: expected `2` tabs and a closing brace after the member without a comma on line `18`\n"
         "line `20`: expected an entry or the closing bracket `]` alone\n"
         "entries: expanded 2 (broken) compact 21\n"},
        {"last member's closing line with a space after it", replaced(kDocument, "\n\t\t}\n\t},\n", "\n\t\t} \n\t},\n"),
         "line `19`: ends in a space or tab\nentries: expanded 2 (broken) compact 21\n"},
        {"last member and the entry closed on one line", replaced(kDocument, "\n\t\t}\n\t},\n", "\n\t\t}},\n"),
         "line `19` column `4`: expected the end of the line after the closing brace\n"
         "entries: expanded 2 (broken) compact 20\n"},
    };
    // Each case compares the full rendering, so the fault text, the order of faults, and each
    // entry's layout, line and soundness must all match.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.label));
        EXPECT_EQ(render(judge_layout(c.text)), c.expected);
    }
}

}  // namespace
