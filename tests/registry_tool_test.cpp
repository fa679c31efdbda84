// End-to-end tests of `registry_tool`, run as a child process.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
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
        {{"format"}, "error: `format` takes exactly one FILE"},
        {{"format", "--in-place", "-"}, "error: `format --in-place` needs a FILE, not `-`"},
        {{"format", "--check", "--in-place", "a"}, "error: `format` takes `--check` or `--in-place`, not both"},
        {{"format", "--frob", "a"}, "error: unknown option `--frob` for `format`"},
        {{"diff", "a"}, "error: `diff` takes exactly two files, OLD and NEW"},
        {{"diff", "-", "-"}, "error: `diff` reads standard input for one file only"},
        {{"diff", "--format", "yaml", "a", "b"}, "error: `--format` takes `text`, `json` or `html`, got `yaml`"},
        {{"check", "--format", "html", "a"}, "error: `--format` takes `text` or `json`, got `html`"},
        {{"week", "--format", "json", "a"}, "error: unknown option `--format` for `week`"},
        {{"check", "--format", "json", "--format", "text", "a"}, "error: `--format` given twice"},
        {{"check", "--strict", "a"}, "error: unknown option `--strict` for `check`"},
        {{"check", "--format"}, "error: `--format` needs `text` or `json`"},
        {{"check", "--format=yaml", "a"}, "error: `--format` takes `text` or `json`, got `yaml`"},
        {{"diff", "--format=json", "--format", "json", "a", "b"}, "error: `--format` given twice"},
        {{"format", "--check=yes", "a"}, "error: unknown option `--check=yes` for `format`"},
        {{"format", "-c", "a"}, "error: unknown option `-c` for `format`"},
        {{"decode", "--format", "json", "a"}, "error: unknown option `--format` for `decode`"},
        {{"signatures", "--check", "a"}, "error: unknown option `--check` for `signatures`"},
        {{"--version", "extra"}, "error: `--version` takes no arguments, got `extra`"},
        {{"--help", "decode"}, "error: `--help` takes no arguments, got `decode`"},
        {{"decode", "--bogus\xe2\x80\xae", "a"}, "error: unknown option `--bogus\\u{202e}` for `decode`"},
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
    EXPECT_NE(help.out.find("format [--check | --in-place] FILE"), std::string::npos);
    EXPECT_NE(help.out.find("check [--roster ROSTER] [--format text|json] FILE"), std::string::npos);
    EXPECT_NE(help.out.find("signatures FILE"), std::string::npos);
}

// A document in the layout with both blocks, and its roster.
const std::string kCommitted = kSourceDir + "/tests/fixtures/registry/registry.json";
const std::string kFixtureRoster = kSourceDir + "/tests/fixtures/registry/roster.json";
const std::string kOtherLayout = kSourceDir + "/tests/fixtures/tool/diff_new.json";  // spaces, array form, day order

TEST(RegistryToolFormat, WritesTheLayoutOrTellsWhetherTheFileIsInIt) {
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
        {{"format", "--check", kOtherLayout}, "", 1, kOtherLayout + ":2: not in the document layout\n", ""},
        {{"format", "--check", "-"},
         formatted.substr(0, formatted.size() - 1),
         1,
         "-:5: not in the document layout\n",
         ""},
        {{"format", kFixtures + "wrong_type.json"}, "", 1, "", decode_error},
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

// A folder of its own under the build folder, removed with everything in it.
struct ScratchFolder {
    std::filesystem::path path = std::filesystem::path(kBinaryDir) / ("format_test." + std::to_string(::getpid()));
    ScratchFolder() { std::filesystem::create_directories(path); }
    ~ScratchFolder() {
        std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
        std::filesystem::remove_all(path);
    }
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(path)) found.push_back(entry.path().filename());
        return found;
    }
};

