// The README's sample outputs are what the programs print. A sample is a fenced block right after a
// line `<!-- output of: PROGRAM ARGUMENTS... -->`; the program, one of the build's executables, runs
// in the project root with those arguments and the program name as its argv[0]. Durations, times
// of day and thread ids are masked on both sides. The samples of data and of commands match what
// they show: the operator's workflow runs as written, the roster sample's row is the fixtures'
// roster's row of that name, the form of `--version` is the program's, and the rule list is the
// rule table.
#include <unistd.h>

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "document/conventions.hpp"
#include "document/entries.hpp"
#include "services/restaurant.hpp"
#include "services/roster.hpp"
#include "support.hpp"

namespace admin_cli::testing {
namespace {

struct Sample {
    std::vector<std::string> command;
    std::string output;
    std::size_t line = 0;  // of the marker in the README
};

std::vector<Sample> samples(const std::string& readme) {
    static const std::string kMarker = "<!-- output of: ";
    std::vector<Sample> found;
    std::istringstream in(readme);
    std::size_t number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        if (!line.starts_with(kMarker) || !line.ends_with(" -->")) continue;
        Sample sample;
        sample.line = number;
        std::istringstream words(line.substr(kMarker.size(), line.size() - kMarker.size() - 4));
        for (std::string word; words >> word;) sample.command.push_back(word);
        std::string fence;
        std::getline(in, fence);
        ++number;
        if (!fence.starts_with("```")) {
            sample.output = "(no fenced block after the marker)";
        } else {
            for (std::string body; std::getline(in, body) && body != "```";) {
                ++number;
                sample.output += body + "\n";
            }
            ++number;
        }
        found.push_back(std::move(sample));
    }
    return found;
}

std::string mask(const std::string& text) {
    return std::regex_replace(mask_report(text), std::regex(R"re(( time|timestamp)="[^"]*")re"), "$1=\"#\"");
}

TEST(ReadmeRun, SampleOutputsAreWhatTheProgramsPrint) {
    const std::vector<Sample> cases = samples(read_file(kSourceDir + "/README.md"));
    ASSERT_FALSE(cases.empty()) << "the README marks no sample output";
    for (const Sample& sample : cases) {
        SCOPED_TRACE("README.md:" + std::to_string(sample.line));
        ASSERT_FALSE(sample.command.empty());
        std::vector<std::string> argv = sample.command;
        argv[0] = built(sample.command[0]);
        ProcessOptions options;
        options.working_directory = kSourceDir;
        options.program_name = sample.command[0];
        const ProcessResult result = run_process(argv, options);
        EXPECT_EQ(mask(result.out + result.err), mask(sample.output));
    }
}

// The lines of the indented block (four spaces) that begins with `first`, without their indent.
std::vector<std::string> indented_block(const std::string& readme, const std::string& first) {
    std::vector<std::string> lines;
    const std::size_t at = readme.find("\n    " + first);
    if (at == std::string::npos) return lines;
    std::istringstream in(readme.substr(at + 1));
    for (std::string line; std::getline(in, line) && line.starts_with("    ");) lines.push_back(line.substr(4));
    return lines;
}

// Each step of the operator's workflow that reads and tells, copied from the README as it stands,
// runs in the project root (`./build/` being this build's folder): the check against the roster
// file passes, and the diff from the last commit's document exits 0 or 1 without an error. The
// steps that edit, rewrite or rebuild are left to `Workflow.AnOperatorsEditsRebuildTheSuite`.
TEST(ReadmeRun, TheOperatorsWorkflowRunsAsWritten) {
    const std::vector<std::string> steps =
        indented_block(read_file(kSourceDir + "/README.md"), "$EDITOR src/services/restaurant/");
    ASSERT_FALSE(steps.empty()) << "the README shows no workflow";
    std::vector<std::string> run;
    for (std::string step : steps) {
        step = step.substr(0, step.find("   #"));
        if (step.starts_with("$EDITOR") || step.find("--in-place") != std::string::npos || step.starts_with("cmake "))
            continue;
        for (std::size_t at = step.find("./build/"); at != std::string::npos; at = step.find("./build/", at))
            step.replace(at, 8, kBinaryDir + "/");
        run.push_back(step);
    }
    ASSERT_EQ(run.size(), 2u) << "expected a check and a diff among the steps";
    EXPECT_NE(run[0].find("registry_tool check --roster src/services/restaurant/phase_1_roster.json "),
              std::string::npos)
        << run[0];
    EXPECT_TRUE(run[1].starts_with("git show HEAD:")) << run[1];
    ProcessOptions options;
    options.working_directory = kSourceDir;
    const ProcessResult check = run_process({"/bin/sh", "-c", run[0]}, options);
    EXPECT_EQ(check.status, 0) << run[0] << "\n" << check.out << check.err;
    if (::access("/usr/bin/git", X_OK) != 0) GTEST_SKIP() << "git is not installed (apt-get install git)";
    if (run_process({"/usr/bin/git", "-C", kSourceDir, "rev-parse", "--verify", "-q", "HEAD"}).status != 0)
        GTEST_SKIP() << "the project root is not a git checkout with a commit, so `git show HEAD:` has nothing to show";
    const ProcessResult diff = run_process({"/bin/sh", "-c", run[1]}, options);
    EXPECT_TRUE(diff.status == 0 || diff.status == 1) << run[1] << "\n" << diff.status << " " << diff.err;
    EXPECT_EQ(diff.err, "");
}

// The roster sample shows the row of the one restaurant without a Sunday as the fixtures' roster
// holds it (the committed roster is the operators' data, free to change).
TEST(Readme, TheRosterSampleRowIsTheFixtureRostersRow) {
    const std::vector<std::string> block = indented_block(read_file(kSourceDir + "/README.md"), "[\n    \t{");
    std::string object;
    for (const std::string& line : block) {
        if (line == "[") continue;
        object += line == "\t}," ? "\t}" : line;
        if (line == "\t},") break;
    }
    ASSERT_FALSE(object.empty()) << "the README shows no roster row";
    const auto node = document::read_value(object);
    ASSERT_TRUE(node.ok()) << node.error().message << "\n" << object;
    services::restaurant::RosterRow shown;
    for (const document::Member& member : node.value().members) {
        if (member.key == "name") shown.name = member.value.text;
        if (member.key == "address") shown.address = member.value.text;
        if (member.key == "email") shown.email = member.value.text;
        if (member.key == "phone" && member.value.kind == document::Node::Kind::kString)
            shown.phone = member.value.text;
        if (member.key == "schedule") shown.schedule = member.value.text;
    }
    EXPECT_EQ(shown.name, services::restaurant::tests::kDesignatedRestaurant);
    const std::string path = kSourceDir + "/tests/fixtures/registry/roster.json";
    const auto rows = services::restaurant::read_roster(read_file(path));
    ASSERT_TRUE(rows.ok()) << services::restaurant::roster_error_line(path, rows.error());
    bool found = false;
    for (const auto& row : rows.value()) {
        if (row.name != shown.name) continue;
        found = true;
        EXPECT_TRUE(row == shown) << "the README's roster row differs from the row of that name in " << path << ":\n"
                                  << object;
    }
    EXPECT_TRUE(found) << path << " has no row named " << shown.name;
}

// The form of `admin_cli --version` that the README shows, `<N>` standing for a number and `<64
// hex digits>` for a SHA-256, is the program's line.
TEST(ReadmeRun, TheVersionLineHasTheFormShown) {
    const std::string readme = read_file(kSourceDir + "/README.md");
    const std::string marker = "<!-- form of: admin_cli --version -->\n";
    const std::size_t at = readme.find(marker);
    ASSERT_NE(at, std::string::npos) << "the README shows no form of `admin_cli --version`";
    std::istringstream in(readme.substr(at + marker.size()));
    std::string fence;
    std::string form;
    std::getline(in, fence);
    std::getline(in, form);
    ASSERT_TRUE(fence.ends_with("```text")) << fence;
    form = form.substr(form.find_first_not_of(' '));
    const std::string_view number = "<N>";
    const std::string_view digest = "<64 hex digits>";
    std::string pattern;
    for (std::size_t k = 0; k < form.size();) {
        if (std::string_view(form).substr(k).starts_with(number)) {
            pattern += "[0-9]+";
            k += number.size();
        } else if (std::string_view(form).substr(k).starts_with(digest)) {
            pattern += "[0-9a-f]{64}";
            k += digest.size();
        } else {
            if (std::string_view("\\^$.|?*+()[]{}").find(form[k]) != std::string_view::npos) pattern += '\\';
            pattern += form[k++];
        }
    }
    const ProcessResult version = run_process({built("admin_cli"), "--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(std::regex_match(version.out, std::regex(pattern + "\n"))) << form << "\n" << version.out;
}

// The README's rule list names every rule of the rule table, with its severity and its fix, in its order.
TEST(Readme, TheRuleListIsTheRuleTable) {
    const std::string readme = read_file(kSourceDir + "/README.md");
    std::size_t at = readme.find("### Rules of check");
    ASSERT_NE(at, std::string::npos);
    for (std::size_t i = 0; i < document::kRuleCount; ++i) {
        const auto rule = static_cast<document::Rule>(i);
        // Each rule's row begins with its anchor, which the SARIF rules and the editor's diagnostics link to.
        const std::string anchor = document::rule_help_uri("", rule).substr(1);
        const std::string row = "\n| <a id=\"" + anchor + "\"></a>`" + std::string(document::rule_id(rule)) + "` | " +
                                std::string(document::severity_name(document::rule_severity(rule))) + " | " +
                                std::string(document::fix_safety_name(document::rule_fix(rule)));
        const std::size_t found = readme.find(row, at);
        EXPECT_NE(found, std::string::npos) << "the README's rule list lacks, or holds out of order," << row;
        if (found != std::string::npos) at = found;
    }
}

}  // namespace
}  // namespace admin_cli::testing
