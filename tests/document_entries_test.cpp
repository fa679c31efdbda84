// The entry reader: a tree read into the storage of the one before it is the tree read afresh.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "document/entries.hpp"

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

// Every field of a tree, nested in brackets.
std::string render(const Node& node) {
    std::string out = std::to_string(static_cast<int>(node.kind)) + " <" + node.written + "|" + node.text + "|" +
                      std::to_string(node.number) + (node.flag ? "|t" : "|f") + "|" + std::to_string(node.span.line) +
                      "|" + span_text(node.span) + ">";
    for (const Member& member : node.members) {
        out += " {" + member.key + "|" + member.written_key + "|" + span_text(member.key_span) + ": " +
               render(member.value) + "}";
    }
    for (const Node& element : node.elements) out += " [" + render(element) + "]";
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

}  // namespace
