// End-to-end tests of `registry_tool`, run as a child process.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "json/writer.hpp"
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

TEST(RegistryToolDecodeRun, PrintsRecordsThatReadBackEqual) {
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

TEST(RegistryToolDecodeRun, DashReadsStandardInput) {
    ProcessOptions options;
    options.input = read_file(kFixtures + "registry.json");
    const ProcessResult from_stdin = tool({"decode", "-"}, options);
    EXPECT_EQ(from_stdin.status, 0);
    EXPECT_EQ(from_stdin.out, tool({"decode", kFixtures + "registry.json"}).out);

    options.input = " [ ] ";
    EXPECT_EQ(tool({"decode", "-"}, options).out, "[]\n");
}

TEST(RegistryToolDecodeRun, ReadErrorShowsPositionLineAndCaret) {
    const ProcessResult result = tool({"decode", kFixtures + "wrong_type.json"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "error: invalid type: integer `3`, expected a string at line 3 column 37\n"
              "\t\t\"name\": \"Caf\xc3\xa9 M\xc3\xbcller\", \"address\": 3,\n"
              "\t\t                                  ^\n");
}

TEST(RegistryToolDecodeRun, SyntaxErrorsAndTheEndOfTextToo) {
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

TEST(RegistryToolDecodeRun, UnreadableFileExitsTwo) {
    const std::string missing = kFixtures + "no_such_file.json";
    ProcessResult result = tool({"decode", missing});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "error: cannot read " + missing + ": " + std::strerror(ENOENT) + "\n");

    result = tool({"decode", kFixtures});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "error: cannot read " + kFixtures + ": " + std::strerror(EISDIR) + "\n");
}

TEST(RegistryToolRun, UsageErrorsAndHelp) {
    const struct {
        std::vector<std::string> arguments;
        std::string first_line;
    } cases[] = {
        {{}, "error: no subcommand given"},
        {{"frobnicate"}, "error: unknown subcommand `frobnicate`"},
        {{"decode"}, "error: `decode` takes exactly one FILE"},
        {{"decode", "a", "b"}, "error: `decode` takes exactly one FILE"},
        {{"format"}, "error: `format` takes exactly one FILE"},
        {{"format", "--in-place", "-"}, "error: `format --in-place` needs a FILE, not `-`"},
        {{"format", "--check", "--in-place", "a"}, "error: `format` takes `--check` or `--in-place`, not both"},
        {{"format", "--diff", "--check", "a"}, "error: `format --diff` takes neither `--check` nor `--in-place`"},
        {{"format", "--frob", "a"}, "error: Unrecognized option: 'frob'"},
        {{"diff", "a"}, "error: `diff` takes exactly two files, OLD and NEW"},
        {{"diff", "-", "-"}, "error: `diff` reads standard input for one file only"},
        {{"diff", "--format", "yaml", "a", "b"},
         "error: argument for `--format` must be one of `text`, `json`, `html`, got `yaml`"},
        {{"check", "--format", "html", "a"},
         "error: argument for `--format` must be one of `text`, `json`, `sarif`, `github`, `gitlab`, got `html`"},
        {{"week", "--format", "json", "a"}, "error: Unrecognized option: 'format'"},
        {{"check", "--format", "json", "--format", "text", "a"}, "error: option `--format` given more than once"},
        {{"check", "--format", "json", "--format", "json", "a"}, "error: option `--format` given more than once"},
        {{"check", "--lenient", "a"}, "error: Unrecognized option: 'lenient'"},
        {{"check", "--format"}, "error: option `--format` requires an argument"},
        {{"check", "--format=yaml", "a"},
         "error: argument for `--format` must be one of `text`, `json`, `sarif`, `github`, `gitlab`, got `yaml`"},
        {{"check"}, "error: `check` takes one or more FILEs"},
        {{"check", "-", "a", "-"}, "error: `check` reads standard input for one file only"},
        {{"check", "--roster", "-", "-"}, "error: `check` reads standard input for one file only"},
        {{"week", "--roster=-", "-"}, "error: `week` reads standard input for one file only"},
        {{"format", "--check"}, "error: `format --check` takes one or more FILEs"},
        {{"format", "--format", "json", "a"}, "error: `format --format` needs `--check`"},
        {{"format", "a", "b"}, "error: `format` takes exactly one FILE"},
        {{"diff", "--format=json", "--format", "json", "a", "b"}, "error: option `--format` given more than once"},
        {{"format", "--check=yes", "a"}, "error: option `--check` does not take an argument"},
        {{"format", "-c", "a"}, "error: Unrecognized option: 'c'"},
        {{"decode", "--format", "json", "a"}, "error: Unrecognized option: 'format'"},
        {{"signatures", "--check", "a"}, "error: Unrecognized option: 'check'"},
        {{"--version", "extra"}, "error: `--version` takes no arguments, got `extra`"},
        {{"--help", "decode"}, "error: `--help` takes no arguments, got `decode`"},
        {{"decode", "--bogus\xe2\x80\xae", "a"}, "error: Unrecognized option: 'bogus\\u{202e}'"},
        {{"week", "--max-bytes", "0", "a"}, "error: argument for `--max-bytes` must not be 0"},
        {{"diff", "--max-bytes=1k", "a", "b"},
         "error: argument for `--max-bytes` must be a positive whole number, got `1k`"},
        {{"check", "--max-bytes", "18446744073709551616", "a"},
         "error: argument for `--max-bytes` is too large: at most `18446744073709551615`, got `18446744073709551616`"},
        {{"format", "--max-bytes", "9", "--max-bytes", "9", "a"}, "error: option `--max-bytes` given more than once"},
        {{"signatures", "--max-bytes"}, "error: option `--max-bytes` requires an argument"},
        {{"decode", "--help=1", "a"}, "error: option `--help` does not take an argument"},
        {{"check", "--frob", "--help"}, "error: Unrecognized option: 'frob'"},
    };
    for (const auto& c : cases) {
        const ProcessResult result = tool(c.arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err.substr(0, result.err.find('\n')), c.first_line);
        EXPECT_EQ(result.err, c.first_line + "\nsee 'registry_tool --help'\n") << "one line and where the usage is";
    }
    const ProcessResult help = tool({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_TRUE(help.out.starts_with("usage: registry_tool")) << help.out;
    EXPECT_NE(help.out.find("decode FILE"), std::string::npos);
    EXPECT_NE(help.out.find("diff [--format text|json|html] OLD NEW"), std::string::npos);
    EXPECT_NE(help.out.find("format [--check | --in-place | --diff] [--format text|json|sarif|github|gitlab] FILE"),
              std::string::npos);
    EXPECT_NE(
        help.out.find(
            "check [--roster ROSTER] [--format text|json|sarif|github|gitlab] [--strict] [--fix] [--unsafe-fixes] "
            "[--diff] FILE"),
        std::string::npos);
    EXPECT_NE(help.out.find("signatures FILE"), std::string::npos);
    EXPECT_NE(help.out.find("options of every subcommand:\n  [--max-bytes N]\n"), std::string::npos);
}

// `SUBCOMMAND --help` (or `-h`, anywhere among its arguments, before operand faults are judged)
// shows that subcommand's part of the usage text, then what every subcommand shares, and exits 0;
// after `--` it is a FILE like any other.
TEST(RegistryToolRun, EverySubcommandShowsItsOwnUsage) {
    const std::string help = tool({"--help"}).out;
    const std::string shared = help.substr(help.find("\noptions of every subcommand:"));
    const struct {
        std::vector<std::string> arguments;
        std::string line;  // the subcommand's first line of the usage text
    } cases[] = {
        {{"decode", "--help"}, "decode FILE"},
        {{"format", "--help"}, "format [--check | --in-place | --diff] [--format text|json|sarif|github|gitlab] FILE"},
        {{"check", "--help"},
         "check [--roster ROSTER] [--format text|json|sarif|github|gitlab] [--strict] [--fix] [--unsafe-fixes] "
         "[--diff] FILE..."},
        {{"signatures", "--help"}, "signatures FILE"},
        {{"diff", "--help"}, "diff [--format text|json|html] OLD NEW"},
        {{"week", "--help"}, "week [--roster ROSTER] FILE"},
        {{"week", "-h"}, "week [--roster ROSTER] FILE"},
        {{"diff", "-", "-", "--help"}, "diff [--format text|json|html] OLD NEW"},
        {{"format", "--check", "--in-place", "--help"},
         "format [--check | --in-place | --diff] [--format text|json|sarif|github|gitlab] FILE"},
    };
    for (const auto& c : cases) {
        const ProcessResult result = tool(c.arguments);
        EXPECT_EQ(result.status, 0) << c.line;
        EXPECT_EQ(result.err, "") << c.line;
        ASSERT_TRUE(result.out.starts_with("usage: registry_tool " + c.line + "\n")) << result.out;
        ASSERT_TRUE(result.out.ends_with(shared)) << result.out;
        // What the subcommand does, as the whole usage text says it, word for word.
        const std::string own = result.out.substr(0, result.out.size() - shared.size());
        EXPECT_NE(help.find("\n  " + own.substr(std::string("usage: registry_tool ").size())), std::string::npos)
            << own;
    }
    const ProcessResult after_the_options = tool({"decode", "--", "--help"});
    EXPECT_EQ(after_the_options.status, 2);
    EXPECT_EQ(after_the_options.out, "");
    EXPECT_TRUE(after_the_options.err.starts_with("error: cannot read --help: ")) << after_the_options.err;
}

// A document in the layout with both blocks, and its roster.
const std::string kCommitted = kSourceDir + "/tests/fixtures/registry/registry.json";
const std::string kFixtureRoster = kSourceDir + "/tests/fixtures/registry/roster.json";
const std::string kOtherLayout = kSourceDir + "/tests/fixtures/tool/diff_new.json";  // spaces, array form, day order

TEST(RegistryToolFormatRun, WritesTheLayoutOrTellsWhetherTheFileIsInIt) {
    const std::string formatted = tool({"format", kOtherLayout}).out;
    ASSERT_TRUE(formatted.starts_with("[\n\t{\"name\":\"Caf")) << formatted;
    const std::string decode_error = tool({"decode", kFixtures + "wrong_type.json"}).err;
    const std::string missing = kFixtures + "no_such_file.json";
    const struct {
        std::vector<std::string> arguments;
        std::string input;
        int status;
        std::string out;
        std::string err;
    } cases[] = {
        {{"format", kCommitted}, "", 0, read_file(kCommitted), ""},
        {{"format", "-"}, read_file(kOtherLayout), 0, formatted, ""},
        {{"format", "-"}, formatted, 0, formatted, ""},
        {{"format", "--check", kCommitted}, "", 0, "", ""},
        {{"format", "--check", "-"}, formatted, 0, "", ""},
        {{"format", "--check", kOtherLayout}, "", 1, kOtherLayout + ":2-12: not in the document layout\n", ""},
        {{"format", "--check", "-"},
         formatted.substr(0, formatted.size() - 1),
         1,
         "-:5: not in the document layout\n",
         ""},
        {{"format", kFixtures + "wrong_type.json"}, "", 1, "", decode_error},
        {{"format", "--diff", kFixtures + "wrong_type.json"}, "", 1, "", decode_error},
        {{"format", "--diff", kCommitted}, "", 0, "", ""},
        {{"format", "--check", kFixtures + "wrong_type.json"}, "", 1, "", decode_error},
        {{"format", missing}, "", 2, "", "error: cannot read " + missing + ": " + std::strerror(ENOENT) + "\n"},
    };
    for (const auto& c : cases) {
        ProcessOptions options;
        options.input = c.input;
        const ProcessResult result = tool(c.arguments, options);
        SCOPED_TRACE(c.arguments[1] + " " + c.arguments.back());
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.err);
    }
}

// Runs the tool with files limited to `bytes`, so that writing a longer file fails.
ProcessResult tool_with_file_size_limit(const std::vector<std::string>& arguments, rlim_t bytes) {
    rlimit saved{};
    EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit limited = saved;
    limited.rlim_cur = bytes;
    const auto handler = std::signal(SIGXFSZ, SIG_IGN);  // the child inherits both: a failed write, no signal
    EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    ProcessResult result = tool(arguments);
    EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
    std::signal(SIGXFSZ, handler);
    return result;
}

TEST(RegistryToolFormatRun, InPlaceRewritesTheFileKeepingItsModeAndLeavesItAloneOnError) {
    ScratchFolder folder;
    const std::string path = (folder.path / "registry.json").string();
    const std::string original = read_file(kOtherLayout);
    const std::string formatted = tool({"format", kOtherLayout}).out;

    write_file(path, original, 0640);
    ProcessResult result = tool({"format", "--in-place", path});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out + result.err, "");
    EXPECT_EQ(read_file(path), formatted);
    EXPECT_EQ(mode_of(path), 0640u);
    EXPECT_EQ(folder.names(), std::vector<std::string>{"registry.json"});
    EXPECT_EQ(tool({"format", "--check", path}).status, 0);

    // A document that does not decode: its error, the file as it was.
    const std::string undecodable = read_file(kFixtures + "wrong_type.json");
    write_file(path, undecodable, 0600);
    result = tool({"format", "--in-place", path});
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.err.starts_with("error: invalid type")) << result.err;
    EXPECT_EQ(read_file(path), undecodable);

    // A write that fails half-way: the file as it was, no temporary file left.
    write_file(path, original, 0644);
    result = tool_with_file_size_limit({"format", "--in-place", path}, 64);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "error: cannot write " + path + ": " + std::strerror(EFBIG) + "\n");
    EXPECT_EQ(read_file(path), original);
    EXPECT_EQ(folder.names(), std::vector<std::string>{"registry.json"});

    // A folder that takes no new file: the temporary file cannot be made (root writes anyway).
    write_file(path, original, 0644);
    ASSERT_EQ(::chmod(folder.path.c_str(), 0555), 0);
    result = tool({"format", "--in-place", path});
    if (::geteuid() != 0) {
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err, "error: cannot write " + path + ": " + std::strerror(EACCES) + "\n");
        EXPECT_EQ(read_file(path), original);
        EXPECT_EQ(mode_of(path), 0644u);
    }
    ASSERT_EQ(::chmod(folder.path.c_str(), 0755), 0);
    EXPECT_EQ(folder.names(), std::vector<std::string>{"registry.json"});
}