void write_file(const std::string& path, const std::string& text, mode_t mode) {
    std::ofstream(path, std::ios::binary) << text;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

mode_t mode_of(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0);
    return status.st_mode & 07777;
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

TEST(RegistryToolFormat, InPlaceRewritesTheFileKeepingItsModeAndLeavesItAloneOnError) {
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

const std::string kDiffOld = kSourceDir + "/tests/fixtures/tool/diff_old.json";
const std::string kDiffNew = kSourceDir + "/tests/fixtures/tool/diff_new.json";  // other layouts, four changes

TEST(RegistryToolDiff, PrintsTheChangesAndExitsOneOnlyWhenTheRecordsDiffer) {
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
    for (const auto& arguments :
         {std::vector<std::string>{"diff", undecodable, kDiffNew}, {"diff", kDiffOld, undecodable}}) {
        const ProcessResult result = tool(arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "error: " + undecodable + ": " + decode_error.substr(7)) << "names the file";
    }
}

TEST(RegistryTool, VersionNamesTheToolAndItsVersion) {
    const ProcessResult result = tool({"--version"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "registry_tool " ADMIN_CLI_VERSION "\n");
}

// Every subcommand's output, the usage text included, fails with exit 2 and says why when standard
// output cannot be written: a full disk, or a pipe whose reader has gone (never a silent SIGPIPE).
TEST(RegistryTool, AnUnwritableStandardOutputExitsTwo) {
    const std::string document = kCommitted;
    const std::vector<std::vector<std::string>> commands = {{"--help"},
                                                            {"decode", document},
                                                            {"check", "--roster", kFixtureRoster, document},
                                                            {"check", "--format", "json", document},
                                                            {"signatures", document},
                                                            {"diff", document, kFixtures + "registry.json"}};
    for (const auto& command : commands) {
        SCOPED_TRACE(command.front());
        ProcessOptions full;
        full.stdout_path = "/dev/full";
        const ProcessResult result = tool(command, full);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err, "error: cannot write standard output: " + std::string(std::strerror(ENOSPC)) + "\n");
    }
    std::string line = "(sleep 0.3; exec \"$0\"";
    for (const auto& argument : commands[3]) line += " '" + argument + "'";
    line += ") | true; echo \"${PIPESTATUS[0]}\"";
    const ProcessResult piped = run_process({"/bin/bash", "-c", line, built("registry_tool")});
    EXPECT_EQ(piped.out, "2\n");
    EXPECT_EQ(piped.err, "error: cannot write standard output: " + std::string(std::strerror(EPIPE)) + "\n");
}

// Names and values from a document reach the terminal without their control characters.
TEST(RegistryTool, ControlCharactersOfADocumentAreNotSentToTheTerminal) {
    ProcessOptions options;
    options.input = R"([["Caf\u001b[2Je","Weg\u009b1, 12345 Ort","e",null,null,{"Monday":[true,[]]}]])";
    const ProcessResult signatures = tool({"signatures", "-"}, options);
    EXPECT_EQ(signatures.status, 0);
    EXPECT_EQ(signatures.out, "Caf\xEF\xBF\xBD[2Je\tclosed|unknown|unknown|unknown|unknown|unknown|unknown\n");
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
TEST(RegistryToolCheck, HoldsTheDocumentAgainstTheRosterGiven) {
    const std::string repeated = kSourceDir + "/tests/fixtures/roster/repeated_name.json";
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string out_start;
        std::string err;
    } cases[] = {
        {{"check", "--roster", kFixtureRoster, kCommitted}, 0, "every check and convention holds\n", ""},
        {{"check", kCommitted}, 1, "check ", ""},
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
TEST(RegistryToolCheck, AMessageThatLooksLikeValuesStaysAMessage) {
    ProcessOptions options;
    const std::string entry = R"({"name":"A\n  left: 1\n right: 2","address":"x","email":"y","schedule":{}})";
    options.input = "[\n" + entry + ",\n" + entry + "\n]\n";
    const ProcessResult json = tool({"check", "--format", "json", "-"}, options);
    EXPECT_EQ(json.status, 1);
    EXPECT_NE(json.out.find("\"message\": \"duplicate restaurant name: A\\n  left: 1\\n right: 2\", \"left\": null, "
                            "\"right\": null}"),
              std::string::npos)
        << json.out;
    const ProcessResult text = tool({"check", "-"}, options);
    EXPECT_NE(text.out.find("failed: duplicate restaurant name: A\xEF\xBF\xBD  left: 1\xEF\xBF\xBD right: 2\n"),
              std::string::npos)
        << text.out;
}

TEST(RegistryToolCheck, JsonFormGivesChecksFindingsAndTheReadError) {
    const ProcessResult passed = tool({"check", "--format", "json", "--roster=" + kFixtureRoster, kCommitted});
    EXPECT_EQ(passed.status, 0);
    EXPECT_EQ(
        passed.out,
        "{\n"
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
            "\"right\": \"6\"}"),
        std::string::npos)
        << failed.out;
    EXPECT_NE(failed.out.find(
                  "\"passed\": false, \"message\": \"duplicate restaurant name: Imbiss Am Markt\", \"left\": null, "
                  "\"right\": null}"),
              std::string::npos)
        << failed.out;
    EXPECT_NE(failed.out.find("{\"rule\": \"roster\", \"message\": "), std::string::npos) << failed.out;

    // Each finding that names a place gives its span: the line of a layout fault, the value of a
    // field form, the entry of a roster fault; one that names none gives no position.
    ProcessOptions spanned;
    spanned.input = "[\n\t{\"name\":\"A\",\"address\":\"x\",\"email\":\"info+A@d.example\",\"schedule\":{}} \n]\n";
    const ProcessResult findings = tool({"check", "--format", "json", "--roster", kFixtureRoster, "-"}, spanned);
    EXPECT_EQ(findings.status, 1);
    for (
        const std::string_view finding : {
            R"({"rule": "layout", "message": "line `2`: ends in a space or tab", "line": 2, "column": 1, "end_line": 2, "end_column": 70})",
            R"({"rule": "roster", "message": "the compact block holds `1` entries, the roster `24` rows"})",
            R"({"rule": "roster", "message": "entry `1` at line `2`, roster row `1`: name \"A\", the roster has \"Zum Goldenen Hirsch\"", "line": 2, "column": 2, "end_line": 2, "end_column": 69})",
            R"({"rule": "address", "message": "entry `1` at line `2`: \"x\" has none of the four address forms", "line": 2, "column": 24, "end_line": 2, "end_column": 27})",
        }) {
        EXPECT_NE(findings.out.find(finding), std::string::npos) << finding << "\n" << findings.out;
    }

    ProcessOptions options;
    options.input = "[\n  {\"name\": 3}\n]\n";
    const ProcessResult unreadable = tool({"check", "--format", "json", "-"}, options);
    EXPECT_EQ(unreadable.status, 1);
    EXPECT_EQ(
        unreadable.out,
        "{\n  \"checks\": [],\n  \"findings\": [],\n"
        "  \"error\": {\"message\": \"invalid type: integer `3`, expected a string\", \"line\": 2, \"column\": 12, "
        "\"end_line\": 2, \"end_column\": 13}\n}\n");
}

