// The findings component: the one render call over the same files' findings in every form (a
// failed check a finding like the others, a read error the file's `error`), the text and JSON
// forms word for word, when findings fail a file, and the one quoting of texts in messages.
#include "document/finding_forms.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "document/findings.hpp"
#include "runner/stop.hpp"

namespace {

using admin_cli::document::add_check;
using admin_cli::document::FileFindings;
using admin_cli::document::Form;
using admin_cli::document::kStartOfText;
using admin_cli::document::render;
using admin_cli::document::RenderOptions;
using admin_cli::document::Rule;
using admin_cli::document::Span;
using admin_cli::runner::ComparedValues;
using admin_cli::runner::Failure;

// A span, its fields given by name.
Span span_of(std::size_t offset, std::size_t end_offset, std::uint32_t line, std::uint32_t column,
             std::uint32_t end_line, std::uint32_t end_column) {
    Span span;
    span.offset = offset;
    span.end_offset = end_offset;
    span.line = line;
    span.column = column;
    span.end_line = end_line;
    span.end_column = end_column;
    return span;
}

const admin_cli::document::ToolInfo kTool{"registry_tool", "1.2.3", "https://example.org/x"};

// A file of `check`: three checks, two of them failed (one with compared values, at an entry; one
// without, about no entry), a broken convention and a warning; then a file that does not read.
std::vector<FileFindings> checked_files() {
    std::vector<FileFindings> files(2);
    FileFindings& sound = files[0];
    sound.path = "a.json";
    sound.text = "[\n\t{\"name\":\"A\"}\n]\n";
    add_check(sound, "tests::first", std::nullopt, kStartOfText);
    add_check(sound, "tests::second", Failure{"day count", ComparedValues{"7", "6"}, {}, {}},
              span_of(2, 15, 2, 2, 2, 15));
    add_check(sound, "tests::third", Failure{"duplicate name: \"A\"", std::nullopt, {}, {}}, kStartOfText);
    sound.findings.push_back({Rule::kLayout, "line `2`: ends in a space or tab", span_of(2, 15, 2, 1, 2, 14)});
    sound.findings.push_back(
        {Rule::kEmptyName, "entry `1` at line `2`: the name is empty", span_of(3, 13, 2, 2, 2, 12)});
    FileFindings& unreadable = files[1];
    unreadable.path = "b.json";
    unreadable.text = "[\n  {\"name\": 3}\n]\n";
    unreadable.findings.push_back(
        {Rule::kReadError, "invalid type: integer `3`, expected a string", span_of(14, 15, 2, 12, 2, 13)});
    return files;
}

TEST(FindingForms, TextOfCheckGivesEveryFindingThenTheSummary) {
    const std::vector<FileFindings> files = checked_files();
    EXPECT_EQ(render(files, Form::kText, {true, true, kTool}),
              "a.json:2:2: failed-check: check tests::second failed: day count; left: 7; right: 6\n"
              "a.json:1:1: failed-check: check tests::third failed: duplicate name: \"A\"\n"
              "a.json:2:1: layout: line `2`: ends in a space or tab\n"
              "a.json:2:2: empty-name: entry `1` at line `2`: the name is empty\n"
              "a.json: `2` of `3` checks failed, `1` convention broken, `1` warning\n");
    // One file alone: the summary does not name it.
    const std::string one = render({files.data(), 1}, Form::kText, {true, false, kTool});
    EXPECT_TRUE(one.ends_with("\n`2` of `3` checks failed, `1` convention broken, `1` warning\n")) << one;
}

TEST(FindingForms, JsonOfCheckKeepsTheChecksAndGivesTheReadErrorApart) {
    const std::vector<FileFindings> files = checked_files();
    EXPECT_EQ(
        render(files, Form::kJson, {true, true, kTool}),
        "[\n"
        "  {\n"
        "    \"file\": \"a.json\",\n"
        "    \"checks\": [\n"
        "      {\"name\": \"tests::first\", \"passed\": true},\n"
        "      {\"name\": \"tests::second\", \"passed\": false, \"message\": \"day count\", \"left\": \"7\", \"right\": "
        "\"6\", \"line\": 2, \"column\": 2, \"end_line\": 2, \"end_column\": 15},\n"
        "      {\"name\": \"tests::third\", \"passed\": false, \"message\": \"duplicate name: \\\"A\\\"\", \"left\": "
        "null, \"right\": null, \"line\": 1, \"column\": 1, \"end_line\": 1, \"end_column\": 1}\n"
        "    ],\n"
        "    \"findings\": [\n"
        "      {\"rule\": \"failed-check\", \"severity\": \"error\", \"message\": \"check tests::second failed: day "
        "count; left: 7; right: 6\", \"line\": 2, \"column\": 2, \"end_line\": 2, \"end_column\": 15},\n"
        "      {\"rule\": \"failed-check\", \"severity\": \"error\", \"message\": \"check tests::third failed: "
        "duplicate name: \\\"A\\\"\", \"line\": 1, \"column\": 1, \"end_line\": 1, \"end_column\": 1},\n"
        "      {\"rule\": \"layout\", \"severity\": \"error\", \"message\": \"line `2`: ends in a space or tab\", "
        "\"line\": 2, \"column\": 1, \"end_line\": 2, \"end_column\": 14},\n"
        "      {\"rule\": \"empty-name\", \"severity\": \"warning\", \"message\": \"entry `1` at line `2`: the name is "
        "empty\", \"line\": 2, \"column\": 2, \"end_line\": 2, \"end_column\": 12}\n"
        "    ],\n"
        "    \"error\": null\n"
        "  },\n"
        "  {\n"
        "    \"file\": \"b.json\",\n"
        "    \"checks\": [],\n"
        "    \"findings\": [],\n"
        "    \"error\": {\"message\": \"invalid type: integer `3`, expected a string\", \"line\": 2, \"column\": 12, "
        "\"end_line\": 2, \"end_column\": 13}\n"
        "  }\n"
        "]\n");
    // One file named: its object alone; none that read: nothing (its error went to standard error).
    EXPECT_TRUE(
        render({files.data() + 1, 1}, Form::kJson, {true, false, kTool}).starts_with("{\n  \"file\": \"b.json\""));
    EXPECT_EQ(render({}, Form::kJson, {true, false, kTool}), "");
}

TEST(FindingForms, FormatCheckNamesRangesOfLinesAndHasNoChecks) {
    FileFindings file{"c.json", "", {}};
    file.findings.push_back({Rule::kNotFormatted, "not in the document layout", span_of(2, 40, 2, 1, 12, 3)});
    file.findings.push_back({Rule::kNotFormatted, "not in the document layout", span_of(50, 52, 14, 1, 14, 3)});
    const RenderOptions options{false, false, kTool};
    EXPECT_EQ(render({&file, 1}, Form::kText, options),
              "c.json:2-12: not in the document layout\nc.json:14: not in the document layout\n");
    const std::string json = render({&file, 1}, Form::kJson, options);
    EXPECT_EQ(json.find("\"checks\""), std::string::npos) << json;
    EXPECT_NE(json.find("{\"rule\": \"not-formatted\", \"severity\": \"error\", \"message\": \"not in the document "
                        "layout\", \"line\": 2, \"column\": 1, \"end_line\": 12, \"end_column\": 3}"),
              std::string::npos)
        << json;
}

// The forms of code review and CI are the annotation forms of the same findings, the failed check
// and the read error among them; and every form shows a failed check.
TEST(FindingForms, EveryFormGivesTheFailedChecksAsFindings) {
    const std::vector<FileFindings> files = checked_files();
    const RenderOptions options{true, true, kTool};
    EXPECT_EQ(render(files, Form::kSarif, options), admin_cli::document::sarif_log(files, kTool));
    EXPECT_EQ(render(files, Form::kGithub, options), admin_cli::document::github_commands(files));
    EXPECT_EQ(render(files, Form::kGitlab, options), admin_cli::document::gitlab_report(files));
    for (const Form form : {Form::kText, Form::kJson, Form::kSarif, Form::kGithub, Form::kGitlab}) {
        const std::string out = render(files, form, options);
        EXPECT_NE(out.find("check tests::second failed: day count; left: 7; right: 6"), std::string::npos) << out;
        EXPECT_NE(out.find("failed-check"), std::string::npos) << out;
    }
    EXPECT_NE(render(files, Form::kSarif, options).find("\"ruleId\": \"read-error\""), std::string::npos);
}

// An error fails a file; a warning only with `strict`; a file without findings never.
TEST(Findings, FailOnAnErrorOrUnderStrictOnAWarning) {
    const struct {
        std::vector<Rule> rules;
        bool fails;
        bool fails_strict;
    } cases[] = {
        {{}, false, false},
        {{Rule::kEmptyName, Rule::kSimilarNames}, false, true},
        {{Rule::kEmptyName, Rule::kFailedCheck}, true, true},
        {{Rule::kReadError}, true, true},
        {{Rule::kHoursAbove23}, true, true},
    };
    for (const auto& c : cases) {
        FileFindings file{"f.json", "", {}};
        for (const Rule rule : c.rules) file.findings.push_back({rule, "m", kStartOfText});
        EXPECT_EQ(admin_cli::document::fails(file, false), c.fails) << file.findings.size();
        EXPECT_EQ(admin_cli::document::fails(file, true), c.fails_strict) << file.findings.size();
    }
}

// Messages quote a text as the diff's change lines and the suite's compared values do: `"` and `\`
// escaped, every other character as it is (a terminal shows it through json::displayable).
TEST(Findings, QuotedEscapesQuotesAndBackslashesOnly) {
    const struct {
        std::string_view text;
        std::string_view quoted;
    } cases[] = {
        {"Zur Linde", "\"Zur Linde\""}, {"Zum \"Anker\"", "\"Zum \\\"Anker\\\"\""}, {"a\\b", "\"a\\\\b\""},
        {"\\\"", "\"\\\\\\\"\""},       {"tab\there\nline", "\"tab\there\nline\""}, {"", "\"\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(admin_cli::document::quoted(c.text), c.quoted) << c.text;
        EXPECT_EQ(admin_cli::runner::debug_value(c.text), c.quoted) << c.text;
    }
}

}  // namespace