// `--in-place` and `--diff` take the FILEs that a pre-commit hook hands over, each on its own: a
// file that fails is named and leaves the others to be done, and the exit status is the worst.
TEST(RegistryToolFormatRun, InPlaceAndDiffTakeSeveralFiles) {
    ScratchFolder folder;
    const std::string first = (folder.path / "first.json").string();
    const std::string second = (folder.path / "second.json").string();
    const std::string broken = (folder.path / "broken.json").string();
    const std::string original = read_file(kOtherLayout);
    const std::string formatted = tool({"format", kOtherLayout}).out;
    const std::string undecodable = read_file(kFixtures + "wrong_type.json");
    write_file(first, original, 0644);
    write_file(second, original, 0644);
    write_file(broken, undecodable, 0644);

    const ProcessResult diffs = tool({"format", "--diff", first, broken, second});
    EXPECT_EQ(diffs.status, 1);
    EXPECT_TRUE(diffs.out.starts_with("--- " + first + "\n+++ " + first + "\n")) << diffs.out;
    EXPECT_NE(diffs.out.find("\n--- " + second + "\n+++ " + second + "\n"), std::string::npos) << diffs.out;
    EXPECT_TRUE(diffs.err.starts_with("error: " + broken + ": invalid type")) << diffs.err;

    const ProcessResult rewritten = tool({"format", "--in-place", first, broken, second});
    EXPECT_EQ(rewritten.status, 1);
    EXPECT_EQ(read_file(first), formatted);
    EXPECT_EQ(read_file(second), formatted);
    EXPECT_EQ(read_file(broken), undecodable);
    EXPECT_EQ(tool({"format", "--in-place", first, (folder.path / "missing.json").string()}).status, 2);
    EXPECT_EQ(tool({"format", "--diff", first, second}).status, 0);
    EXPECT_EQ(tool({"format", first, second}).status, 2);
}

// `format --diff` against the real patch programs: the diff turns the file into `format`'s
// output, `--check` names the same ranges of lines that the diff changes, and a file in the layout
// gives no diff.
TEST(RegistryToolFormatRun, DiffAppliesWithPatchAndGitApplyAndCheckNamesItsRanges) {
    if (::access("/usr/bin/patch", X_OK) != 0 || ::access("/usr/bin/git", X_OK) != 0)
        GTEST_SKIP() << "patch or git is not installed (apt-get install patch git)";
    const std::string fixtures = kSourceDir + "/tests/fixtures/format_diff/";
    // A document in the layout but for its first line and its last entry (compact), far apart.
    std::string far_apart = read_file(kCommitted);
    const std::string compact_start = "\n\t{\"name\":\"";
    const std::size_t last_entry = far_apart.rfind(compact_start);
    ASSERT_TRUE(far_apart.starts_with("[\n") && last_entry != std::string::npos);
    far_apart.replace(last_entry, compact_start.size(), "\n\t{\"name\": \"");
    far_apart.replace(0, 1, "[ ");
    const auto last_line =
        std::count(far_apart.begin(), far_apart.begin() + static_cast<std::ptrdiff_t>(last_entry), '\n') + 2;
    const struct {
        std::string what;
        std::string text;
        std::string check;  // what `--check` prints after `registry.json:`, line by line
    } cases[] = {
        {"CR LF", read_file(fixtures + "crlf.json"), "1-5"},
        {"the closing bracket without its line feed", read_file(fixtures + "no_final_newline.json"), "5"},
        {"minified, without a line feed", read_file(fixtures + "minified.json"), "1"},
        {"changes at the start and the end", far_apart, "1 " + std::to_string(last_line)},
        {"spaces, array forms, days out of order", read_file(kOtherLayout), "2-12"},
        {"already in the layout", read_file(kCommitted), ""},
    };
    ScratchFolder folder;
    ASSERT_EQ(run_process({"/usr/bin/git", "init", "-q", folder.path.string()}).status, 0);
    const std::string path = (folder.path / "registry.json").string();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string& original = c.text;
        write_file(path, original, 0644);
        ProcessOptions here;
        here.working_directory = folder.path.string();
        const ProcessResult formatted = tool({"format", "registry.json"}, here);
        ASSERT_EQ(formatted.status, 0) << formatted.err;
        const ProcessResult diff = tool({"format", "--diff", "registry.json"}, here);
        EXPECT_EQ(diff.err, "");
        EXPECT_EQ(diff.status, c.check.empty() ? 0 : 1);
        EXPECT_EQ(diff.out.empty(), c.check.empty());
        if (!diff.out.empty()) {
            EXPECT_TRUE(diff.out.starts_with("--- registry.json\n+++ registry.json\n@@ -")) << diff.out;
        }

        std::string expected_check;
        std::istringstream ranges(c.check);
        for (std::string range; ranges >> range;)
            expected_check += "registry.json:" + range + ": not in the document layout\n";
        const ProcessResult check = tool({"format", "--check", "registry.json"}, here);
        EXPECT_EQ(check.out, expected_check);
        EXPECT_EQ(check.status, diff.status);
        if (diff.out.empty()) continue;

        for (const std::vector<std::string>& applier :
             {std::vector<std::string>{"/usr/bin/patch", "-p0", "--quiet", "--no-backup-if-mismatch"},
              std::vector<std::string>{"/usr/bin/git", "apply", "-p0", "-"}}) {
            write_file(path, original, 0644);
            ProcessOptions options = here;
            options.input = diff.out;
            const ProcessResult applied = run_process(applier, options);
            EXPECT_EQ(applied.status, 0) << applier[0] << ": " << applied.out << applied.err;
            EXPECT_EQ(read_file(path), formatted.out) << applier[0];
        }
    }
}

