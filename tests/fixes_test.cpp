// Fixes: which findings carry which, and a fixture document mended by them, safe fixes alone or
// with the unsafe ones, in rounds where fixes overlap.
#include "document/fixes.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/format.hpp"
#include "document/judge.hpp"
#include "support.hpp"

namespace {

using admin_cli::document::fix_document;
using admin_cli::document::FixResult;
using admin_cli::document::FixSafety;
using admin_cli::document::judge_document;
using admin_cli::document::Rule;
using admin_cli::document::rule_fix;
using admin_cli::testing::fixture_roster;
using admin_cli::testing::kSourceDir;
using admin_cli::testing::read_file;
using admin_cli::testing::replaced_all;

// The fixture document, which holds every check and convention against the fixture roster.
const std::string& fixture() {
    static const std::string text = read_file(kSourceDir + "/tests/fixtures/registry/registry.json");
    return text;
}

// The fixture with its first `from` (which it holds) put as `to`.
std::string broken(std::string_view from, std::string_view to) {
    std::string text = fixture();
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// What fixing gives: the text and the three counts.
struct Mended {
    std::string text;
    std::size_t fixed;
    std::size_t remaining;
    std::size_t unsafe_remaining;
};

struct FixCase {
    const char* what;
    std::string text;
    Mended safe;    // --fix
    Mended unsafe;  // --fix --unsafe-fixes
};

const std::string kNameTwoSpaces = R"("name": "Gasthaus  Eiche")";
const std::string kNameDecomposed = "\"name\": \"Gasthaus Eiche\xCC\x81\"";  // e + U+0301
const std::string kNameComposed = "\"name\": \"Gasthaus Eich\xC3\xA9\"";     // U+00E9

std::vector<FixCase> fix_cases() {
    const std::string name = R"("name": "Gasthaus Eiche")";
    const std::string spaces = broken(name, kNameTwoSpaces);
    const std::string hidden = broken(name, "\"name\": \"Gasthaus Eiche\xE2\x80\x8B\"");  // U+200B
    const std::string decomposed = broken(name, kNameDecomposed);
    const std::string both = broken(name, "\"name\": \"Gasthaus  Eiche\xCC\x81\"");
    const std::string both_safe = broken(name, "\"name\": \"Gasthaus  Eich\xC3\xA9\"");
    const std::string address = broken("Lindenweg 3, 04109 Leipzig", "Lindenweg 4, 04109 Leipzig");
    const std::string tag = broken("info+ZumGoldenenHirsch@", "info+ZumGoldenen@");
    const std::string crlf = replaced_all(fixture(), "\n", "\r\n");
    const std::string indented = broken("\t\t\"address\": \"Uferweg 1", "  \"address\": \"Uferweg 1");
    const std::string hours = broken(R"("hours":12,"minutes":0},"closingTime":{"hours":21)",
                                     R"("hours":12,"minutes":0},"closingTime":{"hours":25)");
    const std::string unreadable = fixture().substr(0, 100);
    return {
        {"in the layout", fixture(), {fixture(), 0, 0, 0}, {fixture(), 0, 0, 0}},
        {"name-not-nfc: safe, the name in NFC",
         decomposed,
         {broken(name, kNameComposed), 1, 0, 0},
         {broken(name, kNameComposed), 1, 0, 0}},
        {"name-spaces: unsafe, runs of spaces made one", spaces, {spaces, 0, 1, 1}, {fixture(), 1, 0, 0}},
        {"name-hidden-characters: unsafe, removed", hidden, {hidden, 0, 1, 1}, {fixture(), 1, 0, 0}},
        // Both fixes mend the one name: the second waits for the round after the first.
        {"overlapping fixes, in two rounds", both, {both_safe, 1, 1, 1}, {broken(name, kNameComposed), 2, 0, 0}},
        // The roster's value, and the failed check that the differing value caused goes with it.
        {"roster: unsafe, the roster's value", address, {address, 0, 2, 1}, {fixture(), 1, 0, 0}},
        // The alias's tag differs from the roster too: the roster's value mends both.
        {"alias: unsafe", tag, {tag, 0, 3, 2}, {fixture(), 1, 0, 0}},
        {"encoding: safe, CR LF line ends are the layout's", crlf, {fixture(), 1, 0, 0}, {fixture(), 1, 0, 0}},
        {"layout: safe, format's result", indented, {fixture(), 1, 0, 0}, {fixture(), 1, 0, 0}},
        // The hours, the roster's schedule that differs from them and the failed check.
        {"hours above 23: no fix", hours, {hours, 0, 3, 0}, {hours, 0, 3, 0}},
        {"a text that does not read comes back as it is", unreadable, {unreadable, 0, 1, 0}, {unreadable, 0, 1, 0}},
    };
}

void expect_mended(const FixResult& result, const Mended& expected) {
    EXPECT_EQ(result.text, expected.text);
    EXPECT_EQ(result.fixed, expected.fixed);
    EXPECT_EQ(result.remaining, expected.remaining);
    EXPECT_EQ(result.unsafe_remaining, expected.unsafe_remaining);
}

TEST(FixDocument, SafeFixesAloneOrWithTheUnsafeOnes) {
    for (const FixCase& c : fix_cases()) {
        SCOPED_TRACE(c.what);
        {
            SCOPED_TRACE("safe fixes");
            expect_mended(fix_document("f.json", c.text, fixture_roster(), false), c.safe);
        }
        {
            SCOPED_TRACE("unsafe fixes too");
            expect_mended(fix_document("f.json", c.text, fixture_roster(), true), c.unsafe);
        }
    }
}

// Every fix is of its rule's safety, its edits in order, none overlapping another, each on the
// bytes its span names; a fixed text that reads is in the layout.
TEST(FixDocument, FixesKeepTheirRulesSafetyAndTheResultIsInTheLayout) {
    for (const FixCase& c : fix_cases()) {
        SCOPED_TRACE(c.what);
        const auto judged = judge_document("f.json", c.text, fixture_roster());
        for (const auto& finding : judged.findings.findings) {
            if (!finding.fix) continue;
            EXPECT_EQ(finding.fix->safety, rule_fix(finding.rule)) << finding.message;
            std::size_t end = 0;
            for (const auto& edit : finding.fix->edits) {
                EXPECT_LE(end, edit.span.offset);
                EXPECT_LE(edit.span.end_offset, c.text.size());
                end = edit.span.end_offset;
            }
        }
        const FixResult fixed = fix_document("f.json", c.text, fixture_roster(), true);
        const auto formatted = admin_cli::document::format_document(fixed.text);
        if (formatted.ok()) {
            EXPECT_EQ(formatted.value(), fixed.text);
        }
    }
}

// The edits of the layout's fix are whole lines, from the first that differs to the last.
TEST(FixDocument, TheLayoutsFixEditsTheLinesThatDiffer) {
    const std::string text = broken("\t\t\"address\": \"Uferweg 1", "  \"address\": \"Uferweg 1");
    const auto judged = judge_document("f.json", text, fixture_roster());
    ASSERT_FALSE(judged.findings.findings.empty());
    const auto& finding = judged.findings.findings.front();
    ASSERT_EQ(finding.rule, Rule::kLayout);
    ASSERT_TRUE(finding.fix);
    ASSERT_EQ(finding.fix->edits.size(), 1U);
    const auto& edit = finding.fix->edits.front();
    EXPECT_EQ(text.substr(edit.span.offset, edit.span.end_offset - edit.span.offset),
              "  \"address\": \"Uferweg 1, 99084 Erfurt\",\n");
    EXPECT_EQ(edit.replacement, "\t\t\"address\": \"Uferweg 1, 99084 Erfurt\",\n");
    EXPECT_EQ(edit.span.line, 4U);
    EXPECT_EQ(edit.span.column, 1U);
    EXPECT_EQ(edit.span.end_line, 5U);
    EXPECT_EQ(edit.span.end_column, 1U);
}

// The rules whose findings a person must settle carry no fix.
TEST(FixDocument, RulesWhereAPersonMustChooseHaveNoFix) {
    for (const Rule rule : {Rule::kRepeatedAlias, Rule::kRepeatedPlaceId, Rule::kRepeatedAddress, Rule::kSimilarNames,
                            Rule::kHoursAbove23, Rule::kMinutesAbove59, Rule::kOverlappingIntervals, Rule::kFailedCheck,
                            Rule::kReadError})
        EXPECT_EQ(rule_fix(rule), FixSafety::kNone) << admin_cli::document::rule_id(rule);
}

}  // namespace
