// The judge of a whole text: what it says of entries that share values, however many entries the
// text holds and however short their values (the record rules keep views of the records they judged).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/findings.hpp"
#include "document/judge.hpp"
#include "support.hpp"

namespace {

using admin_cli::document::Finding;
using admin_cli::document::judge_document;
using admin_cli::document::Rule;

// A compact entry whose name, address and alias hold `n` and are short.
std::string entry(int n, int alias) {
    const std::string id = std::to_string(n);
    return "\t{\"name\":\"R" + id + "\",\"address\":\"Weg " + id + ", 10115 B\",\"email\":\"x+r" +
           std::to_string(alias) + "@a.de\",\"schedule\":{}}";
}

std::vector<std::string> messages_of(const std::vector<Finding>& findings, Rule rule) {
    std::vector<std::string> messages;
    for (const Finding& finding : findings) {
        if (finding.rule == rule) messages.push_back(finding.message);
    }
    return messages;
}

TEST(JudgeDocument, OnlyTheEntryThatRepeatsAValueIsNamedWithTheEntryThatHadItFirst) {
    for (const int entries : {2, 3, 17, 100}) {
        std::string text = "[\n";
        for (int n = 1; n <= entries; ++n) {
            text += entry(n, n == entries ? 1 : n);
            text += n == entries ? "\n" : ",\n";
        }
        text += "]\n";
        const auto judged = judge_document("f.json", text, admin_cli::testing::fixture_roster());
        const auto& findings = judged.findings.findings;
        const std::string last = std::to_string(entries);
        EXPECT_EQ(messages_of(findings, Rule::kRepeatedAlias),
                  std::vector<std::string>{"entry `" + last + "` at line `" + std::to_string(entries + 1) +
                                           "`: e-mail alias \"x+r1@a.de\" is also that of entry `1` at line `2`, "
                                           "\"R1\""})
            << entries << " entries";
        EXPECT_EQ(messages_of(findings, Rule::kRepeatedAddress), std::vector<std::string>{}) << entries;
        EXPECT_EQ(judged.decoded.records.size(), static_cast<std::size_t>(entries));
    }
}

}  // namespace