const std::string kDiffOld = kSourceDir + "/tests/fixtures/tool/diff_old.json";
const std::string kDiffNew = kSourceDir + "/tests/fixtures/tool/diff_new.json";  // other layouts, four changes

TEST(RegistryToolDiffRun, PrintsTheChangesAndExitsOneOnlyWhenTheRecordsDiffer) {
    const std::string changes =
        "Caf\xc3\xa9 M\xc3\xbcller: phone \"+49 341 1234567\" -> absent\n"
        "Caf\xc3\xa9 M\xc3\xbcller: Tuesday 12:00-20:00 -> 12:00-21:00\n"
        "added Pizzeria Ostia\n"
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

TEST(RegistryToolDiffRun, AFileThatCannotBeReadOrDecodedExitsTwo) {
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
    for (const auto& arguments :
         {std::vector<std::string>{"diff", undecodable, kDiffNew}, {"diff", kDiffOld, undecodable}}) {
        const ProcessResult result = tool(arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "error: " + undecodable + ": " + decode_error.substr(7)) << "names the file";
    }
}

TEST(RegistryToolRun, VersionNamesTheToolAndItsVersion) {
    const ProcessResult result = tool({"--version"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "registry_tool " ADMIN_CLI_VERSION "\n");
}

// Every subcommand's output, the usage text included, fails with exit 2 and says why when standard
// output cannot be written: a full disk, or a pipe whose reader has gone (never a silent SIGPIPE).
TEST(RegistryToolRun, AnUnwritableStandardOutputExitsTwo) {
    const std::string document = kCommitted;
    const std::vector<std::vector<std::string>> commands = {{"--help"},
                                                            {"decode", document},
                                                            {"check", "--roster", kFixtureRoster, document},
                                                            {"check", "--format", "json", document},
                                                            {"signatures", document},
                                                            {"format", "--diff", kOtherLayout},
                                                            {"format", "--check", kOtherLayout},
                                                            {"diff", document, kFixtures + "registry.json"}};
    for (const auto& command : commands) {
        SCOPED_TRACE(command.front());
        ProcessOptions full;
        full.stdout_path = "/dev/full";
        const ProcessResult result = tool(command, full);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err, "error: cannot write standard output: " + std::string(std::strerror(ENOSPC)) + "\n");
    }
    ProcessOptions gone;
    gone.stdout_reader_gone = true;
    const ProcessResult piped = tool(commands[3], gone);
    EXPECT_EQ(piped.status, 2);
    EXPECT_EQ(piped.err, "error: cannot write standard output: " + std::string(std::strerror(EPIPE)) + "\n");
}

// Names and values from a document reach the terminal without their control characters.
TEST(RegistryToolRun, ControlCharactersOfADocumentAreNotSentToTheTerminal) {
    ProcessOptions options;
    options.input = R"([["Caf\u001b[2Je","Weg\u009b1, 12345 Ort","e",null,null,{"Monday":[true,[]]}]])";
    const ProcessResult signatures = tool({"signatures", "-"}, options);
    EXPECT_EQ(signatures.status, 0);
    EXPECT_EQ(signatures.out, "Caf\xEF\xBF\xBD[2Je\tclosed|unknown|unknown|unknown|unknown|unknown|unknown\n");
    // A tab in a name and the two characters `\t` show differently, a backslash doubled.
    ProcessOptions tabs;
    tabs.input = R"([["a\tb","A","e",null,null,{}],["a\\tb","A","e",null,null,{}],["a\\\tb","A","e",null,null,{}]])";
    const ProcessResult escaped = tool({"signatures", "-"}, tabs);
    EXPECT_EQ(escaped.status, 0);
    const std::string unknown_week = "unknown|unknown|unknown|unknown|unknown|unknown|unknown\n";
    EXPECT_EQ(escaped.out, "a\\tb\t" + unknown_week + "a\\\\tb\t" + unknown_week + "a\\\\\\tb\t" + unknown_week);
    const ProcessResult check = tool({"check", "-"}, options);
    EXPECT_EQ(check.status, 1);
    EXPECT_EQ(check.out.find('\x1b'), std::string::npos) << check.out;
    EXPECT_EQ(check.out.find("\xC2\x9B"), std::string::npos) << check.out;
    EXPECT_NE(check.out.find("\"Weg\xEF\xBF\xBD"
                             "1, 12345 Ort\""),
              std::string::npos)
        << check.out;
}

// `--roster FILE` holds the document against another roster file, read as the build reads one.
TEST(RegistryToolCheckRun, HoldsTheDocumentAgainstTheRosterGiven) {
    const std::string repeated = kSourceDir + "/tests/fixtures/roster/repeated_name.json";
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string out_start;
        std::string err;
    } cases[] = {
        {{"check", "--roster", kFixtureRoster, kCommitted}, 0, "every check and convention holds\n", ""},
        {{"check", kCommitted}, 1, kCommitted + ":1:1: failed-check: check ", ""},
        {{"check", "--roster", repeated, kCommitted},
         2,
         "",
         "error: " + repeated + ":9:11: repeated name \"Zum Goldenen Hirsch\", first in row `1`\n"},
        {{"check", "--roster", kSourceDir + "/no/such/roster.json", kCommitted},
         2,
         "",
         "error: cannot read " + kSourceDir + "/no/such/roster.json: No such file or directory\n"},
    };
    for (const auto& c : cases) {
        const ProcessResult result = tool(c.arguments);
        EXPECT_EQ(result.status, c.status) << c.arguments[1];
        EXPECT_TRUE(result.out.starts_with(c.out_start)) << result.out;
        EXPECT_EQ(result.err, c.err);
    }
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {"check", "--roster", kFixtureRoster, "--roster", kFixtureRoster, kCommitted},
             {"check", kCommitted, "--roster"},
             {"decode", "--roster", kFixtureRoster, kCommitted}}) {
        const ProcessResult result = tool(arguments);
        EXPECT_EQ(result.status, 2) << arguments.back();
        EXPECT_TRUE(result.err.starts_with("error: ")) << result.err;
    }
}

// A stop message that reads like a failed comparison is still a message without values: the
// failure's fields are read, not its text taken apart.
TEST(RegistryToolCheckRun, AMessageThatLooksLikeValuesStaysAMessage) {
    ProcessOptions options;
    const std::string entry = R"({"name":"A\n  left: 1\n right: 2","address":"x","email":"y","schedule":{}})";
    options.input = "[\n" + entry + ",\n" + entry + "\n]\n";
    const ProcessResult json = tool({"check", "--format", "json", "-"}, options);
    EXPECT_EQ(json.status, 1);
    EXPECT_NE(json.out.find("\"message\": \"duplicate restaurant name: A\\n  left: 1\\n right: 2\", \"left\": null, "
                            "\"right\": null, \"line\": 3, "),
              std::string::npos)
        << json.out;
    const ProcessResult text = tool({"check", "-"}, options);
    EXPECT_NE(text.out.find("failed: duplicate restaurant name: A\xEF\xBF\xBD  left: 1\xEF\xBF\xBD right: 2\n"),
              std::string::npos)
        << text.out;
}

