// The annotation forms of findings: GitHub's commands and escaping, the fingerprints, and each
// form as its real consumer reads it (the SARIF multitool, GitHub's toolkit, GitLab's report keys),
// those skipped with a message when the consumer is not installed (.ci/run installs them).
#include "document/annotations.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support.hpp"

namespace {

using admin_cli::document::FileFindings;
using admin_cli::document::Finding;
using admin_cli::document::fingerprints;
using admin_cli::document::github_commands;
using admin_cli::document::github_escaped;
using admin_cli::document::Rule;
using admin_cli::document::Span;
using admin_cli::testing::built;
using admin_cli::testing::kBinaryDir;
using admin_cli::testing::kSourceDir;
using admin_cli::testing::ProcessResult;
using admin_cli::testing::run_process;

const std::string kFixture = kSourceDir + "/tests/fixtures/tool/annotations.json";
const std::string kRoster = kSourceDir + "/tests/fixtures/registry/roster.json";
const std::string kNodeModules = kBinaryDir + "/node/node_modules";

ProcessResult tool(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {built("registry_tool")};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return run_process(argv);
}

std::string written(const std::string& name, const std::string& text) {
    const std::string path = kBinaryDir + "/tests/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

bool node_missing() { return ::access("/usr/bin/node", X_OK) != 0; }

TEST(GithubCommands, EscapeAsTheToolkitDoes) {
    const struct {
        std::string_view text;
        std::string_view message;
        std::string_view property;
    } cases[] = {
        {"plain text", "plain text", "plain text"},
        {"100%", "100%25", "100%25"},
        {"a\r\nb", "a%0D%0Ab", "a%0D%0Ab"},
        {"a:b,c", "a:b,c", "a%3Ab%2Cc"},
        {"%0A", "%250A", "%250A"},
        {"::error::", "::error::", "%3A%3Aerror%3A%3A"},
        {"a\x1b[31mb\xe2\x80\xae"
         "c",
         "a\xef\xbf\xbd[31mb\\u{202e}c", "a\xef\xbf\xbd[31mb\\u{202e}c"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(github_escaped(c.text, false), c.message) << c.text;
        EXPECT_EQ(github_escaped(c.text, true), c.property) << c.text;
    }
}

TEST(GithubCommands, ColumnsOnlyWithinOneLineAndAtMostTenPerSeverity) {
    FileFindings file{"a,b:c.json", "", {}};
    file.findings.push_back({Rule::kLayout, "one line", Span{0, 1, 2, 3, 2, 9}});
    file.findings.push_back({Rule::kBlocks, "over lines", Span{0, 1, 3, 2, 9, 3}});
    file.findings.push_back({Rule::kRoster, "no place", Span{}});
    EXPECT_EQ(github_commands({&file, 1}),
              "::error file=a%2Cb%3Ac.json,line=2,col=3,endLine=2,endColumn=9,title=layout::one line\n"
              "::error file=a%2Cb%3Ac.json,line=3,endLine=9,title=blocks::over lines\n"
              "::error file=a%2Cb%3Ac.json,title=roster::no place\n");

    FileFindings many{"f.json", "", {}};
    for (int i = 0; i < 12; ++i) many.findings.push_back({Rule::kAddress, "e" + std::to_string(i), Span{}});
    for (int i = 0; i < 11; ++i) many.findings.push_back({Rule::kEmptyName, "w" + std::to_string(i), Span{}});
    const std::string commands = github_commands({&many, 1});
    std::size_t errors = 0;
    std::size_t warnings = 0;
    for (std::size_t at = 0; (at = commands.find("\n::", at)) != std::string::npos; ++at) {
        errors += commands.compare(at + 1, 8, "::error ") == 0;
        warnings += commands.compare(at + 1, 10, "::warning ") == 0;
    }
    errors += commands.starts_with("::error ");
    EXPECT_EQ(errors, 10u) << commands;
    EXPECT_EQ(warnings, 10u) << commands;
    EXPECT_TRUE(
        commands.ends_with("::warning file=f.json,title=empty-name::w9\n"
                           "::notice::`3` more findings not shown (`2` errors, `1` warnings)\n"))
        << commands;
}

// A result names its rule by id and by its index in the driver's rule list, the file as a relative
// or `file:` URI with unsafe bytes escaped, and the span as a region; a finding without a place
// has no region.
TEST(SarifLog, ResultsNameRuleFileAndRegion) {
    const FileFindings files[] = {
        {"dir/a b#.json", "[\n\tx\n]\n", {{Rule::kLayout, "line `2`: x", Span{2, 4, 2, 1, 2, 3}}}},
        {"/abs/c.json", "", {{Rule::kSimilarNames, "no place", Span{}}}},
    };
    const std::string log = admin_cli::document::sarif_log(files, {"registry_tool", "1.2.3", "https://example.org/x"});
    const std::vector<std::string> expected = {
        R"("columnKind": "unicodeCodePoints")",
        R"({"id": "layout", "shortDescription": {"text": "the text stands in the document layout"}, "helpUri": "https://example.org/x#rule-layout", "defaultConfiguration": {"level": "error"}})",
        R"({"ruleId": "layout", "ruleIndex": 1, "level": "error", "message": {"text": "line `2`: x"}, "locations": [{"physicalLocation": {"artifactLocation": {"uri": "dir/a%20b%23.json"}, "region": {"startLine": 2, "startColumn": 1, "endLine": 2, "endColumn": 3}}}], "partialFingerprints": {"registryFinding/v1": ")",
        R"({"ruleId": "similar-names", "ruleIndex": )" + std::to_string(static_cast<std::size_t>(Rule::kSimilarNames)) +
            R"(, "level": "warning", "message": {"text": "no place"}, "locations": [{"physicalLocation": {"artifactLocation": {"uri": "file:///abs/c.json"}}}], "partialFingerprints": {"registryFinding/v1": ")",
        R"("version": "1.2.3")",
    };
    for (const std::string& part : expected) EXPECT_NE(log.find(part), std::string::npos) << part << "\n" << log;
}

// A fault keeps its fingerprint when lines before it come or go (its message names other line
// and entry numbers then); two faults that read alike in one file still differ.
TEST(Fingerprints, StayWhenLinesMoveAndDifferWithinAFile) {
    const std::string before = "[\n\tBAD\n\tBAD\n]\n";
    const std::string after = "[\n\tok\n\tok\n\tBAD\n\tBAD\n]\n";
    const FileFindings old_file{"d.json",
                                before,
                                {{Rule::kLayout, "line `2`: bad", Span{3, 6, 2, 2, 2, 5}},
                                 {Rule::kLayout, "line `3`: bad", Span{8, 11, 3, 2, 3, 5}},
                                 {Rule::kRoster, "the compact block holds `1` entries", Span{}}}};
    const FileFindings new_file{"d.json",
                                after,
                                {{Rule::kLayout, "line `4`: bad", Span{11, 14, 4, 2, 4, 5}},
                                 {Rule::kLayout, "line `5`: bad", Span{16, 19, 5, 2, 5, 5}},
                                 {Rule::kRoster, "the compact block holds `1` entries", Span{}}}};
    const std::vector<std::string> old_prints = fingerprints(old_file);
    EXPECT_EQ(old_prints, fingerprints(new_file));
    EXPECT_NE(old_prints[0], old_prints[1]);
    EXPECT_EQ(old_prints[0].size(), 64u);
    FileFindings elsewhere = old_file;
    elsewhere.path = "e.json";
    EXPECT_NE(fingerprints(elsewhere)[0], old_prints[0]) << "the file is part of a fingerprint";
}

// The SARIF multitool's `validate` finds no error in the logs of a document with many kinds of
// finding, of several files, and of one that does not read. Its exit status says nothing, so its
// output is read, and a broken log shows that it does report errors.
TEST(AnnotationConsumersRun, SarifMultitoolFindsNoErrors) {
    const std::string multitool = kNodeModules + "/.bin/sarif-multitool";
    if (::access(multitool.c_str(), X_OK) != 0)
        GTEST_SKIP()
            << "the SARIF multitool is not installed (npm install --prefix build/node @microsoft/sarif-multitool)";
    const auto errors_of = [&](const std::string& log) {
        const ProcessResult result = run_process({multitool, "validate", log});
        std::string errors;
        std::size_t start = 0;
        const std::string out = result.out + result.err;
        for (std::size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
            const std::string line = out.substr(start, end - start);
            if (line.find(": error ") != std::string::npos) errors += line + "\n";
        }
        EXPECT_NE(out.find("1 files scanned"), std::string::npos) << out;
        return errors;
    };
    EXPECT_NE(errors_of(written("broken.sarif", "{\"version\": \"2.1.0\", \"runs\": [{}]}\n")), "")
        << "a log without a tool passes";

    const std::string unreadable = written("unreadable.json", "[\n  {\"name\": 3}\n]\n");
    for (const std::vector<std::string>& files : {std::vector<std::string>{kFixture},
                                                  {kFixture, kSourceDir + "/tests/fixtures/suite/faulty_registry.json"},
                                                  {unreadable}}) {
        std::vector<std::string> arguments = {"check", "--format", "sarif", "--roster", kRoster};
        arguments.insert(arguments.end(), files.begin(), files.end());
        const ProcessResult log = tool(arguments);
        EXPECT_EQ(log.status, 1) << log.err;
        EXPECT_NE(log.out.find("\"ruleId\": "), std::string::npos) << log.out;
        EXPECT_EQ(errors_of(written("check.sarif", log.out)), "") << files.back();
    }
    const ProcessResult format_log = tool({"format", "--check", "--format", "sarif", kFixture});
    EXPECT_EQ(format_log.status, 1);
    EXPECT_NE(format_log.out.find("\"ruleId\": \"not-formatted\""), std::string::npos) << format_log.out;
    EXPECT_EQ(errors_of(written("format.sarif", format_log.out)), "");
}

// Each command is the one that GitHub's toolkit (@actions/core) issues for the same finding:
// the same properties in the same order, escaped alike (the fixture's name holds `%`, `,`, `:`,
// CR and LF, its file name `,` and `:`).
TEST(AnnotationConsumersRun, GithubCommandsAreTheToolkits) {
    const std::string toolkit = kNodeModules + "/@actions/core";
    if (node_missing() || !std::filesystem::is_directory(toolkit))
        GTEST_SKIP() << "node or @actions/core is not installed (npm install --prefix build/node @actions/core)";
    std::ifstream in(kFixture, std::ios::binary);
    const std::string document((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string odd = written("an,odd:name.json", document);
    const ProcessResult json = tool({"check", "--format", "json", "--roster", kRoster, odd});
    const ProcessResult github = tool({"check", "--format", "github", "--roster", kRoster, odd});
    EXPECT_EQ(github.status, 1);
    EXPECT_NE(github.out.find("%0D%0A"), std::string::npos) << github.out;
    const ProcessResult compared =
        run_process({"/usr/bin/node", kSourceDir + "/tests/consumers/github_commands.js", toolkit,
                     written("github.json", json.out), written("github.txt", github.out)});
    EXPECT_EQ(compared.status, 0) << compared.out << compared.err;
    EXPECT_NE(compared.out.find("commands compared: "), std::string::npos) << compared.out;
}

// The report has the keys GitLab reads, its severities, and fingerprints unique over two files.
TEST(AnnotationConsumersRun, GitlabReportHasItsKeysAndUniqueFingerprints) {
    if (node_missing()) GTEST_SKIP() << "node is not installed";
    const ProcessResult report =
        tool({"check", "--format", "gitlab", kFixture, kSourceDir + "/tests/fixtures/suite/faulty_registry.json"});
    EXPECT_EQ(report.status, 1);
    EXPECT_NE(report.out.find("\"severity\": \"major\""), std::string::npos) << report.out;
    const ProcessResult checked = run_process(
        {"/usr/bin/node", kSourceDir + "/tests/consumers/gitlab_report.js", written("gitlab.json", report.out)});
    EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
    EXPECT_EQ(checked.out.find("issues: 0\n"), std::string::npos) << checked.out;
}

}  // namespace
