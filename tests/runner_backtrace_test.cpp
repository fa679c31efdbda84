// Stack traces of stop reports: the choice and form of the frames, and whole programs run with
// `ADMIN_CLI_BACKTRACE` whose traces name the check's functions and their source lines.

// GCC 12 reports a false "may be used uninitialized" inside the std::function members of
// std::regex when optimising with sanitizers; the pragma must come before <regex> is included.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "runner/backtrace.hpp"
#include "support.hpp"

namespace admin_cli::runner {
namespace {

TEST(RunnerBacktrace, RunnerSymbolsAreThoseOfItsNamespace) {
    const std::vector<std::pair<std::string_view, bool>> cases = {
        {"_ZN9admin_cli6runner4StopC1ENSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEESt15source_location", true},
        {"_ZN9admin_cli6runner4stopENSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEESt15source_location", true},
        {"_ZN9admin_cli6runner9assert_eqIiiEEvRKT_RKT0_St17basic_string_viewIcSt11char_traitsIcEESt15source_location",
         true},
        {"_ZNK9admin_cli6runner4Stop7messageEv", true},
        {"_ZZN9admin_cli6runner3runEiPPcSt4spanIKNS0_15CheckDescriptorELm18446744073709551615EEENKUlvE_clEv", true},
        {"_ZN9admin_cli8services10restaurant5tests42registry_has_no_duplicate_restaurant_namesEv", false},
        {"_ZN9admin_cli12runner_tools1fEv", false},
        {"_ZN10demo_trace12count_tablesEi", false},
        {"main", false},
        {"", false},
    };
    for (const auto& [symbol, runner] : cases) EXPECT_EQ(is_runner_symbol(symbol), runner) << symbol;
}

// Frames by symbol, with the check's entry starting at 0x100; each case gives the range shown.
TEST(RunnerBacktrace, ShortTraceRunsFromTheStoppingFunctionToTheEntry) {
    const std::string stop = "_ZN9admin_cli6runner4stopEv";
    const std::string run_check = "_ZN9admin_cli6runner12_GLOBAL__N_19run_checkEv";
    struct Case {
        std::vector<Frame> frames;
        FrameRange expected;
    };
    const std::vector<Case> cases = {
        {{{stop}, {"_Z6helperv", 0x50}, {"_Z5checkv", 0x100}, {run_check}, {"clone"}}, {1, 3}},
        {{{stop}, {stop}, {"_Z5checkv", 0x100}, {run_check}}, {2, 3}},
        // A frame of the recording that is not the runner's comes first.
        {{{"backtrace_simple"}, {stop}, {"_Z5checkv", 0x100}, {run_check}}, {2, 3}},
        // A function inlined into the entry: a frame of its own before the entry's.
        {{{stop}, {"_Z6helperv"}, {"_Z5checkv", 0x100}, {run_check}}, {1, 3}},
        // No runner frame named above the check: from the top.
        {{{"_Z6helperv", 0x50}, {"_Z5checkv", 0x100}, {}}, {0, 2}},
        // The entry unknown (a stripped static function): up to the runner's next frame.
        {{{stop}, {"_Z6helperv", 0x50}, {}, {run_check}, {"clone"}}, {1, 3}},
        // Neither the entry nor the runner below: everything after the stop.
        {{{stop}, {"_Z6helperv", 0x50}, {}, {}}, {1, 4}},
        // Nothing but the runner (no check frame recorded): every frame rather than none.
        {{{stop}, {run_check}}, {0, 2}},
        {{}, {0, 0}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const FrameRange range = short_trace(cases[i].frames, 0x100);
        EXPECT_EQ(range.first, cases[i].expected.first) << "case " << i;
        EXPECT_EQ(range.end, cases[i].expected.end) << "case " << i;
    }
}

TEST(RunnerBacktrace, FramesAreNumberedFromTheFirstShown) {
    const std::vector<Frame> frames = {
        {.function = "_ZN9admin_cli6runner4stopEv"},
        {.function = "_ZN10demo_trace12count_tablesEi", .file = "tests/demo.cpp", .line = 19},
        {.function = "", .object = "libc.so.6", .offset = 0x2718a},
        {.function = "not_mangled", .file = "src/x.cpp", .line = 0},
    };
    EXPECT_EQ(format_frames(frames, {1, 4}),
              "   0: demo_trace::count_tables(int)\n"
              "             at tests/demo.cpp:19\n"
              "   1: <unknown> (libc.so.6+0x2718a)\n"
              "   2: not_mangled\n");
}

}  // namespace
}  // namespace admin_cli::runner

namespace admin_cli::testing {
namespace {

struct TraceFrame {
    std::string name;       // the function's name up to its parameters or ABI tag
    std::string at;         // "<file>:<line>", or empty
    std::string text = {};  // the whole frame line after its number
    bool operator==(const TraceFrame& other) const { return name == other.name && at == other.at; }
};

std::ostream& operator<<(std::ostream& out, const TraceFrame& frame) {
    return out << frame.name << (frame.at.empty() ? "" : " at " + frame.at);
}

// The frames of the stack trace in a stop report.
std::vector<TraceFrame> trace_of(const std::string& report) {
    std::vector<TraceFrame> frames;
    std::smatch match;
    std::string rest = report.substr(std::min(report.size(), report.find("stack backtrace:\n")));
    const std::regex line(R"(^ +[0-9]+: ([^\n]*)\n(?: {13}at ([^\n]*)\n)?)");
    rest = rest.substr(std::min(rest.size(), rest.find('\n') + 1));
    while (std::regex_search(rest, match, line, std::regex_constants::match_continuous)) {
        std::string name = match[1];
        name = name.substr(0, name.find_first_of("(["));
        frames.push_back({name, match[2], match[1]});
        rest = match.suffix();
    }
    return frames;
}

// The number of the line of `file` (below the project root) that holds `marker`, as text.
std::string line_of(const std::string& file, const std::string& marker) {
    const std::string text = read_file(kSourceDir + "/" + file);
    const auto at = text.find(marker);
    if (at == std::string::npos) throw std::runtime_error(marker + " not in " + file);
    return std::to_string(1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
}

ProcessResult run_traced(const std::string& program, const std::string& check, const std::string& setting) {
    ProcessOptions options;
    options.env["ADMIN_CLI_BACKTRACE"] = setting;
    options.env["ADMIN_CLI_TEST_THREADS"] = std::nullopt;
    return run_process({built(program), "--exact", check}, options);
}

// Under `1` the trace holds the check's own functions, from the stopping one to the entry, with
// the lines of their calls where the program has debug information; under `full` the runner's
// frames too.
TEST(RunnerBacktraceRun, ShortTraceShowsTheChecksFunctionsAndLines) {
    const std::string file = "tests/runner_demo/runner_demo_trace.cpp";
    auto at = [&](const std::string& marker) { return file + ":" + line_of(file, marker); };
    struct Case {
        std::string check;
        std::vector<TraceFrame> frames;  // with the lines
    };
    const std::vector<Case> cases = {
        {"demo::trace::stops_in_the_check", {{"demo_trace::stops_in_the_check", at("// stops: stops_in_the_check")}}},
        {"demo::trace::stops_in_a_helper",
         {{"demo_trace::count_tables", at("// stops: count_tables")},
          {"demo_trace::stops_in_a_helper", at("// calls: stops_in_a_helper")}}},
        {"demo::trace::stops_in_an_inlined_helper",
         {{"demo_trace::count_chairs", at("// stops: count_chairs")},
          {"demo_trace::stops_in_an_inlined_helper", at("// calls: stops_in_an_inlined_helper")}}},
    };
    // Without debug information a program has no lines and no frames of inlined functions; without
    // its symbol table it cannot name the runner's local pieces (such as the cold part of an
    // assertion that the optimiser split off), so its trace may begin with those.
    struct Variant {
        std::string program;
        bool debug_information;
    };
    const std::vector<Variant> variants = {
        {"runner_demo_trace", true},
        {"runner_demo_trace_compressed", true},
        {"runner_demo_trace_stripped", false},
    };
    for (const Variant& variant : variants) {
        for (const Case& c : cases) {
            std::vector<TraceFrame> expected = c.frames;
            if (!variant.debug_information) {
                if (c.check == "demo::trace::stops_in_an_inlined_helper") expected.erase(expected.begin());
                for (TraceFrame& frame : expected) frame.at.clear();
            }
            const ProcessResult result = run_traced(variant.program, c.check, "1");
            EXPECT_EQ(result.status, 101) << result.out;
            std::vector<TraceFrame> frames = trace_of(result.out);
            if (!variant.debug_information && frames.size() > expected.size()) {
                frames.erase(frames.begin(), frames.end() - static_cast<std::ptrdiff_t>(expected.size()));
            }
            EXPECT_EQ(frames, expected) << variant.program << "\n" << result.out;
            EXPECT_EQ(result.out.find("admin_cli::runner::"), std::string::npos) << result.out;

            const ProcessResult full = run_traced(variant.program, c.check, "full");
            const std::vector<TraceFrame> every = trace_of(full.out);
            ASSERT_FALSE(every.empty()) << full.out;
            EXPECT_TRUE(std::any_of(every.begin(), every.end(), [](const TraceFrame& frame) {
                return frame.name == "admin_cli::runner::Stop::Stop";
            })) << full.out;
            EXPECT_GT(every.size(), expected.size() + 2) << full.out;
            EXPECT_TRUE(std::search(every.begin(), every.end(), expected.begin(), expected.end()) != every.end())
                << full.out;
        }
    }
}

// The suite's trace of a stop starts in the check function and ends at its entry in main.cpp.
TEST(RunnerBacktraceRun, SuiteTraceEndsAtTheChecksEntry) {
    const std::string check = "services::restaurant::tests::registry_has_no_duplicate_restaurant_names";
    const ProcessResult result = run_traced("admin_cli_duplicate", check, "1");
    EXPECT_EQ(result.status, 101) << result.out;
    const std::vector<TraceFrame> frames = trace_of(result.out);
    ASSERT_GE(frames.size(), 2u) << result.out;
    EXPECT_EQ(frames.front().name, "admin_cli::" + check) << result.out;
    EXPECT_NE(frames.back().text.find("(anonymous namespace)::entry<"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("admin_cli::runner::"), std::string::npos) << result.out;
}

}  // namespace
}  // namespace admin_cli::testing