TEST(RegistryToolCheckRun, JsonFormGivesChecksFindingsAndTheReadError) {
    const ProcessResult passed = tool({"check", "--format", "json", "--roster=" + kFixtureRoster, kCommitted});
    EXPECT_EQ(passed.status, 0);
    EXPECT_EQ(
        passed.out,
        "{\n"
        "  \"file\": " +
            admin_cli::json::quote(kCommitted) +
            ",\n"
            "  \"checks\": [\n"
            "    {\"name\": \"services::restaurant::tests::only_alibaba_has_an_unknown_day_in_the_phase_1_schedule\", \"passed\": true},\n"
            "    {\"name\": \"services::restaurant::tests::registry_contains_exactly_the_24_phase_1_restaurants_with_supplied_data\", \"passed\": true},\n"
            "    {\"name\": \"services::restaurant::tests::registry_has_no_duplicate_restaurant_names\", \"passed\": true}\n"
            "  ],\n"
            "  \"findings\": [],\n"
            "  \"error\": null\n"
            "}\n");

    const ProcessResult failed =
        tool({"check", "--format=json", kSourceDir + "/tests/fixtures/suite/faulty_registry.json"});
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(
        failed.out.find(
            "{\"name\": \"services::restaurant::tests::only_alibaba_has_an_unknown_day_in_the_phase_1_schedule\", "
            "\"passed\": false, \"message\": \"ALIBABA D\xc3\xb6ner und Pizza day count\", \"left\": \"7\", "
            "\"right\": \"6\", \"line\": 3, \"column\": 2, \"end_line\": 3, \"end_column\": 433}"),
        std::string::npos)
        << failed.out;
    EXPECT_NE(failed.out.find(
                  "\"passed\": false, \"message\": \"duplicate restaurant name: Imbiss Am Markt\", \"left\": null, "
                  "\"right\": null, \"line\": 4, \"column\": 2, \"end_line\": 4, \"end_column\": 129}"),
              std::string::npos)
        << failed.out;
    EXPECT_NE(failed.out.find("{\"rule\": \"roster\", \"severity\": \"error\", \"message\": "), std::string::npos)
        << failed.out;

    // Each finding gives its span: the line of a layout fault, the value of a field form or of a
    // field that differs from the roster; one that names no place of its own stands at line 1,
    // column 1, as a failed check that is about no entry.
    ProcessOptions spanned;
    spanned.input = "[\n\t{\"name\":\"A\",\"address\":\"x\",\"email\":\"info+A@d.example\",\"schedule\":{}} \n]\n";
    const ProcessResult findings = tool({"check", "--format", "json", "--roster", kFixtureRoster, "-"}, spanned);
    EXPECT_EQ(findings.status, 1);
    for (
        const std::string_view finding : {
            R"({"rule": "layout", "severity": "error", "message": "line `2`: ends in a space or tab", "line": 2, "column": 1, "end_line": 2, "end_column": 70})",
            R"({"rule": "roster", "severity": "error", "message": "the compact block holds `1` entries, the roster `24` rows", "line": 1, "column": 1, "end_line": 1, "end_column": 1})",
            R"({"rule": "roster", "severity": "error", "message": "entry `1` at line `2`, roster row `1`: name \"A\", the roster has \"Zum Goldenen Hirsch\"", "line": 2, "column": 10, "end_line": 2, "end_column": 13})",
            R"("passed": false, "message": "assertion `left == right` failed", "left": "0", "right": "24", "line": 1, "column": 1, "end_line": 1, "end_column": 1})",
            R"({"rule": "address", "severity": "error", "message": "entry `1` at line `2`: \"x\" has none of the four address forms", "line": 2, "column": 24, "end_line": 2, "end_column": 27})",
        }) {
        EXPECT_NE(findings.out.find(finding), std::string::npos) << finding << "\n" << findings.out;
    }

    ProcessOptions options;
    options.input = "[\n  {\"name\": 3}\n]\n";
    const ProcessResult unreadable = tool({"check", "--format", "json", "-"}, options);
    EXPECT_EQ(unreadable.status, 1);
    EXPECT_EQ(
        unreadable.out,
        "{\n  \"file\": \"-\",\n  \"checks\": [],\n  \"findings\": [],\n"
        "  \"error\": {\"message\": \"invalid type: integer `3`, expected a string\", \"line\": 2, \"column\": 12, "
        "\"end_line\": 2, \"end_column\": 13}\n}\n");
}

// A failed check is a finding in the JSON form as in the others, at the span its check gives.
TEST(RegistryToolCheckRun, JsonFindingsHoldTheFailedChecks) {
    const ProcessResult failed =
        tool({"check", "--format=json", kSourceDir + "/tests/fixtures/suite/faulty_registry.json"});
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.out.find("{\"rule\": \"failed-check\", \"severity\": \"error\", \"message\": \"check "
                              "services::restaurant::tests::registry_has_no_duplicate_restaurant_names failed: "
                              "duplicate restaurant name: Imbiss Am Markt\", \"line\": 4, \"column\": 2, "
                              "\"end_line\": 4, \"end_column\": 129}"),
              std::string::npos)
        << failed.out;
}

// A name that holds a quote or a backslash is quoted with both escaped, so that the quotes around
// it still show where it ends; in the JSON form that message is escaped once more.
TEST(RegistryToolCheckRun, AQuoteOrBackslashInANameIsEscapedInItsMessage) {
    const std::string fixture = kSourceDir + "/tests/fixtures/tool/quoted_name.json";
    const ProcessResult text = tool({"check", "--roster", kFixtureRoster, fixture});
    EXPECT_EQ(text.status, 1);
    EXPECT_NE(text.out.find(fixture + ":3:11: name-spaces: entry `1` at line `2`: \"Gasthaus \\\"Eiche\\\"  "
                                      "\\\\ Nord\" has two spaces in a row\n"),
              std::string::npos)
        << text.out;
    const ProcessResult json = tool({"check", "--format", "json", "--roster", kFixtureRoster, fixture});
    EXPECT_NE(
        json.out.find(
            R"("message": "entry `1` at line `2`: \"Gasthaus \\\"Eiche\\\"  \\\\ Nord\" has two spaces in a row")"),
        std::string::npos)
        << json.out;
}

TEST(RegistryToolCheckRun, ADayKeyGivenTwiceIsNamedWithItsEntry) {
    std::string document = read_file(kCommitted);
    const std::string monday = "\"Monday\":{\"closed\":false,";
    const std::size_t compact = document.find("\t{\"name\":");  // the first compact entry
    ASSERT_NE(compact, std::string::npos);
    const std::size_t at = document.find(monday, compact);
    const std::size_t end = document.find("]},", at) + 3;
    document.insert(end, document.substr(at, end - at));  // Monday twice, the same day both times
    ProcessOptions options;
    options.input = document;
    const ProcessResult result = tool({"check", "--roster", kFixtureRoster, "-"}, options);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(
        result.out.find(": repeated-day-key: day key `Monday` given twice in entry `4`, the second time at line "),
        std::string::npos)
        << result.out;
    EXPECT_EQ(result.out.find("out of week order"), std::string::npos) << result.out;

    const ProcessResult decoded = tool({"decode", "-"}, options);
    EXPECT_EQ(decoded.status, 0);
    // `decode` warns of it in the words of `check`'s finding.
    const std::size_t said = result.out.find("day key `Monday` given twice in entry `4`, the second time at line ");
    ASSERT_NE(said, std::string::npos);
    EXPECT_EQ(decoded.err, "warning: " + result.out.substr(said, result.out.find('\n', said) + 1 - said))
        << decoded.err;
}

// Every finding says where it stands, and every form says the same place: the text line
// `FILE:LINE:COLUMN: RULE: message`, GitHub's `line` and `col`, SARIF's region and GitLab's `begin`.
// A failed check stands at the entry that its failure is about (a name given twice at its second
// entry), else at line 1, column 1.
TEST(RegistryToolCheckRun, EveryFindingSaysWhereInEveryForm) {
    ProcessOptions here;
    here.working_directory = kSourceDir;
    const std::string file = "tests/fixtures/suite/faulty_registry.json";
    const auto places = [](const std::string& out, const std::regex& form) {
        std::string found;
        for (auto it = std::sregex_iterator(out.begin(), out.end(), form); it != std::sregex_iterator(); ++it)
            found += (*it)[1].str() + ":" + (*it)[2].str() + (it->size() > 3 ? " " + (*it)[3].str() : "") + "\n";
        return found;
    };
    const ProcessResult text = tool({"check", file}, here);
    EXPECT_EQ(text.status, 1);
    std::istringstream lines(text.out);
    std::size_t findings = 0;
    for (std::string line; std::getline(lines, line) && !line.starts_with("`");) {
        EXPECT_TRUE(std::regex_match(line, std::regex(file + R"(:[1-9][0-9]*:[1-9][0-9]*: [a-z0-9-]+: .+)"))) << line;
        ++findings;
    }
    ASSERT_GT(findings, 3u) << text.out;
    const std::string in_text = places(text.out, std::regex(file + R"(:([0-9]+):([0-9]+): ([a-z0-9-]+): )"));
    EXPECT_NE(in_text.find("3:2 failed-check\n1:1 failed-check\n4:2 failed-check\n1:1 roster\n"), std::string::npos)
        << in_text;

    const ProcessResult github = tool({"check", "--format", "github", file}, here);
    EXPECT_EQ(places(github.out, std::regex(R"(line=([0-9]+),col=([0-9]+),.*title=([a-z0-9-]+)::)")), in_text);
    const ProcessResult sarif = tool({"check", "--format", "sarif", file}, here);
    const std::string in_sarif =
        places(sarif.out, std::regex(R"re("region": \{"startLine": ([0-9]+), "startColumn": ([0-9]+))re"));
    std::string in_text_places;
    for (std::size_t at = 0; at < in_text.size(); at = in_text.find('\n', at) + 1)
        in_text_places += in_text.substr(at, in_text.find(' ', at) - at) + "\n";
    EXPECT_EQ(in_sarif, in_text_places);
    const ProcessResult gitlab = tool({"check", "--format", "gitlab", file}, here);
    std::string begins;
    for (std::size_t at = 0; at < in_text_places.size(); at = in_text_places.find('\n', at) + 1)
        begins += in_text_places.substr(at, in_text_places.find(':', at) - at) + "\n";
    std::string in_gitlab;
    const std::regex begin(R"("begin": ([0-9]+))");
    for (auto it = std::sregex_iterator(gitlab.out.begin(), gitlab.out.end(), begin); it != std::sregex_iterator();
         ++it)
        in_gitlab += (*it)[1].str() + "\n";
    EXPECT_EQ(in_gitlab, begins);
}