TEST(RegistryToolCheck, ADayKeyGivenTwiceIsNamedWithItsEntry) {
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
    EXPECT_NE(result.out.find("convention blocks: day key `Monday` given twice in entry `4`, the second time at line "),
              std::string::npos)
        << result.out;
    EXPECT_EQ(result.out.find("out of week order"), std::string::npos) << result.out;

    const ProcessResult decoded = tool({"decode", "-"}, options);
    EXPECT_EQ(decoded.status, 0);
    EXPECT_TRUE(decoded.err.starts_with("warning: day key `Monday` given twice in entry `4` (again at line `"))
        << decoded.err;
    EXPECT_TRUE(decoded.err.ends_with("`); the later one counts\n")) << decoded.err;
}

// The warning names the line of the later day, in either form of entry and day, the day keys in
// week order within an entry.
TEST(RegistryToolDecode, ADayKeyGivenTwiceIsWarnedOfWithItsLine) {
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
    EXPECT_EQ(decoded.err,
              "warning: day key `Monday` given twice in entry `1` (again at line `6`); the later one counts\n"
              "warning: day key `Sunday` given twice in entry `1` (again at line `4`); the later one counts\n"
              "warning: day key `Friday` given twice in entry `2` (again at line `8`); the later one counts\n"
              "warning: day key `Friday` given twice in entry `2` (again at line `8`); the later one counts\n");
}

TEST(RegistryToolDiff, JsonFormListsTheChanges) {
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
    EXPECT_EQ(equal.out, "{\n  \"changes\": []\n}\n");
}

}  // namespace
}  // namespace admin_cli::testing
