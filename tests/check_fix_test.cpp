// `registry_tool check --fix`: the file rewritten with its fixes through the in-place writer, what
// remains reported with a summary line, `--unsafe-fixes`, and `--fix --diff` as real `patch -p0`
// applies it.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support.hpp"

namespace {

using admin_cli::testing::built;
using admin_cli::testing::kSourceDir;
using admin_cli::testing::mode_of;
using admin_cli::testing::ProcessOptions;
using admin_cli::testing::ProcessResult;
using admin_cli::testing::read_file;
using admin_cli::testing::replaced_all;
using admin_cli::testing::run_process;
using admin_cli::testing::ScratchFolder;
using admin_cli::testing::write_file;

const std::string kRoster = kSourceDir + "/tests/fixtures/registry/roster.json";

ProcessResult tool(const std::vector<std::string>& arguments, const ProcessOptions& options = {}) {
    std::vector<std::string> argv = {built("registry_tool")};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return run_process(argv, options);
}

// The fixture document, which holds every check and convention against the fixture roster.
const std::string& sound() {
    static const std::string text = read_file(kSourceDir + "/tests/fixtures/registry/registry.json");
    return text;
}

// The fixture with its first `from` put as `to`.
std::string broken(std::string_view from, std::string_view to) {
    std::string text = sound();
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// A name with two spaces (a warning, an unsafe fix), an address that differs from the roster (an
// error with an unsafe fix, and the failed check it causes) and a line out of the layout (a safe fix).
std::string faulty() {
    std::string text = broken(R"("name": "Gasthaus Eiche")", R"("name": "Gasthaus  Eiche")");
    text = replaced_all(text, "Lindenweg 3, 04109 Leipzig", "Lindenweg 4, 04109 Leipzig");
    return replaced_all(text, "\t\t\"address\": \"Uferweg 1", "  \"address\": \"Uferweg 1");
}

struct FixCase {
    const char* what;
    std::string text;
    std::vector<std::string> options;
    std::string written;  // what FILE holds afterwards
    std::string summary;  // after "FILE: "
    int status;
};

std::vector<FixCase> fix_cases() {
    const std::string layout_fixed =
        replaced_all(faulty(), "  \"address\": \"Uferweg 1", "\t\t\"address\": \"Uferweg 1");
    const std::string spaces = broken(R"("name": "Gasthaus Eiche")", R"("name": "Gasthaus  Eiche")");
    const std::string hours = broken(R"("closingTime":{"hours":21)", R"("closingTime":{"hours":25)");
    return {
        {"safe fixes", faulty(), {}, layout_fixed, "1 fixed, 3 remaining (2 fixable with --unsafe-fixes)", 1},
        {"unsafe fixes too", faulty(), {"--unsafe-fixes"}, sound(), "3 fixed, 0 remaining", 0},
        {"a warning with an unsafe fix is left",
         spaces,
         {},
         spaces,
         "0 fixed, 1 remaining (1 fixable with "
         "--unsafe-fixes)",
         0},
        {"and fails with --strict",
         spaces,
         {"--strict"},
         spaces,
         "0 fixed, 1 remaining (1 fixable with "
         "--unsafe-fixes)",
         1},
        {"nothing to fix", sound(), {"--unsafe-fixes"}, sound(), "0 fixed, 0 remaining", 0},
        {"no fix for a time no clock shows", hours, {"--unsafe-fixes"}, hours, "0 fixed, 3 remaining", 1},
    };
}

// The file holds its fixed text, standard error the summary line, standard output the findings
// of the result as `check` writes them, and the exit status is the result's.
TEST(CheckFixRun, RewritesTheFileAndReportsWhatRemains) {
    ScratchFolder folder;
    const std::string path = (folder.path / "registry.json").string();
    for (const FixCase& c : fix_cases()) {
        SCOPED_TRACE(c.what);
        write_file(path, c.text, 0644);
        std::vector<std::string> arguments = {"check", "--roster", kRoster, "--fix"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.push_back(path);
        const ProcessResult result = tool(arguments);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.err, path + ": " + c.summary + "\n");
        EXPECT_EQ(read_file(path), c.written);
        std::vector<std::string> judged = {"check", "--roster", kRoster};
        if (c.options == std::vector<std::string>{"--strict"}) judged.push_back("--strict");
        judged.push_back(path);
        EXPECT_EQ(result.out, tool(judged).out);
        EXPECT_EQ(folder.names(), std::vector<std::string>{"registry.json"});
    }
}

// `--fix --diff` writes nothing and prints the diff that real `patch -p0` turns into what `--fix`
// writes; exit 1 when it is not empty, 0 when it is.
TEST(CheckFixRun, TheDiffPatchAppliesIsWhatFixWrites) {
    if (::access("/usr/bin/patch", X_OK) != 0) GTEST_SKIP() << "patch is not installed (apt-get install patch)";
    ScratchFolder folder;
    ProcessOptions here;
    here.working_directory = folder.path.string();
    const std::string path = (folder.path / "registry.json").string();
    for (const FixCase& c : fix_cases()) {
        SCOPED_TRACE(c.what);
        write_file(path, c.text, 0644);
        std::vector<std::string> arguments = {"check", "--roster", kRoster, "--fix", "--diff"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.push_back("registry.json");
        const ProcessResult diff = tool(arguments, here);
        EXPECT_EQ(diff.err, "registry.json: " + c.summary + "\n");
        EXPECT_EQ(read_file(path), c.text);
        EXPECT_EQ(diff.status, c.written == c.text ? 0 : 1);
        EXPECT_EQ(diff.out.empty(), c.written == c.text);
        if (diff.out.empty()) continue;
        ProcessOptions patching = here;
        patching.input = diff.out;
        const ProcessResult applied =
            run_process({"/usr/bin/patch", "-p0", "--quiet", "--no-backup-if-mismatch"}, patching);
        EXPECT_EQ(applied.status, 0) << applied.out << applied.err;
        EXPECT_EQ(read_file(path), c.written);
    }
}

// Rewritten through the in-place writer: a read-only FILE keeps its mode, a link stays a link to
// its fixed target, a FILE with a second name is refused and left as it was.
TEST(CheckFixRun, WritesThroughTheInPlaceWriter) {
    ScratchFolder folder;
    const std::string dir = folder.path.string();

    write_file(dir + "/read_only.json", faulty(), 0444);
    ProcessResult result = tool({"check", "--roster", kRoster, "--fix", "--unsafe-fixes", dir + "/read_only.json"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(read_file(dir + "/read_only.json"), sound());
    EXPECT_EQ(mode_of(dir + "/read_only.json"), 0444U);

    write_file(dir + "/target.json", faulty(), 0640);
    ASSERT_EQ(::symlink("target.json", (dir + "/link.json").c_str()), 0);
    result = tool({"check", "--roster", kRoster, "--fix", "--unsafe-fixes", dir + "/link.json"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, dir + "/link.json: 3 fixed, 0 remaining\n");
    EXPECT_EQ(read_file(dir + "/target.json"), sound());
    EXPECT_EQ(mode_of(dir + "/target.json"), 0640U);
    struct stat status {};
    ASSERT_EQ(::lstat((dir + "/link.json").c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));

    write_file(dir + "/named_twice.json", faulty(), 0644);
    ASSERT_EQ(::link((dir + "/named_twice.json").c_str(), (dir + "/second_name.json").c_str()), 0);
    result = tool({"check", "--roster", kRoster, "--fix", dir + "/named_twice.json"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "error: " + dir +
                              "/named_twice.json has `2` hard links: it is rewritten only with one, so that no other "
                              "name keeps the old text\n");
    EXPECT_EQ(read_file(dir + "/named_twice.json"), faulty());
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"link.json", "named_twice.json", "read_only.json",
                                                        "second_name.json", "target.json"}));
}

// Several FILEs: a summary line each, the findings of each result named, the worst exit status; a
// FILE that does not decode is left as it is and reported as `check` reports it.
TEST(CheckFixRun, SeveralFilesEachWithItsSummaryLine) {
    ScratchFolder folder;
    const std::string first = (folder.path / "first.json").string();
    const std::string second = (folder.path / "second.json").string();
    write_file(first, faulty(), 0644);
    write_file(second, sound().substr(0, 40), 0644);
    const ProcessResult result = tool({"check", "--roster", kRoster, "--fix", "--unsafe-fixes", first, second});
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.err.starts_with(first + ": 3 fixed, 0 remaining\n" + second +
                                       ": 0 fixed, 1 remaining\nerror: " + second + ": "))
        << result.err;
    EXPECT_EQ(read_file(first), sound());
    EXPECT_EQ(read_file(second), sound().substr(0, 40));
}

// The fixing options that do not go together are usage errors, worded as the reader words them.
TEST(CheckFixRun, OptionsThatDoNotGoTogether) {
    const std::string file = kSourceDir + "/tests/fixtures/registry/registry.json";
    const struct {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{"check", "--unsafe-fixes", file}, "`check --unsafe-fixes` needs `--fix`"},
        {{"check", "--diff", file}, "`check --diff` needs `--fix`"},
        {{"check", "--fix", "-"}, "`check --fix` needs a FILE, not `-`"},
        {{"check", "--fix", "--diff", "--format", "json", file}, "`check --fix --diff` takes no `--format`"},
        {{"check", "--fix"}, "`check --fix` takes one or more FILEs"},
        {{"check", "--fix", "--diff", "-", "-"}, "`check --fix --diff` reads standard input for one file only"},
    };
    for (const auto& c : cases) {
        const ProcessResult result = tool(c.arguments);
        EXPECT_EQ(result.status, 2) << c.message;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "error: " + c.message + "\nsee 'registry_tool --help'\n");
    }
}

}  // namespace