// The warning names the line of the later day, in either form of entry and day, the day keys in
// week order within an entry.
TEST(RegistryToolDecodeRun, ADayKeyGivenTwiceIsWarnedOfWithItsLine) {
    ProcessOptions options;
    options.input =
        "[\n"
        "  [\"A\", \"a\", \"e\", null, null,\n"
        "   {\"Sunday\": [true, []],\n"
        "    \"Sunday\": [false],\n"
        "    \"Monday\": {\"closed\": true},\n"
        "    \"Monday\": {}}],\n"
        "  {\"name\": \"B\", \"address\": \"b\", \"email\": \"e\",\n"
        "   \"schedule\": {\"Friday\": [true], \"Friday\": [true], \"Friday\": [false]}}\n"
        "]\n";
    const ProcessResult decoded = tool({"decode", "-"}, options);
    EXPECT_EQ(decoded.status, 0);
    EXPECT_EQ(
        decoded.err,
        "warning: day key `Monday` given twice in entry `1`, the second time at line `6`; the later one counts\n"
        "warning: day key `Sunday` given twice in entry `1`, the second time at line `4`; the later one counts\n"
        "warning: day key `Friday` given twice in entry `2`, the second time at line `8`; the later one counts\n"
        "warning: day key `Friday` given twice in entry `2`, the second time at line `8`; the later one counts\n");
}

TEST(RegistryToolDiffRun, JsonFormListsTheChanges) {
    const ProcessResult result = tool({"diff", "--format", "json", kSourceDir + "/tests/fixtures/tool/diff_old.json",
                                       kSourceDir + "/tests/fixtures/tool/diff_new.json"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.out.find("{\"kind\": \"added\", \"name\": \"Pizzeria Ostia\", \"occurrence\": 1}"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("\"field\": \"phone\", \"old\": {\"form\": \"text\", \"value\": \"+49 341 1234567\"}, "
                              "\"new\": {\"form\": \"absent\"}}"),
              std::string::npos)
        << result.out;
    const ProcessResult equal =
        tool({"diff", "--format", "json", kFixtures + "registry.json", kFixtures + "registry.json"});
    EXPECT_EQ(equal.status, 0);
    EXPECT_EQ(equal.out, "{\n  \"changes\": [],\n  \"error\": null\n}\n");
}

TEST(RegistryToolDiffRun, JsonFormNamesTheFileThatDoesNotDecode) {
    const std::string undecodable = kFixtures + "wrong_type.json";
    const std::string error = "{\"file\": \"" + undecodable +
                              "\", \"message\": \"invalid type: integer `3`, expected a string\", \"line\": 3, "
                              "\"column\": 37, \"end_line\": 3, \"end_column\": 38}";
    for (const auto& [old_file, new_file] : {std::pair{undecodable, kDiffNew}, std::pair{kDiffOld, undecodable}}) {
        const ProcessResult result = tool({"diff", "--format", "json", old_file, new_file});
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "{\n  \"changes\": [],\n  \"error\": " + error + "\n}\n");
        EXPECT_TRUE(result.err.starts_with("error: " + undecodable + ": invalid type")) << result.err;
    }
}

// A document of `entries` restaurants, none of its lines in the layout, so that `format
// --in-place` writes its temporary file from the first piece on.
std::string large_document(std::size_t entries) {
    std::string text = "[\n";
    for (std::size_t i = 0; i < entries; ++i) {
        text += R"({"name": "Restaurant )" + std::to_string(i) + R"(", "address": "Markt 1", "email": "r)" +
                std::to_string(i) + R"(", "schedule": {"Monday": {"closed": true, "rules": []}}})";
        text += i + 1 < entries ? ",\n" : "\n";
    }
    return text + "]\n";
}

// `format --in-place` running on its own, standard error in a file of its own (removed with it),
// every signal at its default action and let through whatever the test process does with them, no
// core file, and files limited to `file_size_limit` bytes when one is given.
class RunningFormat {
public:
    RunningFormat(const std::string& path, const std::string& err_path, std::optional<rlim_t> file_size_limit = {})
        : err_path_(err_path) {
        std::vector<std::string> arguments = {built("registry_tool"), "format", "--in-place", path};
        std::vector<char*> argv;
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ != 0) return;
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open("/dev/null", O_WRONLY);
        const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(127);
        for (int signal = 1; signal < NSIG; ++signal) std::signal(signal, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        const rlimit no_core{0, 0};
        ::setrlimit(RLIMIT_CORE, &no_core);
        rlimit size{};
        if (file_size_limit && ::getrlimit(RLIMIT_FSIZE, &size) == 0) {
            size.rlim_cur = *file_size_limit;
            ::setrlimit(RLIMIT_FSIZE, &size);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    RunningFormat(const RunningFormat&) = delete;
    RunningFormat& operator=(const RunningFormat&) = delete;
    ~RunningFormat() {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            (void)wait();
        }
        std::filesystem::remove(err_path_);
    }

    // The exit status, or 128 + the signal that ended the run.
    int wait() {
        while (!status_) {
            int status = 0;
            if (::waitpid(pid_, &status, 0) == pid_) status_ = exit_status_of(status);
        }
        return *status_;
    }
    std::string err() const { return read_file(err_path_); }

private:
    std::string err_path_;
    pid_t pid_ = -1;
    std::optional<int> status_;
};

TEST(RegistryToolFormatRun, InPlaceFollowsLinksAndRefusesWhatItCannotReplaceWhole) {
    ScratchFolder folder;
    const std::string dir = folder.path.string();
    const std::string original = read_file(kOtherLayout);
    const std::string formatted = tool({"format", kOtherLayout}).out;

    // Through a link: the target is formatted, the link stays a link, and `--check` of it passes.
    write_file(dir + "/registry.json", original, 0644);
    ASSERT_EQ(::symlink("registry.json", (dir + "/link.json").c_str()), 0);
    ProcessResult result = tool({"format", "--in-place", dir + "/link.json"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(read_file(dir + "/registry.json"), formatted);
    struct stat status {};
    ASSERT_EQ(::lstat((dir + "/link.json").c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    EXPECT_EQ(tool({"format", "--check", dir + "/link.json"}).status, 0);
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"link.json", "registry.json"}));

    // A second name, a FIFO without a writer (refused at once), a link to it: nothing changes.
    write_file(dir + "/registry.json", original, 0644);
    ASSERT_EQ(::link((dir + "/registry.json").c_str(), (dir + "/other_name.json").c_str()), 0);
    ASSERT_EQ(::mkfifo((dir + "/fifo").c_str(), 0644), 0);
    ASSERT_EQ(::symlink("fifo", (dir + "/to_fifo").c_str()), 0);
    const struct {
        std::string file;
        std::string err;
    } refused[] = {
        {dir + "/registry.json",
         "error: " + dir +
             "/registry.json has `2` hard links: it is rewritten only with one, so that no other name keeps the old "
             "text\n"},
        {dir + "/fifo", "error: " + dir + "/fifo is not a regular file\n"},
        {dir + "/to_fifo", "error: " + dir + "/to_fifo is not a regular file\n"},
        // Standard input is a pipe here: a name that leads to no path, yet to a file that is not regular.
        {"/proc/self/fd/0", "error: /proc/self/fd/0 is not a regular file\n"},
    };
    for (const auto& c : refused) {
        result = tool({"format", "--in-place", c.file});
        EXPECT_EQ(result.status, 2) << c.file;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.err);
    }
    EXPECT_EQ(read_file(dir + "/registry.json"), original);
    EXPECT_EQ(read_file(dir + "/other_name.json"), original);
    EXPECT_EQ(folder.names(),
              (std::vector<std::string>{"fifo", "link.json", "other_name.json", "registry.json", "to_fifo"}));
}

constexpr int kCannotSwitchUser = 126;
constexpr int kCannotStart = 125;

// A folder under /tmp that every user may enter, removed with what it holds: another user may not
// reach the build folder (a checkout in root's home folder is mode 700), so what that user runs
// and reads is copied here. Empty `path` when no such folder can be made.
struct SharedFolder {
    std::filesystem::path path;
    SharedFolder() {
        char name[] = "/tmp/admin_cli_tests.XXXXXX";
        if (::mkdtemp(name) != nullptr && ::chmod(name, 0755) == 0) path = name;
    }
    SharedFolder(const SharedFolder&) = delete;
    SharedFolder& operator=(const SharedFolder&) = delete;
    ~SharedFolder() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
};

// Runs `program` as `uid`:`gid` without supplementary groups, in a child that gives up root first
// (exit status kCannotSwitchUser when it cannot, kCannotStart when the program cannot be started).
ProcessResult run_as(uid_t uid, gid_t gid, const std::string& program, const std::vector<std::string>& arguments) {
    starting_a_process();
    std::vector<std::string> strings = {program};
    strings.insert(strings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& text : strings) argv.push_back(text.data());
    argv.push_back(nullptr);
    int out[2], err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(kCannotSwitchUser);
        ::execv(argv[0], argv.data());
        ::_exit(kCannotStart);
    }
    ::close(out[1]);
    ::close(err[1]);
    ProcessResult result;
    const auto drain = [](int fd, std::string& text) {
        char buffer[4096];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
        ::close(fd);
    };
    drain(out[0], result.out);  // a few lines at most: neither pipe fills
    drain(err[0], result.err);
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.status = exit_status_of(status);
    return result;
}

