// The runner under pressure: 200 checks that print heavily, run at 1, 2 and 16 threads, keep every
// line with its own check; checks that throw in odd ways are reported where C++ lets a report be
// made, and end the process through std::terminate where it does not.
#include <gtest/gtest.h>

#include <csignal>
#include <cstddef>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "json/reader.hpp"
#include "support.hpp"

namespace admin_cli::runner {
namespace {

using admin_cli::testing::built;
using admin_cli::testing::run_process;

constexpr std::size_t kChecks = 200;
constexpr int kLines = 150;  // lines 0 to kLines - 1, then the long line kLines
const std::string kPrefix = "services::demo::pressure::check_";

std::string id_text(std::size_t id) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%03zu", id);
    return buffer;
}

bool fails(std::size_t id) { return id % 5 == 0; }

std::vector<std::string> lines_of(std::string_view text) {
    std::vector<std::string> lines;
    std::istringstream in{std::string(text)};
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Checks that `section`, the captured output of check `id`, holds its own lines, all of them and in
// order, and no line of any other check; returns a description of the first fault, or "".
std::string own_lines_only(std::size_t id, std::string_view section) {
    const std::string own = "pressure " + id_text(id) + " line ";
    int next = 0;
    for (const std::string& line : lines_of(section)) {
        if (line.starts_with("pressure ")) {
            if (!line.starts_with(own)) return "a line of another check: " + line.substr(0, 40);
            const std::string expected = own + std::to_string(next) + " ";
            if (!line.starts_with(expected))
                return "line " + std::to_string(next) + " is missing or out of order: " + line.substr(0, 40);
            ++next;
        } else {
            const auto other = line.find(kPrefix);
            if (other != std::string::npos && line.compare(other, kPrefix.size() + 3, kPrefix + id_text(id)) != 0) {
                return "the stop report of another check: " + line;
            }
        }
    }
    if (next != kLines + 1) return "only " + std::to_string(next) + " of its lines";
    return "";
}

// The sections of a pretty report: "---- <name> stdout ----" up to the next header or block end.
std::map<std::string, std::string> sections(const std::string& report) {
    std::map<std::string, std::string> out;
    std::string* current = nullptr;
    for (const std::string& line : lines_of(report)) {
        if (line.starts_with("---- ") && line.ends_with(" stdout ----")) {
            const std::string name = line.substr(5, line.size() - 5 - 12);
            EXPECT_EQ(out.count(name), 0u) << name << " has two sections";
            current = &out[name];
            continue;
        }
        if (line == "failures:" || line == "successes:") current = nullptr;
        if (current != nullptr) *current += line + "\n";
    }
    return out;
}

class RunnerPressureRun : public ::testing::TestWithParam<int> {};

TEST_P(RunnerPressureRun, EveryCheckKeepsItsOwnOutput) {
    const int threads = GetParam();
    const auto result = run_process({built("runner_demo_pressure"), "--test-threads", std::to_string(threads)});
    EXPECT_EQ(result.status, 101) << result.err;
    const std::string& report = result.out;
    // One result line per check with its verdict.
    for (std::size_t id = 0; id < kChecks; ++id) {
        const std::string line = "test " + kPrefix + id_text(id) + " ... " + (fails(id) ? "FAILED" : "ok") + "\n";
        EXPECT_NE(report.find(line), std::string::npos) << "no result line " << line;
    }
    EXPECT_NE(report.find("test result: FAILED. 160 passed; 40 failed; 0 ignored; 0 measured; 0 filtered out"),
              std::string::npos);
    const auto found = sections(report);
    EXPECT_EQ(found.size(), 40u);
    for (std::size_t id = 0; id < kChecks; id += 5) {
        const auto section = found.find(kPrefix + id_text(id));
        ASSERT_NE(section, found.end()) << "no section for check " << id;
        EXPECT_EQ(own_lines_only(id, section->second), "") << "check " << id;
        const std::string why = id % 15 == 0   ? " stops on purpose"
                                : id % 15 == 5 ? " returns a failure on purpose"
                                               : " throws on purpose";
        EXPECT_NE(section->second.find("check " + id_text(id) + why + "\n"), std::string::npos) << "check " << id;
    }
}

INSTANTIATE_TEST_SUITE_P(RunnerPressureThreads, RunnerPressureRun, ::testing::Values(1, 2, 16));

TEST(RunnerPressureShowOutputRun, PassedChecksKeepTheirOwnOutputToo) {
    const auto result = run_process({built("runner_demo_pressure"), "--test-threads", "16", "--show-output"});
    EXPECT_EQ(result.status, 101) << result.err;
    const auto found = sections(result.out);
    ASSERT_EQ(found.size(), kChecks);
    for (std::size_t id = 0; id < kChecks; ++id) {
        const auto section = found.find(kPrefix + id_text(id));
        ASSERT_NE(section, found.end()) << "no section for check " << id;
        EXPECT_EQ(own_lines_only(id, section->second), "") << "check " << id;
    }
}

// The JSON report at 16 threads: each finished event's "stdout" holds only its own check's lines.
TEST(RunnerPressureJsonRun, EachEventHoldsItsOwnOutput) {
    const auto result = run_process({built("runner_demo_pressure"), "--test-threads", "16", "--format", "json"});
    EXPECT_EQ(result.status, 101) << result.err;
    std::size_t finished = 0;
    for (const std::string& line : lines_of(result.out)) {
        json::Reader reader(line);
        ASSERT_TRUE(reader.enter_object()) << line.substr(0, 80);
        std::string key, name, output, event, type;
        json::StringToken token;
        bool more = false;
        for (bool first = true; reader.next_key(first, more, token) && more; first = false) {
            json::Reader::decode(token, key);
            ASSERT_TRUE(reader.colon());
            std::string* into = key == "name"     ? &name
                                : key == "stdout" ? &output
                                : key == "event"  ? &event
                                : key == "type"   ? &type
                                                  : nullptr;
            if (into != nullptr) {
                ASSERT_TRUE(reader.read_string(*into));
            } else {
                ASSERT_TRUE(reader.skip_value());
            }
        }
        ASSERT_TRUE(reader.finish()) << json::message(reader.error());
        if (type != "test" || event != "finished") continue;
        ++finished;
        ASSERT_TRUE(name.starts_with(kPrefix)) << name;
        const std::size_t id = std::stoul(name.substr(kPrefix.size()));
        if (fails(id)) {
            EXPECT_EQ(own_lines_only(id, output), "") << name;
        } else {
            EXPECT_EQ(output, "") << name;
        }
    }
    EXPECT_EQ(finished, kChecks);
}

std::string odd(const std::string& check) { return "services::demo::odd::" + check; }

// What the runner reports of odd throws, and what ends the process instead.
TEST(RunnerOddThrowsRun, ReportedWhereCxxAllowsIt) {
    struct Case {
        std::string check;
        int status;
        std::string in_report;  // in standard output
    };
    const std::vector<Case> reported = {
        {"throws_int", 101, "the check threw an exception that is not a `std::exception`\n"},
        {"throws_from_destructor", 101, "\nthrown by a destructor\n"},
        {"passes", 0, "test " + odd("passes") + " ... ok\n"},
    };
    ASSERT_FALSE(reported.empty());
    for (const Case& c : reported) {
        SCOPED_TRACE(c.check);
        const auto result = run_process({built("runner_demo_odd_throws"), "--exact", odd(c.check)});
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_NE(result.out.find(c.in_report), std::string::npos) << result.out;
        if (c.status == 101) {
            EXPECT_NE(result.out.find("test " + odd(c.check) + " ... FAILED\n"), std::string::npos) << result.out;
            EXPECT_NE(result.out.find("test result: FAILED. 0 passed; 1 failed"), std::string::npos) << result.out;
        }
    }
    // The reported odd throws beside passing checks, at once: the others still pass.
    const auto both = run_process({built("runner_demo_odd_throws"), "--test-threads", "4", "--exact", odd("passes"),
                                   odd("throws_int"), odd("throws_from_destructor")});
    EXPECT_EQ(both.status, 101);
    EXPECT_NE(both.out.find("test result: FAILED. 1 passed; 2 failed"), std::string::npos) << both.out;
}

TEST(RunnerOddThrowsRun, TerminateEndsTheProcess) {
    // An exception that leaves a destructor while a stop unwinds, or that leaves a noexcept
    // function, calls std::terminate: the process aborts and no report is written. The C++
    // runtime's terminate handler names the exception on standard error.
    for (const std::string check : {"throws_during_unwinding", "throws_from_noexcept"}) {
        SCOPED_TRACE(check);
        const auto result = run_process({built("runner_demo_odd_throws"), "--exact", odd(check)});
        EXPECT_EQ(result.status, 128 + SIGABRT) << result.err;
        EXPECT_NE(result.err.find("terminate called"), std::string::npos) << result.err;
        EXPECT_EQ(result.out.find("test result:"), std::string::npos) << result.out;
    }
}

// A check that ends the process (here by abort(), as a failed assert() does) while descriptors 1
// and 2 lead to the runner's pipe: what it wrote past the streams, and one check at a time all it
// wrote, still reaches standard error, and nothing reaches the report.
TEST(RunnerOddThrowsRun, WhatACheckWroteBeforeItEndedTheProcessReachesStandardError) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> on_error;
    };
    const std::vector<Case> cases = {
        {{"--exact", odd("writes_then_aborts")}, {"stream words\n", "raw words\n"}},
        {{"--test-threads", "2", "--exact", odd("writes_then_aborts"), odd("passes")}, {"raw words\n"}},
    };
    ASSERT_FALSE(cases.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.size());
        std::vector<std::string> argv = {built("runner_demo_odd_throws"), "--format", "json"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const auto result = run_process(argv);
        EXPECT_EQ(result.status, 128 + SIGABRT) << result.err;
        for (const std::string& words : c.on_error) EXPECT_NE(result.err.find(words), std::string::npos) << result.err;
        EXPECT_EQ(result.out.find("words"), std::string::npos) << result.out;
    }
}

}  // namespace
}  // namespace admin_cli::runner
