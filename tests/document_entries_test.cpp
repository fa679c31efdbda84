// The entry reader: a tree read into the storage of the one before it is the tree read afresh, and
// each way of reading gives what the others give of the same entries.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "document/entries.hpp"
#include "support.hpp"

namespace {

using admin_cli::document::DocumentEntry;
using admin_cli::document::EntryReader;
using admin_cli::document::Member;
using admin_cli::document::Node;
using admin_cli::document::Span;

std::string span_text(const Span& span) {
    return std::to_string(span.offset) + "-" + std::to_string(span.end_offset) + "@" + std::to_string(span.line) + ":" +
           std::to_string(span.column) + "-" + std::to_string(span.end_line) + ":" + std::to_string(span.end_column);
}

// The span's byte offsets alone, its lines and columns left out.
Span offsets_of(const Span& span) {
    Span offsets;
    offsets.offset = span.offset;
    offsets.end_offset = span.end_offset;
    return offsets;
}

// Every field of a tree, nested in brackets; with `lines` false the spans' offsets alone.
std::string render(const Node& node, bool lines = true) {
    const auto spanned = [&](const Span& span) { return span_text(lines ? span : offsets_of(span)); };
    std::string out = std::to_string(static_cast<int>(node.kind)) + " <" + node.written + "|" + node.text + "|" +
                      std::to_string(node.number) + (node.flag ? "|t" : "|f") + "|" + spanned(node.span) + ">";
    for (const Member& member : node.members) {
        out += " {" + member.key + "|" + member.written_key + "|" + spanned(member.key_span) + ": " +
               render(member.value, lines) + "}";
    }
    for (const Node& element : node.elements) out += " [" + render(element, lines) + "]";
    return out;
}

TEST(EntryReader, TreeInTheLastOnesStorageIsTheTreeReadAfresh) {
    // Entries that shrink, grow and change the kind of the value at the same place.
    const std::string text =
        "[\n"
        "\t{\"name\":\"A\\u00e9\",\"schedule\":{\"Monday\":{\"closed\":false,\"rules\":[{\"openingTime\":{\"hours\":9,"
        "\"minutes\":0}},{\"x\":[1,2,3]}]},\"Sunday\":{\"closed\":true,\"rules\":[]}}},\n"
        "\t{\"name\":5,\"schedule\":\"none\"},\n"
        "\t[\"n\",\"a\",\"e\",null,\"g\",{\"Monday\":[true,[]]}],\n"
        "\t{},\n"
        "\t{\"name\":{\"a\":[{}]},\"schedule\":{\"Monday\":{\"closed\":\"no\",\"rules\":{\"k\":false}}},\"z\":-1.5e3}\n"
        "]\n";
    for (const EntryReader::Read what : {EntryReader::Read::kTrees, EntryReader::Read::kSpans}) {
        EntryReader reused(text, what);
        EntryReader fresh(text, what);
        DocumentEntry entry;
        std::vector<std::string> seen;
        while (reused.next(entry)) {
            DocumentEntry afresh;
            ASSERT_TRUE(fresh.next(afresh));
            EXPECT_EQ(render(entry.tree), render(afresh.tree)) << "entry " << entry.number;
            seen.push_back(render(entry.tree));
        }
        EXPECT_FALSE(reused.failed());
        EXPECT_EQ(seen.size(), 5u);
    }
}

// Every way of reading, over documents of sound records and of a record that breaks its form:
// kRecordsAndTrees gives kRecords' records and first error with kSpans' trees of offsets alone (as
// kDecodedTrees gives them, lines and columns 0), and kTexts the entries' texts alone.
TEST(EntryReader, EveryWayOfReadingAgreesWithTheOthers) {
    using Read = EntryReader::Read;
    const std::string fixtures = admin_cli::testing::kSourceDir + "/tests/fixtures/decode/";
    for (const char* name : {"registry.json", "wrong_type.json"}) {
        const std::string text = admin_cli::testing::read_file(fixtures + name);
        ASSERT_FALSE(text.empty()) << name;
        EntryReader records(text, Read::kRecords);
        EntryReader both(text, Read::kRecordsAndTrees);
        EntryReader spans(text, Read::kSpans);
        EntryReader decoded(text, Read::kDecodedTrees);
        EntryReader texts(text, Read::kTexts);
        DocumentEntry record, entry, spanned, tree, alone;
        bool more = true;
        while (more) {
            more = records.next(record);
            ASSERT_EQ(both.next(entry), more) << name;
            if (!more) break;
            ASSERT_TRUE(spans.next(spanned) && decoded.next(tree) && texts.next(alone)) << name;
            EXPECT_EQ(entry.record, record.record) << name << " " << entry.number;
            EXPECT_EQ(entry.text, spanned.text);
            EXPECT_EQ(render(entry.tree), render(spanned.tree, false)) << name << " " << entry.number;
            EXPECT_EQ(render(tree.tree), render(spanned.tree, false)) << name << " " << entry.number;
            EXPECT_EQ(alone.text, spanned.text);
            EXPECT_EQ(render(alone.tree), render(Node())) << name << " " << entry.number;
        }
        ASSERT_EQ(both.failed(), records.failed()) << name;
        if (records.failed()) {
            EXPECT_EQ(both.error(), records.error()) << name;
            // A record that breaks its form is sound JSON: the trees go on past it.
            EXPECT_TRUE(decoded.next(tree) && texts.next(alone)) << name;
        }
    }
}

}  // namespace