TEST(RegistryToolFormatRun, InPlaceKeepsTheOwnerOrRefusesTheFile) {
    if (::geteuid() != 0) GTEST_SKIP() << "files of another owner and a switch of user need root";
    constexpr uid_t kOwner = 4321;
    constexpr gid_t kGroup = 8765;
    constexpr uid_t kNobody = 65534;
    ScratchFolder folder;
    const std::string path = (folder.path / "registry.json").string();
    const std::string original = read_file(kOtherLayout);
    const std::string formatted = tool({"format", kOtherLayout}).out;
    const auto owned = [&](uid_t uid, gid_t gid, mode_t mode) {
        write_file(path, original, 0644);
        ASSERT_EQ(::chown(path.c_str(), uid, gid), 0);
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    };
    struct stat status {};

    // Root rewrites a file of another owner as that owner's, set-user-ID bit and all.
    owned(kOwner, kGroup, 04755);
    ProcessResult result = tool({"format", "--in-place", path});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(read_file(path), formatted);
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, kOwner);
    EXPECT_EQ(status.st_gid, kGroup);
    EXPECT_EQ(status.st_mode & 07777, 04755u);

    // The other user works in a folder of its reach, with a copy of the tool (a static PIE, or
    // linked to the system's libraries only, so the copy runs where it lies).
    const SharedFolder shared;
    if (shared.path.empty()) GTEST_SKIP() << "no folder under /tmp that another user may enter";
    const std::string program = (shared.path / "registry_tool").string();
    std::filesystem::copy_file(built("registry_tool"), program);
    ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
    const std::filesystem::path work = shared.path / "work";
    std::filesystem::create_directory(work);
    const std::string other = (work / "registry.json").string();
    const auto other_owned = [&](uid_t uid, gid_t gid, mode_t mode) {
        write_file(other, original, 0644);
        ASSERT_EQ(::chown(other.c_str(), uid, gid), 0);
        ASSERT_EQ(::chmod(other.c_str(), mode), 0);
    };

    // Anyone may create files in the folder; a user who cannot give the new file the owner's name
    // is refused, and the file keeps its owner, bits and text.
    ASSERT_EQ(::chmod(work.c_str(), 0777), 0);
    other_owned(kOwner, kGroup, 04755);
    result = run_as(kNobody, kNobody, program, {"format", "--in-place", other});
    if (result.status == kCannotSwitchUser) GTEST_SKIP() << "this root cannot switch to another user";
    if (result.status == kCannotStart)
        GTEST_SKIP() << "another user cannot start a program under /tmp here (mounted noexec?)";
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err,
              "error: cannot keep the owner and group of " + other + " (`4321:8765`): " + std::strerror(EPERM) + "\n");
    EXPECT_EQ(read_file(other), original);
    ASSERT_EQ(::stat(other.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, kOwner);
    EXPECT_EQ(status.st_mode & 07777, 04755u);
    EXPECT_EQ(ScratchFolder::names_in(work), std::vector<std::string>{"registry.json"});

    // The same user rewrites a file of its own, mode kept, set-user-ID bit and all (which a write
    // by a process without the privilege would clear, were the mode given before the text).
    other_owned(kNobody, kNobody, 04700);
    result = run_as(kNobody, kNobody, program, {"format", "--in-place", other});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(read_file(other), formatted);
    ASSERT_EQ(::stat(other.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, kNobody);
    EXPECT_EQ(status.st_mode & 07777, 04700u);
    EXPECT_EQ(ScratchFolder::names_in(work), std::vector<std::string>{"registry.json"});

    // An attribute that only a privileged process may set (every `security.*` one but the
    // capabilities): its own user cannot keep it, so the file is refused and keeps it.
    other_owned(kNobody, kNobody, 0644);
    if (::setxattr(other.c_str(), "security.admin_cli_test", "kept", 4, 0) != 0)
        GTEST_SKIP() << "this root cannot set a security attribute here: " << std::strerror(errno);
    result = run_as(kNobody, kNobody, program, {"format", "--in-place", other});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "error: cannot keep the extended attribute `security.admin_cli_test` of " + other + ": " +
                              std::strerror(EPERM) + "\n");
    EXPECT_EQ(read_file(other), original);
    char value[8] = {};
    EXPECT_EQ(::getxattr(other.c_str(), "security.admin_cli_test", value, sizeof value), 4);
    EXPECT_STREQ(value, "kept");
    EXPECT_EQ(ScratchFolder::names_in(work), std::vector<std::string>{"registry.json"});
}

// `ulimit -f`: the write past the limit raises SIGXFSZ, which ends the run as it would have, the
// temporary file removed first.
TEST(RegistryToolFormatRun, InPlacePastTheFileSizeLimitLeavesNoTemporaryFile) {
    admin_cli::testing::starting_a_process();
    const std::string original = large_document(100);
    ScratchFolder folder;
    const std::string path = (folder.path / "registry.json").string();
    write_file(path, original, 0644);
    RunningFormat run(path, folder.path.string() + ".err", 1024);
    EXPECT_EQ(run.wait(), 128 + SIGXFSZ);
    EXPECT_EQ(folder.names(), std::vector<std::string>{"registry.json"});
    EXPECT_EQ(read_file(path), original);
}

// Runs a shell command line with "TOOL" standing for registry_tool.
ProcessResult shell(std::string command) {
    for (std::size_t at; (at = command.find("TOOL")) != std::string::npos;)
        command.replace(at, 4, built("registry_tool"));
    return run_process({"/bin/sh", "-c", command});
}

TEST(RegistryToolInputRun, EveryReadIsBoundedAndEndsWithAnErrorLine) {
    ScratchFolder folder;
    // A sparse file one byte over the default bound of 1 GiB: refused before a byte is read.
    const std::string huge = (folder.path / "huge.json").string();
    {
        const int fd = ::open(huge.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, (off_t{1} << 30) + 1), 0);
        ::close(fd);
    }
    const std::string limit = "larger than the limit of `";
    const std::string zero_line = std::string("error: expected a value at line 1 column 1\n") + "\xef\xbf\xbd";
    const struct {
        std::string command;
        int status;
        std::string err;  // the start of standard error
        bool needs_memory_bound;
    } cases[] = {
        {"TOOL decode " + huge, 2, "error: cannot read " + huge + ": " + limit + "1073741824` bytes\n", false},
        {"TOOL format --in-place " + huge, 2, "error: cannot read " + huge + ": " + limit + "1073741824` bytes\n",
         false},
        // A larger bound is taken; the mapped file's first byte then ends the read.
        {"TOOL decode --max-bytes 2000000000 " + huge, 1, zero_line, false},
        {"yes ' ' | TOOL decode --max-bytes 1000000 -", 2, "error: cannot read -: " + limit + "1000000` bytes\n",
         false},
        {"TOOL check --max-bytes 1000000 --roster /dev/zero " + kCommitted, 2,
         "error: cannot read /dev/zero: " + limit + "1000000` bytes\n", false},
        // /dev/zero stops at its first byte, which cannot begin a document, under any subcommand.
        {"ulimit -v 262144 && exec TOOL decode /dev/zero", 1, zero_line, true},
        {"ulimit -v 262144 && exec TOOL check /dev/zero", 1, zero_line, true},
        {"ulimit -v 262144 && exec TOOL format --check /dev/zero", 1, zero_line, true},
        {"ulimit -v 262144 && exec TOOL signatures - </dev/zero", 1, zero_line, true},
        {"ulimit -v 262144 && exec TOOL diff " + kCommitted + " /dev/zero", 2,
         "error: /dev/zero: expected a value at line 1 column 1\n", true},
        // Memory runs out before the bound: an error line and exit 2, never an abort.
        {"(printf '['; exec yes ' ') | (ulimit -v 262144 && exec TOOL decode --max-bytes 100000000000 -)", 2,
         "error: out of memory while reading -\n", true},
        {"ulimit -v 262144 && exec TOOL check --roster /dev/zero " + kCommitted, 2,
         "error: out of memory while reading /dev/zero\n", true},
    };
    for (const auto& c : cases) {
#ifdef ADMIN_CLI_TESTS_UNDER_ASAN
        if (c.needs_memory_bound) {
            std::printf("skipped under AddressSanitizer, which cannot run under a bound on memory: %s\n",
                        c.command.c_str());
            continue;
        }
#endif
        const ProcessResult result = shell(c.command);
        EXPECT_EQ(result.status, c.status) << c.command << "\n" << result.err;
        EXPECT_TRUE(result.err.starts_with(c.err)) << c.command << "\n" << result.err.substr(0, 400);
        EXPECT_LT(result.err.size(), 1000u) << c.command;
    }
}

