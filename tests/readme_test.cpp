// The README's sample outputs are what the programs print. A sample is a fenced block right after a
// line `<!-- output of: PROGRAM ARGUMENTS... -->`; the program, one of the build's executables, runs
// in the project root with those arguments and the program name as its argv[0]. Durations, times
// of day and thread ids are masked on both sides.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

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

}  // namespace
}  // namespace admin_cli::testing
