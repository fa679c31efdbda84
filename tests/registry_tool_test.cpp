// End-to-end tests of `registry_tool`, run as a child process.
#include <gtest/gtest.h>

#include <string>

#include "models/restaurant.hpp"
#include "support.hpp"

namespace admin_cli::testing {
namespace {

using models::restaurant::read_restaurants;

const std::string kFixtures = kSourceDir + "/tests/fixtures/decode/";

ProcessResult tool(const std::vector<std::string>& arguments, const ProcessOptions& options = {}) {
    std::vector<std::string> argv = {built("registry_tool")};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return run_process(argv, options);
}

TEST(RegistryToolDecode, PrintsRecordsThatReadBackEqual) {
    const std::string path = kFixtures + "registry.json";
    const auto expected = read_restaurants(read_file(path));
    ASSERT_TRUE(expected);
    ASSERT_EQ(expected.value().size(), 2u);

    const ProcessResult result = tool({"decode", path});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    const auto printed = read_restaurants(result.out);
    ASSERT_TRUE(printed) << result.out;
    EXPECT_EQ(printed.value(), expected.value());
    // Absent optionals are written as null; the undeclared key is gone.
    EXPECT_NE(result.out.find("\"phone\": null"), std::string::npos);
    EXPECT_EQ(result.out.find("token"), std::string::npos);
}

TEST(RegistryToolDecode, DashReadsStandardInput) {
    ProcessOptions options;
    options.input = read_file(kFixtures + "registry.json");
    const ProcessResult from_stdin = tool({"decode", "-"}, options);
    EXPECT_EQ(from_stdin.status, 0);
    EXPECT_EQ(from_stdin.out, tool({"decode", kFixtures + "registry.json"}).out);

    options.input = " [ ] ";
    EXPECT_EQ(tool({"decode", "-"}, options).out, "[]\n");
}

TEST(RegistryToolDecode, ReadErrorShowsPositionLineAndCaret) {
    const ProcessResult result = tool({"decode", kFixtures + "wrong_type.json"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "error: invalid type: integer `3`, expected a string at line 3 column 37\n"
              "\t\t\"name\": \"Caf\xc3\xa9 M\xc3\xbcller\", \"address\": 3,\n"
              "\t\t                                  ^\n");
}

TEST(RegistryToolDecode, SyntaxErrorsAndTheEndOfTextToo) {
    const struct {
        std::string input;
        std::string err;
    } cases[] = {
        {R"([["n","a","e"],])", "error: trailing comma at line 1 column 15\n[[\"n\",\"a\",\"e\"],]\n              ^\n"},
        {"[\n", "error: unexpected end of text at line 2 column 1\n\n^\n"},
        {"[] x\n", "error: trailing characters at line 1 column 4\n[] x\n   ^\n"},
    };
    for (const auto& c : cases) {
        ProcessOptions options;
        options.input = c.input;
        const ProcessResult result = tool({"decode", "-"}, options);
        EXPECT_EQ(result.status, 1) << c.input;
        EXPECT_EQ(result.err, c.err) << c.input;
    }
}

TEST(RegistryToolDecode, UnreadableFileExitsTwo) {
    const std::string missing = kFixtures + "no_such_file.json";
    ProcessResult result = tool({"decode", missing});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "error: cannot read " + missing + ": " + std::strerror(ENOENT) + "\n");

    result = tool({"decode", kFixtures});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "error: cannot read " + kFixtures + ": " + std::strerror(EISDIR) + "\n");
}

TEST(RegistryTool, UsageErrorsAndHelp) {
    const struct {
        std::vector<std::string> arguments;
        std::string first_line;
    } cases[] = {
        {{}, "error: no subcommand given"},
        {{"frobnicate"}, "error: unknown subcommand `frobnicate`"},
        {{"decode"}, "error: `decode` takes exactly one FILE"},
        {{"decode", "a", "b"}, "error: `decode` takes exactly one FILE"},
        {{"diff", "a"}, "error: `diff` takes exactly two files, OLD and NEW"},
        {{"diff", "-", "-"}, "error: `diff` reads standard input for one file only"},
        {{"diff", "--format", "json", "a", "b"}, "error: unknown option `--format` for `diff`"},
    };
    for (const auto& c : cases) {
        const ProcessResult result = tool(c.arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err.substr(0, result.err.find('\n')), c.first_line);
        EXPECT_NE(result.err.find("usage: registry_tool"), std::string::npos) << result.err;
    }
    const ProcessResult help = tool({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_TRUE(help.out.starts_with("usage: registry_tool")) << help.out;
    EXPECT_NE(help.out.find("decode FILE"), std::string::npos);
    EXPECT_NE(help.out.find("diff OLD NEW"), std::string::npos);
}

const std::string kDiffOld = kSourceDir + "/tests/fixtures/tool/diff_old.json";
const std::string kDiffNew = kSourceDir + "/tests/fixtures/tool/diff_new.json";  // other layouts, four changes

TEST(RegistryToolDiff, PrintsTheChangesAndExitsOneOnlyWhenTheRecordsDiffer) {
    const std::string changes =
        "Caf\xc3\xa9 M\xc3\xbcller: phone \"+49 341 1234567\" -> absent\n"
        "Caf\xc3\xa9 M\xc3\xbcller: Tuesday 12:00-20:00 -> 12:00-21:00\n"
        "added Pizzeria Roma\n"
        "removed Imbiss Am Markt\n";
    const struct {
        std::vector<std::string> arguments;
        std::string input;
        int status;
        std::string out;
    } cases[] = {
        {{kDiffOld, kDiffNew}, "", 1, changes},
        {{"-", kDiffNew}, read_file(kDiffOld), 1, changes},
        {{kDiffOld, "-"}, read_file(kDiffNew), 1, changes},
        {{kDiffOld, kDiffOld}, "", 0, ""},
        // the records as `decode` writes them: another layout, no token, absent optionals as null
        {{kFixtures + "registry.json", "-"}, tool({"decode", kFixtures + "registry.json"}).out, 0, ""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = {"diff"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        ProcessOptions options;
        options.input = c.input;
        const ProcessResult result = tool(arguments, options);
        EXPECT_EQ(result.status, c.status) << c.arguments[0] << " " << c.arguments[1];
        EXPECT_EQ(result.out, c.out) << c.arguments[0] << " " << c.arguments[1];
        EXPECT_EQ(result.err, "");
    }
}

TEST(RegistryToolDiff, AFileThatCannotBeReadOrDecodedExitsTwo) {
    const std::string missing = kFixtures + "no_such_file.json";
    for (const auto& arguments : {std::vector<std::string>{"diff", missing, kDiffNew}, {"diff", kDiffOld, missing}}) {
        const ProcessResult result = tool(arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "error: cannot read " + missing + ": " + std::strerror(ENOENT) + "\n");
    }
    const std::string undecodable = kFixtures + "wrong_type.json";
    const std::string decode_error = tool({"decode", undecodable}).err;
    ASSERT_TRUE(decode_error.starts_with("error: invalid type")) << decode_error;
    for (const auto& arguments : {std::vector<std::string>{"diff", undecodable, kDiffNew}, {"diff", kDiffOld, undecodable}}) {
        const ProcessResult result = tool(arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, decode_error);
    }
}

}  // namespace
}  // namespace admin_cli::testing