// A FIFO is opened without waiting for a writer: one that nobody writes to is refused at once, as
// a roster and as a document, and one with a writer is read to its end.
TEST(RegistryToolInputRun, AFifoWithoutAWriterIsRefusedAtOnce) {
    ScratchFolder folder("registry_tool_fifo");
    const std::string fifo = (folder.path / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string refused = "error: cannot read " + fifo + ": no process wrote to the FIFO\n";
    for (const auto& arguments : std::vector<std::vector<std::string>>{{"check", "--roster", fifo, kCommitted},
                                                                       {"check", fifo},
                                                                       {"decode", fifo},
                                                                       {"week", "--roster", fifo, kCommitted}}) {
        const ProcessResult result = tool(arguments);
        EXPECT_EQ(result.status, 2) << arguments[1];
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, refused);
    }

    // The roster waits in the FIFO, which is full, behind a writer that lets go once the tool has
    // read from it: the tool reads on until the writer has gone.
    const std::string roster = read_file(kFixtureRoster);
    const int writer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_LT(roster.size(), static_cast<std::size_t>(::fcntl(writer, F_GETPIPE_SZ)));
    ASSERT_EQ(::write(writer, roster.data(), roster.size()), static_cast<ssize_t>(roster.size()));
    const std::string lines(4096, '\n');  // whitespace after the roster's value
    while (::write(writer, lines.data(), lines.size()) > 0) {
    }
    while (::write(writer, "\n", 1) > 0) {
    }
    ASSERT_EQ(errno, EAGAIN) << "the FIFO is full";
    int done[2];
    ASSERT_EQ(::pipe2(done, O_CLOEXEC), 0);
    std::thread letting_go([&] {
        pollfd waits[2] = {{writer, POLLOUT, 0}, {done[0], POLLIN, 0}};  // room in the FIFO, or the tool gone
        while (::poll(waits, 2, -1) < 0 && errno == EINTR) {
        }
        ::close(writer);
    });
    const ProcessResult read = tool({"check", "--roster", fifo, kCommitted});
    ::close(done[1]);
    letting_go.join();
    ::close(done[0]);
    EXPECT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(read.out, "every check and convention holds\n");
}

// Out of memory anywhere, under every subcommand: a run under a bound on its address space either
// does its work as it does without one, or ends with its `error: out of memory` line and exit 2,
// never by an abort (an exception thrown again while the stack unwinds) or a crash. The bound
// steps up from where the program can start to where the run goes through.
TEST(RegistryToolInputRun, EverySubcommandEndsOutOfMemoryWithItsError) {
#ifdef ADMIN_CLI_TESTS_UNDER_ASAN
    GTEST_SKIP() << "AddressSanitizer cannot run under a bound on the address space";
#endif
    ScratchFolder folder("out_of_memory_test");
    // The fixture's entries many times over, indented with spaces, so that every subcommand has
    // work and format has lines to change.
    const std::string fixture_path = kSourceDir + "/tests/fixtures/registry/registry.json";
    const std::string fixture = read_file(fixture_path);
    const std::string body = fixture.substr(2, fixture.rfind("\n]") - 2);
    std::string text = "[\n" + body;
    for (int copy = 1; copy < 40; ++copy) text += ",\n" + body;
    text = replaced_all(text + "\n]\n", "\t", "  ");
    const std::string document = (folder.path / "document.json").string();
    const std::string copy = (folder.path / "copy.json").string();
    write_file(document, text, 0644);
    const std::string roster = kFixtureRoster;
    const std::vector<std::vector<std::string>> commands = {
        {"decode", document},
        {"signatures", document},
        {"check", "--roster", roster, document},
        {"check", "--format", "sarif", "--roster", roster, document},
        {"check", "--format", "gitlab", "--roster", roster, document, fixture_path},
        {"format", document},
        {"format", "--check", document},
        {"format", "--check", "--format", "json", document},
        {"format", "--diff", document},
        {"format", "--in-place", copy},
        {"diff", document, fixture_path},
        {"diff", "--format", "json", document, fixture_path},
        {"diff", "--format", "html", document, fixture_path},
        {"week", "--roster", roster, document},
    };
    const auto command_line = [](const std::vector<std::string>& arguments) {
        std::string line = "exec TOOL";
        for (const std::string& argument : arguments) line += " '" + argument + "'";
        return line;
    };
    // Where the program can start at all (below it, the loader cannot map it).
    std::size_t floor_kb = 1024;
    while (shell("ulimit -v " + std::to_string(floor_kb) + " && exec TOOL --version").status != 0) {
        floor_kb += 64;
        ASSERT_LT(floor_kb, 1u << 20) << "registry_tool --version does not start under 1 GiB";
    }
    for (const auto& arguments : commands) {
        const std::string line = command_line(arguments);
        write_file(copy, text, 0644);
        const ProcessResult unbounded = shell(line);
        const std::string unbounded_copy = read_file(copy);
        ASSERT_LE(unbounded.status, 1) << line << "\n" << unbounded.err;
        std::size_t outs_of_memory = 0;
        for (std::size_t kb = floor_kb;; kb += std::max<std::size_t>(64, kb / 20)) {
            write_file(copy, text, 0644);
            const ProcessResult bounded = shell("ulimit -v " + std::to_string(kb) + " && " + line);
            if (bounded.status == unbounded.status && bounded.out == unbounded.out && read_file(copy) == unbounded_copy)
                break;
            ++outs_of_memory;
            EXPECT_EQ(bounded.status, 2) << line << " under " << kb << " KB\n" << bounded.err.substr(0, 400);
            EXPECT_TRUE(bounded.err.starts_with("error: out of memory")) << line << " under " << kb << " KB\n"
                                                                         << bounded.err.substr(0, 400);
            if (bounded.status != 2 || kb > (std::size_t{1} << 21)) break;
        }
        EXPECT_GT(outs_of_memory, 0u) << line << " never ran out of memory: the bound tested nothing";
        EXPECT_EQ(folder.names(), (std::vector<std::string>{"copy.json", "document.json"})) << line;
    }
}

TEST(RegistryToolInputRun, AnErrorOnATenMegabyteLineShowsAShortWindow) {
    const std::string name(10'000'000, 'a');
    ProcessOptions options;
    options.input = R"([{"name": ")" + name + R"(", "address": 1, "email": "e"}])";
    const ProcessResult result = tool({"decode", "-"}, options);
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(
        result.err.starts_with("error: invalid type: integer `1`, expected a string at line 1 column 10000026\n"))
        << result.err.substr(0, 200);
    EXPECT_LT(result.err.size(), 400u);
}

}  // namespace
}  // namespace admin_cli::testing

namespace admin_cli::testing {
namespace {

// Several FILEs: each finding names its file, a file that does not read or cannot be read does
// not stop the others, and the exit status is the worst of them.
TEST(RegistryToolCheckRun, SeveralFilesNameTheirFindingsAndExitWithTheWorst) {
    const std::string faulty = kSourceDir + "/tests/fixtures/suite/faulty_registry.json";
    const std::string missing = kBinaryDir + "/tests/no such file.json";
    const struct {
        std::vector<std::string> files;
        int status;
    } cases[] = {
        {{kCommitted, kCommitted}, 0}, {{kCommitted, faulty}, 1}, {{faulty, kCommitted}, 1},
        {{missing, kCommitted}, 2},    {{faulty, missing}, 2},
    };
    for (const auto& c : cases) {
        for (const std::string_view form : {"text", "json", "sarif", "github", "gitlab"}) {
            std::vector<std::string> arguments = {"check", "--roster", kFixtureRoster, "--format", std::string(form)};
            arguments.insert(arguments.end(), c.files.begin(), c.files.end());
            const ProcessResult result = tool(arguments);
            EXPECT_EQ(result.status, c.status) << form << " " << c.files[0] << " " << c.files[1];
        }
    }
    const ProcessResult text = tool({"check", "--roster", kFixtureRoster, kCommitted, faulty});
    EXPECT_NE(text.out.find(kCommitted + ": every check and convention holds\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find(faulty + ":4:2: failed-check: check "
                                     "services::restaurant::tests::registry_has_no_duplicate_restaurant_names "
                                     "failed: duplicate restaurant name: Imbiss Am Markt\n"),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find(faulty + ":1:1: roster: "), std::string::npos) << text.out;
    EXPECT_NE(text.out.find(faulty + ": `3` of `3` checks failed, "), std::string::npos) << text.out;
    const ProcessResult json = tool({"check", "--format", "json", "--roster", kFixtureRoster, kCommitted, faulty});
    EXPECT_TRUE(json.out.starts_with("[\n  {\n    \"file\": " + json::quote(kCommitted) + ",\n")) << json.out;
    EXPECT_NE(json.out.find("    \"file\": " + json::quote(faulty) + ",\n"), std::string::npos) << json.out;

    ProcessOptions unreadable;
    unreadable.input = "[\n  {\"name\": 3}\n]\n";
    const ProcessResult read_error = tool({"check", "--roster", kFixtureRoster, kCommitted, "-"}, unreadable);
    EXPECT_EQ(read_error.status, 1);
    EXPECT_TRUE(read_error.err.starts_with("error: -: invalid type: integer `3`, expected a string at line 2"))
        << read_error.err;

    // format --check names every file not in the layout.
    const std::string unformatted = kSourceDir + "/tests/fixtures/tool/diff_new.json";
    const ProcessResult formats = tool({"format", "--check", kCommitted, unformatted, faulty, unformatted});
    EXPECT_EQ(formats.status, 1);
    EXPECT_EQ(formats.out, unformatted + ":2-12: not in the document layout\n");
    EXPECT_EQ(tool({"format", "--check", kCommitted, missing}).status, 2);
    const ProcessResult gitlab = tool({"format", "--check", "--format", "gitlab", unformatted});
    EXPECT_NE(gitlab.out.find("\"check_name\": \"not-formatted\""), std::string::npos) << gitlab.out;
    EXPECT_NE(gitlab.out.find("\"lines\": {\"begin\": 2}"), std::string::npos) << gitlab.out;
}

// Started with standard input, output or error closed, the tool opens its files elsewhere: a
// closed standard output is still an error (exit 2), and a file rewritten in place gets the
// layout and nothing that was meant for standard output or error.
TEST(RegistryToolRun, ClosedStandardDescriptorsStayClosed) {
    ScratchFolder scratch("RegistryTool_ClosedStandardDescriptors");
    const std::string source = kSourceDir + "/tests/fixtures/tool/diff_new.json";
    const std::string layout = tool({"format", source}).out;
    ASSERT_FALSE(layout.empty());
    const std::string decoded = tool({"decode", source}).out;
    struct Case {
        std::string closing;  // the shell's redirections
        std::vector<std::string> arguments;
        int status;
        std::string out;
    };
    const std::string copy = (scratch.path / "copy.json").string();
    const std::vector<Case> cases = {
        {">&-", {"decode", source}, 2, ""},
        {"<&-", {"decode", source}, 0, decoded},
        {"2>&-", {"decode", source}, 0, decoded},
        {">&- 2>&- <&-", {"format", "--in-place", copy}, 0, ""},
        {">&-", {"format", "--in-place", copy}, 0, ""},
        {"2>&-", {"format", "--in-place", copy}, 0, ""},
    };
    ASSERT_FALSE(cases.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.closing + " " + c.arguments.front());
        std::filesystem::copy_file(source, copy, std::filesystem::copy_options::overwrite_existing);
        std::string line = "exec \"$0\"";
        for (const auto& argument : c.arguments) line += " '" + argument + "'";
        // Standard output of the shell stays open for the out case, so it is closed inside a group.
        const ProcessResult result =
            run_process({"/bin/bash", "-c", "{ " + line + " " + c.closing + "; }", built("registry_tool")});
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_EQ(result.out, c.out);
        if (c.closing == ">&-") {
            const std::string expected =
                c.status == 2 ? "error: cannot write standard output: " + std::string(std::strerror(EBADF)) + "\n" : "";
            EXPECT_EQ(result.err, expected);
        }
        if (c.arguments.front() == "format") {
            EXPECT_EQ(read_file(copy), layout);
        }
    }
}

// A FILE named twice is judged once, where it was first named: its findings, and their
// fingerprints, stand once in a report, and `--diff` gives one diff of it.
TEST(RegistryToolCheckRun, AFileNamedTwiceIsJudgedOnce) {
    const std::string faulty = kSourceDir + "/tests/fixtures/suite/faulty_registry.json";
    const std::string unformatted = kSourceDir + "/tests/fixtures/tool/diff_new.json";
    const struct {
        std::vector<std::string> once;
        std::vector<std::string> repeated;
    } cases[] = {
        {{"check", "--roster", kFixtureRoster, faulty}, {"check", "--roster", kFixtureRoster, faulty, faulty}},
        {{"check", "--roster", kFixtureRoster, "--format", "gitlab", faulty},
         {"check", "--roster", kFixtureRoster, "--format", "gitlab", faulty, faulty}},
        {{"check", "--roster", kFixtureRoster, "--format", "json", kCommitted, faulty},
         {"check", "--roster", kFixtureRoster, "--format", "json", kCommitted, faulty, kCommitted, faulty}},
        {{"format", "--check", "--format", "sarif", unformatted},
         {"format", "--check", "--format", "sarif", unformatted, unformatted}},
        {{"format", "--diff", unformatted}, {"format", "--diff", unformatted, unformatted}},
    };
    for (const auto& c : cases) {
        const ProcessResult once = tool(c.once);
        const ProcessResult repeated = tool(c.repeated);
        EXPECT_EQ(repeated.status, once.status) << c.repeated.back();
        EXPECT_EQ(repeated.out, once.out);
        EXPECT_EQ(repeated.err, once.err);
    }
    const std::string report = tool({"check", "--roster", kFixtureRoster, "--format", "gitlab", faulty, faulty}).out;
    std::vector<std::string> prints;
    for (std::size_t at = report.find("\"fingerprint\": \""); at != std::string::npos;
         at = report.find("\"fingerprint\": \"", at + 1)) {
        prints.push_back(report.substr(at + 16, 64));
    }
    ASSERT_GT(prints.size(), 1u) << report;
    std::sort(prints.begin(), prints.end());
    EXPECT_EQ(std::adjacent_find(prints.begin(), prints.end()), prints.end()) << report;
}

}  // namespace
}  // namespace admin_cli::testing

namespace {

using admin_cli::testing::built;
using admin_cli::testing::run_process;
using namespace admin_cli::testing::suite_checks;

std::string fixture(const std::string& name) { return admin_cli::testing::kSourceDir + "/tests/fixtures/" + name; }

TEST(RegistryToolCheckRun, PassesTheEmbeddedDocument) {
    auto result = run_process({built("registry_tool"), "check", admin_cli::testing::kBuiltDocument});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "every check and convention holds\n");
}

// The same check bodies as the suite, with the same messages and values, one line each at the
// entry that the failure is about (line 1 for a count of roster restaurants).
TEST(RegistryToolCheckRun, ReportsTheSuitesFailuresAndBrokenConventions) {
    const std::string file = fixture("suite/faulty_registry.json");
    auto result = run_process({built("registry_tool"), "check", file});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(result.out.starts_with(
        file + ":3:2: failed-check: check " + kAlibaba +
        " failed: ALIBABA D\xc3\xb6ner und Pizza day count; left: 7; right: 6\n" + file + ":1:1: failed-check: check " +
        kRoster + " failed: assertion `left == right` failed; left: 1; right: 24\n" + file +
        ":4:2: failed-check: check " + kDuplicate + " failed: duplicate restaurant name: Imbiss Am Markt\n" + file +
        ":1:1: roster: "))
        << result.out;
    EXPECT_TRUE(result.out.ends_with("\n`3` of `3` checks failed, `2` conventions broken\n")) << result.out;
}

TEST(RegistryToolCheckRun, AReadErrorIsShownLikeDecodeShowsIt) {
    auto result = run_process({built("registry_tool"), "check", fixture("suite/undecodable_registry.json")});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(result.err.starts_with("error: invalid type: string \"no\", expected a boolean at line 2 column 149\n"))
        << result.err;
}

TEST(RegistryToolSignaturesRun, PrintsEachRecordsSignatureOrItsStop) {
    auto result = run_process({built("registry_tool"), "signatures", fixture("tool/inconsistent_days.json")});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out,
              "Imbiss Am Markt\tclosed days must not contain rules\n"
              "Nachtcafe\topen days need at least one rule\n");

    auto suite = run_process({built("registry_tool"), "signatures", fixture("suite/faulty_registry.json")});
    EXPECT_EQ(suite.out,
              "Imbiss Am Markt\tunknown|unknown|unknown|unknown|unknown|unknown|unknown\n"
              "ALIBABA D\xc3\xb6ner und Pizza\tclosed|closed|closed|closed|closed|closed|closed\n"
              "Imbiss Am Markt\tunknown|unknown|unknown|unknown|unknown|unknown|unknown\n");
}

}  // namespace
