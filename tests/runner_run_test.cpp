// End-to-end behaviour of the runner: the demonstration suites run as child processes, with their
// standard output, standard error and exit status compared whole (durations and thread ids masked).

// GCC 12 reports a false "may be used uninitialized" inside the std::function members of
// std::regex when optimising with sanitizers; the pragma must come before <regex> is included.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support.hpp"

namespace admin_cli::testing {
namespace {

// The three checks of runner_demo in its table order, which one-thread reports and listings
// follow.
const std::string kUnknownDay = "services::restaurant::tests::only_alibaba_has_an_unknown_day_in_the_phase_1_schedule";
const std::string kRoster =
    "services::restaurant::tests::registry_contains_exactly_the_24_phase_1_restaurants_with_supplied_data";
const std::string kDuplicates = "services::restaurant::tests::registry_has_no_duplicate_restaurant_names";
// A run writes this only after its first stop report, as the hint test below shows.
const std::string kHint = "note: run with `ADMIN_CLI_BACKTRACE=1` environment variable to display a backtrace\n";

// Runs a demonstration suite with the runner's settings cleared unless `env` sets them, started
// through `launcher` (a command and its arguments) when one is given.
ProcessResult run_demo(const std::string& demo, std::vector<std::string> args,
                       std::map<std::string, std::optional<std::string>> env = {},
                       std::optional<std::string> stdout_path = std::nullopt,
                       const std::vector<std::string>& launcher = {}) {
    // Starts from the environment with the four runner settings unset, so the host's own values
    // cannot change a report; the caller's env is applied afterwards, so it may set any of them
    // back.
    ProcessOptions options;
    for (const char* name :
         {"ADMIN_CLI_TEST_THREADS", "ADMIN_CLI_BACKTRACE", "ADMIN_CLI_TEST_TIME_LIMIT_MS", "NO_COLOR"}) {
        options.env[name] = std::nullopt;
    }
    for (auto& [key, value] : env) options.env[key] = value;
    options.stdout_path = std::move(stdout_path);
    // The built demo goes first, then the launcher is put before it, giving launcher, demo,
    // arguments.
    args.insert(args.begin(), built(demo));
    args.insert(args.begin(), launcher.begin(), launcher.end());
    return run_process(args, options);
}

// mask_report, and also the durations of `--report-time` and of the JSON and JUnit reports.
std::string mask(const std::string& text) {
    // mask_report turns thread ids into "#" and the summary duration into "#s"; the patterns below
    // add " <0.123s>" from --report-time becoming " <#s>", JSON exec_time numbers, and JUnit time
    // and timestamp attribute values.
    std::string out = mask_report(text);
    out = std::regex_replace(out, std::regex(R"( <[0-9]+\.[0-9]{3}s>)"), " <#s>");
    out = std::regex_replace(out, std::regex(R"(("exec_time":)[0-9.]+)"), "$1#");
    out = std::regex_replace(out, std::regex(R"(( time=")[0-9.]+("))"), "$1#$2");
    out = std::regex_replace(out, std::regex(R"(( timestamp=")[0-9T:Z-]+("))"), "$1#$2");
    return out;
}

// Status, masked standard output and standard error go into one text, so a failed comparison shows
// every difference in one diff; standard error is compared unmasked.
std::string describe(const ProcessResult& result) {
    return "status " + std::to_string(result.status) + "\n--- stdout\n" + mask(result.out) + "--- stderr\n" +
           result.err;
}

// One command line with its environment and the whole expected standard output, standard error and
// exit status.
struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::optional<std::string>> env;
    std::string out;
    std::string err;
    int status;
};

void expect_cases(const std::string& demo, const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        std::string line;
        for (const auto& a : c.args) line += a + " ";
        // The expected side goes through describe too, so both sides are masked alike.
        ProcessResult expected{c.out, c.err, c.status};
        EXPECT_EQ(describe(run_demo(demo, c.args, c.env)), describe(expected)) << demo << " " << line;
    }
}

// Example: summary("FAILED", 2, 1, 0, 0) gives "\ntest result: FAILED. 2 passed; 1 failed; 0
// ignored; 0 measured; 0 filtered out; finished in #s\n\n"; measured is written as 0 and the
// duration as mask leaves it.
std::string summary(const std::string& verdict, int passed, int failed, int ignored, int filtered) {
    return "\ntest result: " + verdict + ". " + std::to_string(passed) + " passed; " + std::to_string(failed) +
           " failed; " + std::to_string(ignored) + " ignored; 0 measured; " + std::to_string(filtered) +
           " filtered out; finished in #s\n\n";
}

// The failures block when the duplicates check is the only stop: its section holds the stop report
// with the hint, then the list of failed names.
const std::string kDuplicateFailures =
    "\nfailures:\n\n"
    "---- " +
    kDuplicates +
    " stdout ----\n"
    "\nthread '" +
    kDuplicates +
    "' (#) stopped at tests/runner_demo/runner_demo.cpp:21:28:\n"
    "duplicate restaurant name: Pizza Roma\n" +
    kHint +
    "\n\nfailures:\n"
    "    " +
    kDuplicates + "\n";

// At one thread result lines follow the table, so this is the whole report of a plain run.
const std::string kSequentialReport =
    "\nrunning 3 tests\n"
    "test " +
    kUnknownDay +
    " ... ok\n"
    "test " +
    kRoster +
    " ... ok\n"
    "test " +
    kDuplicates + " ... FAILED\n" + kDuplicateFailures + summary("FAILED", 2, 1, 0, 0);

// The listing ends with a blank line and the counts.
const std::string kListing =
    kUnknownDay + ": test\n" + kRoster + ": test\n" + kDuplicates + ": test\n\n3 tests, 0 benchmarks\n";

// Each case runs the demo whole and compares exact output; status 101 goes with a failed check or
// any command-line or setting error, whose message goes to standard error alone.
TEST(RunnerRun, SelectionListingAndCommandLineErrors) {
    // Traced: with three checks, each selected one leaves the others counted as filtered out;
    // "--exact" with a short name selects none; "--bench" alone selects none; "-q" writes one
    // character per result; the thread setting accepts the largest 64-bit value and refuses one
    // more as too large; a bad setting is an error only when it would be read.
    expect_cases(
        "runner_demo",
        {
            {{"--test-threads", "1"}, {}, kSequentialReport, "", 101},
            {{}, {{"ADMIN_CLI_TEST_THREADS", "1"}}, kSequentialReport, "", 101},
            {{"duplicate", "--test-threads=1"},
             {},
             "\nrunning 1 test\ntest " + kDuplicates + " ... FAILED\n" + kDuplicateFailures +
                 summary("FAILED", 0, 1, 0, 2),
             "",
             101},
            {{"--exact", "registry_has_no_duplicate_restaurant_names"},
             {},
             "\nrunning 0 tests\n" + summary("ok", 0, 0, 0, 3),
             "",
             0},
            {{"--exact", kRoster},
             {},
             "\nrunning 1 test\ntest " + kRoster + " ... ok\n" + summary("ok", 1, 0, 0, 2),
             "",
             0},
            {{"--skip", "services::restaurant"}, {}, "\nrunning 0 tests\n" + summary("ok", 0, 0, 0, 3), "", 0},
            {{"registry", "--skip", "duplicate", "--test-threads", "1"},
             {},
             "\nrunning 1 test\ntest " + kRoster + " ... ok\n" + summary("ok", 1, 0, 0, 2),
             "",
             0},
            {{"--bench"}, {}, "\nrunning 0 tests\n" + summary("ok", 0, 0, 0, 3), "", 0},
            {{"supplied_data", "--show-output"},
             {},
             "\nrunning 1 test\ntest " + kRoster + " ... ok\n\nsuccesses:\n\n---- " + kRoster +
                 " stdout ----\nchecked 24 restaurants\n\n\nsuccesses:\n    " + kRoster + "\n" +
                 summary("ok", 1, 0, 0, 2),
             "",
             0},
            // The successes block comes whenever it is asked for, also when no check passed.
            {{"duplicate", "--show-output", "--test-threads", "1"},
             {},
             "\nrunning 1 test\ntest " + kDuplicates + " ... FAILED\n\nsuccesses:\n\nsuccesses:\n" +
                 kDuplicateFailures + summary("FAILED", 0, 1, 0, 2),
             "",
             101},
            {{"-q", "--show-output", "--exact", "none"},
             {},
             "\nrunning 0 tests\n\nsuccesses:\n\nsuccesses:\n" + summary("ok", 0, 0, 0, 3),
             "",
             0},
            {{"supplied_data", "--report-time"},
             {},
             "\nrunning 1 test\ntest " + kRoster + " ... ok <#s>\n" + summary("ok", 1, 0, 0, 2),
             "",
             0},
            {{"-q", "--test-threads", "1"},
             {},
             "\nrunning 3 tests\n..F\n" + kDuplicateFailures + summary("FAILED", 2, 1, 0, 0),
             "",
             101},
            {{"--list"}, {}, kListing, "", 0},
            // A program that gives the runner no version line is named as started.
            {{"--version", "duplicate"}, {}, "runner_demo\n", "", 0},
            {{"--list", "duplicate"}, {}, kDuplicates + ": test\n\n1 test, 0 benchmarks\n", "", 0},
            {{"--list", "--ignored"}, {}, "\n0 tests, 0 benchmarks\n", "", 0},
            {{"--list", "--format", "terse", "supplied_data"}, {}, kRoster + ": test\n", "", 0},
            // Settings that only matter for a run do not stop a listing.
            {{"--list", "duplicate"},
             {{"ADMIN_CLI_TEST_THREADS", "x"}},
             kDuplicates + ": test\n\n1 test, 0 benchmarks\n",
             "",
             0},
            {{"--frobnicate"}, {}, "", "error: Unrecognized option: 'frobnicate'\n", 101},
            {{"-x", "--list"}, {}, "", "error: Unrecognized option: 'x'\n", 101},
            {{"--test-threads", "0"}, {}, "", "error: argument for --test-threads must not be 0\n", 101},
            {{"--test-threads"}, {}, "", "error: option `--test-threads` requires an argument\n", 101},
            {{"--include-ignored", "--ignored"},
             {},
             "",
             "error: the options --include-ignored and --ignored are mutually exclusive\n",
             101},
            {{"--format", "xml"},
             {},
             "",
             "error: argument for `--format` must be one of `pretty`, `terse`, `json`, `junit`, got `xml`\n",
             101},
            {{},
             {{"ADMIN_CLI_TEST_THREADS", "0"}},
             "",
             "error: the environment setting `ADMIN_CLI_TEST_THREADS` must be a positive whole number, got `0`\n",
             101},
            {{},
             {{"ADMIN_CLI_TEST_THREADS", "four"}},
             "",
             "error: the environment setting `ADMIN_CLI_TEST_THREADS` must be a positive whole number, got `four`\n",
             101},
            {{},
             {{"ADMIN_CLI_TEST_THREADS", ""}},
             "",
             "error: the environment setting `ADMIN_CLI_TEST_THREADS` must be a positive whole number, got ``\n",
             101},
            // The option wins over the setting, so the bad setting is never read.
            {{"--test-threads", "1", "supplied_data"},
             {{"ADMIN_CLI_TEST_THREADS", "-3"}},
             "\nrunning 1 test\ntest " + kRoster + " ... ok\n" + summary("ok", 1, 0, 0, 2),
             "",
             0},
            // The largest value a setting takes, and one past it.
            {{"supplied_data"},
             {{"ADMIN_CLI_TEST_THREADS", "18446744073709551615"}},
             "\nrunning 1 test\ntest " + kRoster + " ... ok\n" + summary("ok", 1, 0, 0, 2),
             "",
             0},
            {{"supplied_data"},
             {{"ADMIN_CLI_TEST_THREADS", "18446744073709551616"}},
             "",
             "error: the environment setting `ADMIN_CLI_TEST_THREADS` is too large: at most `18446744073709551615`, got "
             "`18446744073709551616`\n",
             101},
            {{"--ensure-time", "supplied_data"},
             {{"ADMIN_CLI_TEST_TIME_LIMIT_MS", "18446744073709551615"}},
             "\nrunning 1 test\ntest " + kRoster + " ... ok\n" + summary("ok", 1, 0, 0, 2),
             "",
             0},
            {{"--ensure-time", "supplied_data"},
             {{"ADMIN_CLI_TEST_TIME_LIMIT_MS", "18446744073709551616"}},
             "",
             "error: the environment setting `ADMIN_CLI_TEST_TIME_LIMIT_MS` is too large: at most "
             "`18446744073709551615`, got `18446744073709551616`\n",
             101},
            {{"--ensure-time"},
             {{"ADMIN_CLI_TEST_TIME_LIMIT_MS", "1.5"}},
             "",
             "error: the environment setting `ADMIN_CLI_TEST_TIME_LIMIT_MS` must be a positive whole number, got `1.5`\n",
             101},
            {{"--logfile", "/nonexistent-folder/run.log"},
             {},
             "",
             "error: cannot open the log file `/nonexistent-folder/run.log`: No such file or directory\n",
             101},
            {{"-Z", "unstable-options", "--force-run-in-process", "--test", "unknown_day"},
             {},
             "\nrunning 1 test\ntest " + kUnknownDay + " ... ok\n" + summary("ok", 1, 0, 0, 2),
             "",
             0},
            {{"-Z", "sanitizer"},
             {},
             "",
             "error: unknown unstable flag `sanitizer`; the only one is `unstable-options`\n",
             101},
        });
}

// The usage line names the program as given in argv[0], here the full built path, and -h gives the
// same text.
TEST(RunnerRun, HelpNamesTheProgramAsStarted) {
    auto result = run_demo("runner_demo", {"--help"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out.substr(0, result.out.find('\n')),
              "Usage: " + built("runner_demo") + " [OPTIONS] [FILTERS...]");
    EXPECT_NE(result.out.find("--test-threads N"), std::string::npos);
    EXPECT_EQ(run_demo("runner_demo", {"-h"}).out, result.out);
}

// With several checks at a time the result lines come in finishing order; everything else is fixed.
TEST(RunnerRun, SampleReportWithSeveralThreads) {
    // With three threads only the order of the three result lines may change.
    auto result = run_demo("runner_demo", {"--test-threads", "3"});
    EXPECT_EQ(result.status, 101);
    EXPECT_EQ(result.err, "");
    std::string out = mask(result.out);
    std::vector<std::string> lines;
    std::string rest = out;
    const std::string head = "\nrunning 3 tests\n";
    ASSERT_EQ(out.substr(0, head.size()), head);
    std::size_t at = head.size();
    // Takes the three lines after the head, each with its newline.
    for (int i = 0; i < 3; ++i) {
        std::size_t end = out.find('\n', at);
        ASSERT_NE(end, std::string::npos);
        lines.push_back(out.substr(at, end + 1 - at));
        at = end + 1;
    }
    // Sorted, the lines come back in table order, since the names sort that way ("only" before
    // "registry_c" before "registry_h"), so the rebuilt report must equal the one-thread report.
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(head + lines[0] + lines[1] + lines[2] + out.substr(at), kSequentialReport);
}

TEST(RunnerRun, OneThreadKeepsTableOrderAndSeveralGiveFinishingOrder) {
    // Collects the timing checks' names in the order their result lines appear.
    auto names = [](const std::string& out) {
        std::string order;
        std::regex line(R"(test services::demo::timing::(\w+) \.\.\. ok)");
        for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator(); ++it) {
            order += (*it)[1].str() + " ";
        }
        return order;
    };
    auto sequential = run_demo("runner_demo_timing", {"--test-threads", "1"});
    // One thread: table order.
    EXPECT_EQ(names(sequential.out), "a_slow b_medium c_quick ") << sequential.out;
    auto parallel = run_demo("runner_demo_timing", {"--test-threads", "3"});
    // Three at once: they end in the reverse of table order, so result lines follow finishing and
    // not starting order.
    EXPECT_EQ(names(parallel.out), "c_quick b_medium a_slow ") << parallel.out;
    EXPECT_EQ(parallel.status, 0);
}

// Without `--test-threads` or the setting, N is the number of processors the process may run on,
// not the machine's: pinned to one, the checks run one at a time in table order.
TEST(RunnerRun, ProcessorsOfTheAffinityMaskSetTheDefaultThreadCount) {
    // Without taskset there is no way here to narrow the affinity mask.
    if (::access("/usr/bin/taskset", X_OK) != 0) GTEST_SKIP() << "no /usr/bin/taskset";
    // taskset -c 0 runs the demo on processor 0 only, so the default thread count is 1 and the
    // result lines must come in table order, unlike the three-thread run above.
    auto pinned = run_demo("runner_demo_timing", {}, {}, std::nullopt, {"/usr/bin/taskset", "-c", "0"});
    EXPECT_EQ(pinned.status, 0) << pinned.err;
    EXPECT_EQ(mask(pinned.out),
              "\nrunning 3 tests\ntest services::demo::timing::a_slow ... ok\n"
              "test services::demo::timing::b_medium ... ok\ntest services::demo::timing::c_quick ... ok\n" +
                  summary("ok", 3, 0, 0, 0));
}

// The OS keeps 15 bytes of a thread's name.
TEST(RunnerRun, ChecksRunOnThreadsNamedAfterThem) {
    // "services::demo::timing::c_quick" keeps its last 15 bytes, "timing::c_quick", as the thread
    // name the check prints.
    auto result = run_demo("runner_demo_timing", {"c_quick", "--show-output"});
    EXPECT_NE(result.out.find("stdout ----\nthread name: timing::c_quick\n"), std::string::npos) << result.out;
}

TEST(RunnerRun, EnsureTimeFailsChecksOverTheLimit) {
    // a_slow is skipped and counted as filtered; b_medium alone crosses the 399 ms limit, giving 1
    // passed, 1 failed, 1 filtered out.
    auto result = run_demo("runner_demo_timing", {"--ensure-time", "--test-threads", "3", "--skip", "a_slow"},
                           {{"ADMIN_CLI_TEST_TIME_LIMIT_MS", "399"}});  // b_medium sleeps 400 ms: always over
    EXPECT_EQ(result.status, 101) << result.out;
    std::string out = mask(result.out);
    EXPECT_NE(out.find("test services::demo::timing::b_medium ... FAILED\n"), std::string::npos) << out;
    EXPECT_NE(out.find("test services::demo::timing::c_quick ... ok\n"), std::string::npos) << out;
    // The duration inside the note is not masked, so a pattern accepts any value with three
    // decimals; the section holds only the note, after a blank line.
    EXPECT_TRUE(std::regex_search(
        out, std::regex(R"(---- services::demo::timing::b_medium stdout ----\n\n)"
                        R"(note: the check ran for [0-9]+\.[0-9]{3}s, longer than the limit of `399` ms\n)")))
        << out;
    EXPECT_NE(out.find(summary("FAILED", 1, 1, 0, 1)), std::string::npos) << out;
}

const std::string kOutcomes = "services::demo::outcomes::";
const std::string kOutcomesFile = "tests/runner_demo/runner_demo_outcomes.cpp";

// Every way a check can end, as the failures block shows it.
TEST(RunnerRun, EveryOutcomeIsReported) {
    // One thread keeps table order for the 14 outcome checks.
    auto result = run_demo("runner_demo_outcomes", {"--test-threads", "1"});
    const std::string o = kOutcomes;
    // Traced counts: three are ignored, no_run_example among them, three pass and eight fail; the
    // hint follows only the first stop, in comparison_fails' section; has_no_entry reports from
    // 1:1, and must_stop_but_returns has a note but no thread line.
    const std::string expected =
        "\nrunning 14 tests\n"
        "test " +
        o +
        "comparison_fails ... FAILED\n"
        "test " +
        o +
        "condition_fails ... FAILED\n"
        "test " +
        o +
        "has_no_entry ... FAILED\n"
        "test " +
        o +
        "ignored_plain ... ignored\n"
        "test " +
        o +
        "ignored_with_message ... ignored, needs the network\n"
        "test " +
        o +
        "must_stop_and_stops ... ok\n"
        "test " +
        o +
        "must_stop_but_returns ... FAILED\n"
        "test " +
        o +
        "must_stop_with_text_matching ... ok\n"
        "test " +
        o +
        "must_stop_with_text_mismatch ... FAILED\n"
        "test " +
        o +
        "no_run_example ... ignored, documentation example that is built but not run\n"
        "test " +
        o +
        "passes ... ok\n"
        "test " +
        o +
        "returns_failure_text ... FAILED\n"
        "test " +
        o +
        "throws_other ... FAILED\n"
        "test " +
        o +
        "throws_standard_exception ... FAILED\n"
        "\nfailures:\n\n"
        "---- " +
        o +
        "comparison_fails stdout ----\n"
        "comparing names\n"
        "\nthread '" +
        o + "comparison_fails' (#) stopped at " + kOutcomesFile +
        ":21:33:\n"
        "Pizza Roma name\n  left: \"Pizza \\\"Roma\\\"\"\n right: \"Pasta\"\n" +
        kHint +
        "\n"
        "---- " +
        o +
        "condition_fails stdout ----\n"
        "markup <b> & \"q\" \xEF\xBF\xBD\n"
        "\nthread '" +
        o + "condition_fails' (#) stopped at " + kOutcomesFile +
        ":27:35:\n"
        // The console shows outside texts through the display function: controls, line breaks
        // and invalid UTF-8 inside a message become U+FFFD, so the message stays one line.
        "odd <text> & \"quotes\" 'apostrophes' \xEF\xBF\xBD\xEF\xBF\xBD[31m\xEF\xBF\xBD tab\there\xEF\xBF\xBD\xEF\xBF\xBD"
        "bad "
        "utf-8 \xEF\xBF\xBD\xEF\xBF\xBD and good \xc3\xb6 end\n\n"
        "---- " +
        o +
        "has_no_entry stdout ----\n"
        "\nthread '" +
        o + "has_no_entry' (#) returned a failure from " + kOutcomesFile +
        ":1:1:\n"
        "the check has no entry function\n\n"
        "---- " +
        o +
        "must_stop_but_returns stdout ----\n"
        "\nnote: the check returned, but it is expected to stop\n\n"
        "---- " +
        o +
        "must_stop_with_text_mismatch stdout ----\n"
        "\nthread '" +
        o + "must_stop_with_text_mismatch' (#) stopped at " + kOutcomesFile +
        ":38:41:\n"
        "out of tables\nnote: the stop message does not contain the expected text \"out of chairs\"\n\n"
        "---- " +
        o +
        "returns_failure_text stdout ----\n"
        "\nthread '" +
        o + "returns_failure_text' (#) returned a failure from " + kOutcomesFile +
        ":37:8:\n"
        "the table is empty\n\n"
        "---- " +
        o +
        "throws_other stdout ----\n"
        "\nthread '" +
        o + "throws_other' (#) stopped at " + kOutcomesFile +
        ":35:8:\n"
        "the check threw an exception that is not a `std::exception`\n\n"
        "---- " +
        o +
        "throws_standard_exception stdout ----\n"
        "\nthread '" +
        o + "throws_standard_exception' (#) stopped at " + kOutcomesFile +
        ":33:8:\n"
        "disk on fire\n\n"
        "\nfailures:\n"
        "    " +
        o + "comparison_fails\n    " + o + "condition_fails\n    " + o + "has_no_entry\n    " + o +
        "must_stop_but_returns\n    " + o + "must_stop_with_text_mismatch\n    " + o + "returns_failure_text\n    " +
        o + "throws_other\n    " + o + "throws_standard_exception\n" + summary("FAILED", 3, 8, 3, 0);
    // Compared through describe so masked output and status appear in one diff.
    EXPECT_EQ(describe(result), describe({expected, "", 101}));
}

// Options that widen or narrow what runs, each traced through the filtered count out of 14.
TEST(RunnerRun, OptionsThatChangeWhatRuns) {
    const std::string o = kOutcomes;
    // --ignored runs only ignored checks matching "ignored" (2 run, 12 filtered);
    // --exclude-should-panic drops the must_stop checks so only passes runs (13 filtered); under
    // --fail-fast three are selected but two run, and the third is counted neither passed nor
    // failed while filtered stays 11.
    expect_cases("runner_demo_outcomes",
                 {
                     {{"--ignored", "ignored", "--test-threads", "1"},
                      {},
                      "\nrunning 2 tests\ntest " + o + "ignored_plain ... ok\ntest " + o +
                          "ignored_with_message ... FAILED\n"
                          "\nfailures:\n\n---- " +
                          o + "ignored_with_message stdout ----\n\nthread '" + o +
                          "ignored_with_message' (#) returned a failure from " + kOutcomesFile +
                          ":17:8:\nthe table is empty\n\n"
                          "\nfailures:\n    " +
                          o + "ignored_with_message\n" + summary("FAILED", 1, 1, 0, 12),
                      "",
                      101},
                     {{"--include-ignored", "ignored_plain", "passes", "--test-threads", "1"},
                      {},
                      "\nrunning 2 tests\ntest " + o + "ignored_plain ... ok\ntest " + o + "passes ... ok\n" +
                          summary("ok", 2, 0, 0, 12),
                      "",
                      0},
                     {{"--exclude-should-panic", "must_stop", "passes", "--test-threads", "1"},
                      {},
                      "\nrunning 1 test\ntest " + o + "passes ... ok\n" + summary("ok", 1, 0, 0, 13),
                      "",
                      0},
                     // Nothing starts after the first failure; what ran is reported.
                     {{"--fail-fast", "--test-threads", "1", "passes", "throws"},
                      {},
                      "\nrunning 3 tests\ntest " + o + "passes ... ok\ntest " + o +
                          "throws_other ... FAILED\n"
                          "\nfailures:\n\n---- " +
                          o + "throws_other stdout ----\n\nthread '" + o + "throws_other' (#) stopped at " +
                          kOutcomesFile + ":35:8:\nthe check threw an exception that is not a `std::exception`\n" +
                          kHint + "\n\nfailures:\n    " + o + "throws_other\n" + summary("FAILED", 1, 1, 0, 11),
                      "",
                      101},
                 });
}

// Each search restarts one past the last match's start, so overlapping matches count: "aa" in
// "aaa" gives 2.
std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST(RunnerRun, HintOnlyAtTheFirstStopAndBacktraceOnRequest) {
    // The filters select four stopping checks, the two throwing ones included; at one thread or
    // four, one hint is written.
    for (const char* threads : {"1", "4"}) {
        auto result =
            run_demo("runner_demo_outcomes", {"--test-threads", threads, "comparison", "condition", "throws"});
        EXPECT_EQ(result.status, 101);
        EXPECT_EQ(count(result.out, "stopped at"), 4u) << result.out;
        EXPECT_EQ(count(result.out, kHint), 1u) << result.out;
    }
    auto sequential = run_demo("runner_demo_outcomes", {"--test-threads", "1", "comparison", "condition"});
    // At one thread the hint comes before the second stop's section, so it belongs to the first
    // stop.
    auto first = sequential.out.find("---- " + kOutcomes + "condition_fails stdout");
    EXPECT_LT(sequential.out.find(kHint), first);

    // "1" and "full" both write a backtrace after the compared values and drop the hint.
    for (const char* value : {"1", "full"}) {
        auto traced = run_demo("runner_demo_outcomes", {"comparison"}, {{"ADMIN_CLI_BACKTRACE", value}});
        EXPECT_EQ(count(traced.out, kHint), 0u) << traced.out;
        EXPECT_TRUE(std::regex_search(traced.out, std::regex("right: \"Pasta\"\nstack backtrace:\n +0: ")))
            << traced.out;
    }
    // "0" behaves as unset: the hint, and no trace.
    auto off = run_demo("runner_demo_outcomes", {"comparison"}, {{"ADMIN_CLI_BACKTRACE", "0"}});
    EXPECT_EQ(count(off.out, kHint), 1u);
    EXPECT_EQ(count(off.out, "stack backtrace"), 0u);
}

// Whether `text` is one line of `c` (one at least), as the `talks` demonstration writes it; a
// regular expression would recurse once per character.
bool one_line_of(const std::string& text, char c) {
    // At least two bytes, a final newline, and that newline is the first byte that is not c:
    // "~~\n" passes, "\n" is too short, "~\n~\n" fails because its first other byte is at index 1.
    return text.size() >= 2 && text.back() == '\n' && text.find_first_not_of(c) == text.size() - 1;
}

// Two checks print 300 lines each at the same time; each captured output holds its own lines only,
// complete and in order.
TEST(RunnerRun, CaptureKeepsConcurrentOutputsApart) {
    // strays is skipped here; its writes past the streams are covered by their own test below.
    auto result = run_demo("runner_demo_chatty", {"--test-threads", "2", "--show-output", "--skip", "strays"});
    ASSERT_EQ(result.status, 0) << result.out;
    // The `talks` check writes past the streams (C stdio): with two at a time, its one line goes
    // to standard error whole, and nothing of it to the report.
    EXPECT_TRUE(one_line_of(result.err, '~')) << result.err.substr(0, 200);
    EXPECT_EQ(result.out.find('~'), std::string::npos);
    for (std::string tag : {"first", "second"}) {
        std::string expected = "---- services::demo::chatty::" + tag + " stdout ----\n";
        // The expected section: the header, then "first 0" to "first 299" in order; the blank line
        // searched for after it shows the section ends there.
        for (int i = 0; i < 300; ++i) expected += tag + " " + std::to_string(i) + "\n";
        EXPECT_NE(result.out.find(expected + "\n"), std::string::npos) << tag << "\n" << result.out;
    }
    // Without capture everything reaches the console: nothing is lost, and no section is shown.
    auto raw =
        run_demo("runner_demo_chatty", {"--test-threads", "2", "--no-capture", "--show-output", "--skip", "strays"});
    EXPECT_EQ(raw.status, 0);
    // Writes of the two checks may interleave within a line, but not within a single write.
    std::string all = raw.out + raw.err;
    // The names also appear in result lines, so occurrences of "chatty::first" are taken off to
    // leave the 300 printed lines, in either stream.
    EXPECT_EQ(count(all, "first") - count(all, "chatty::first"), 300u);
    EXPECT_EQ(count(all, "second") - count(all, "chatty::second"), 300u);
    // Even with --show-output, no section is written without capture.
    EXPECT_EQ(count(raw.out, " stdout ----"), 0u);
}

// Under `--no-capture` with two threads a check writes a character at a time while the others end:
// each result line is written whole, so none of its characters lands inside another's line. (A
// line written in pieces is cut in most runs; five runs make a miss unlikely.)
TEST(RunnerRun, NoCaptureWritesEachResultLineWhole) {
    // Standard output goes to this file rather than to a pipe.
    const std::string path = kBinaryDir + "/runner_run_test_whole_lines.txt";
    for (int run = 0; run < 5; ++run) {
        auto result = run_demo("runner_demo_chatty",
                               {"--test-threads", "2", "--no-capture", "chatty::quick", "chatty::talks"}, {}, path);
        ASSERT_EQ(result.status, 0) << result.err;
        const std::string out = read_file(path);
        // Eight quick checks and talks make the nine passed; every result line must be found
        // intact.
        for (int i = 1; i <= 8; ++i) {
            const std::string line = "test services::demo::chatty::quick_" + std::to_string(i) + " ... ok\n";
            ASSERT_NE(out.find(line), std::string::npos) << "run " << run << ": " << line << out.substr(0, 400);
        }
        ASSERT_NE(out.find("\ntest result: ok. 9 passed;"), std::string::npos) << out;
    }
    std::remove(path.c_str());
}

TEST(RunnerRun, NoCaptureWritesInPlace) {
    // Without capture the check's output follows "... " on its own result line, the stop report
    // goes to standard error, and the failures block has no sections, only names.
    auto result = run_demo("runner_demo", {"--no-capture", "--test-threads", "1", "supplied_data", "duplicate"});
    EXPECT_EQ(mask(result.out), "\nrunning 2 tests\ntest " + kRoster + " ... checked 24 restaurants\nok\ntest " +
                                    kDuplicates + " ... FAILED\n\nfailures:\n\nfailures:\n    " + kDuplicates + "\n" +
                                    summary("FAILED", 1, 1, 0, 1));
    EXPECT_EQ(mask(result.err),
              "\nthread '" + kDuplicates +
                  "' (#) stopped at tests/runner_demo/runner_demo.cpp:21:28:\nduplicate restaurant name: "
                  "Pizza Roma\n" +
                  kHint);
    EXPECT_EQ(result.status, 101);
}

TEST(RunnerRun, ShuffleIsDeterministicPerSeed) {
    // Returns the "running" line, which shows any seed, followed by the names in result order; the
    // report starts with a newline, so the search for that line's end begins at 1.
    auto order = [](const std::vector<std::string>& args) {
        auto result = run_demo("runner_demo_outcomes", args);
        std::string head = result.out.substr(0, result.out.find('\n', 1) + 1);
        std::string names;
        std::regex line(R"(\ntest services::demo::outcomes::(\w+) \.\.\. )");
        for (auto it = std::sregex_iterator(result.out.begin(), result.out.end(), line); it != std::sregex_iterator();
             ++it) {
            names += (*it)[1].str() + " ";
        }
        return head + names;
    };
    // A seed alone turns shuffling on and is shown in the head.
    std::string seven = order({"--shuffle-seed", "7", "--test-threads", "1"});
    EXPECT_EQ(seven.substr(0, seven.find('\n', 1) + 1), "\nrunning 14 tests (shuffle seed: 7)\n");
    // The "=" forms and an explicit --shuffle give the same order.
    EXPECT_EQ(order({"--test-threads=1", "--shuffle", "--shuffle-seed=7"}), seven);
    std::set<std::string> orders;
    // Four seeds must give four different orders of the 14 names.
    for (const char* seed : {"1", "2", "3", "4"}) orders.insert(order({"--shuffle-seed", seed, "--test-threads", "1"}));
    EXPECT_EQ(orders.size(), 4u);
    std::string table = order({"--test-threads", "1"});
    EXPECT_EQ(table.substr(0, table.find('\n', 1) + 1), "\nrunning 14 tests\n");
    // Without shuffling the names differ from seed 7's, compared from the end of the head.
    EXPECT_NE(table.substr(table.find('\n', 1)), seven.substr(seven.find('\n', 1)));

    // --shuffle without a seed picks one and shows it.
    auto clock = run_demo("runner_demo_outcomes", {"--shuffle", "passes"});
    EXPECT_TRUE(std::regex_search(clock.out, std::regex(R"(^\nrunning 1 test \(shuffle seed: [0-9]+\)\n)")))
        << clock.out;
    // A listing keeps the table order.
    EXPECT_EQ(run_demo("runner_demo_outcomes", {"--list", "--shuffle-seed", "7"}).out,
              run_demo("runner_demo_outcomes", {"--list"}).out);
}

TEST(RunnerRun, OutputThatCannotBeWrittenIsAnError) {
    struct Full {
        std::vector<std::string> args;
        std::string err;
    };
    // /dev/full can be opened but fails each write with "No space left on device"; each kind of
    // output names what it could not write.
    const std::vector<Full> cases = {
        {{"supplied_data"}, "error: cannot write the report to standard output: No space left on device\n"},
        {{"supplied_data", "--format", "junit"},
         "error: cannot write the report to standard output: No space left on device\n"},
        {{"--list"}, "error: cannot write the listing to standard output: No space left on device\n"},
        {{"--help"}, "error: cannot write the help text to standard output: No space left on device\n"},
        {{"--version"}, "error: cannot write the version line to standard output: No space left on device\n"},
    };
    for (const auto& c : cases) {
        auto result = run_demo("runner_demo", c.args, {}, "/dev/full");
        EXPECT_EQ(result.status, 101) << c.args[0];
        EXPECT_EQ(result.err, c.err);
    }
    // A pipe whose reader has gone: the write fails instead of the signal ending the process.
    auto closed =
        run_process({"/bin/bash", "-c", "exec 3> >(exec 0<&-); wait $!; \"$0\" --list >&3; echo \"status $?\" >&2",
                     built("runner_demo")});
    // The runner reports the failed write and exits 101 rather than being ended by SIGPIPE.
    EXPECT_EQ(closed.err, "error: cannot write the listing to standard output: Broken pipe\nstatus 101\n");
}

// Runs `argv` with a pseudo-terminal as its standard input, output and error, and `env` set (a
// value) or unset (nullopt) over this process's environment; everything it wrote, until it ended.
ProcessResult run_on_terminal(const std::vector<std::string>& argv,
                              const std::map<std::string, std::optional<std::string>>& env) {
    admin_cli::testing::starting_a_process();
    std::vector<char*> args;
    // execv takes non-const char pointers; the strings in argv live until the child replaces its
    // image.
    for (const auto& argument : argv) args.push_back(const_cast<char*>(argument.c_str()));
    args.push_back(nullptr);
    int terminal = -1;
    // forkpty makes the new pseudo-terminal the child's controlling terminal and its standard
    // input, output and error, and hands the parent the other side in terminal.
    const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    // When forkpty fails an empty result comes back.
    if (pid < 0) return {};
    if (pid == 0) {
        // The environment changes only in the child, after the fork, so this process keeps its
        // own.
        for (const auto& [key, value] : env) {
            if (value)
                ::setenv(key.c_str(), value->c_str(), 1);
            else
                ::unsetenv(key.c_str());
        }
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    // Output and error share the terminal, so both land in out and err stays empty.
    ProcessResult result;
    char buffer[4096];
    for (;;) {
        // Reads until end of file or an error; EINTR is retried.
        const ssize_t n = ::read(terminal, buffer, sizeof buffer);
        if (n > 0) {
            result.out.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;  // EIO once the child has ended and closed its side
        }
    }
    ::close(terminal);
    int status = 0;
    // Retried on EINTR so the child is reaped and its status read.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.status = admin_cli::testing::exit_status_of(status);
    return result;
}

// Under `--color auto` (the default) the verdicts are coloured on a terminal, unless `NO_COLOR` is
// set and not empty or `TERM` is `dumb`; `always` and `never` win over both, and output captured
// by a pipe has none.
TEST(RunnerRun, ColourUnderAutoOnATerminalFollowsNoColorAndTerm) {
    // Without /dev/ptmx no pseudo-terminal can be opened.
    if (::access("/dev/ptmx", R_OK | W_OK) != 0) GTEST_SKIP() << "no pseudo-terminals here (/dev/ptmx)";
    const std::string green_ok = "\x1b[32mok\x1b[0m";
    const std::optional<std::string> unset;
    // Traced: an empty NO_COLOR counts as unset; "always" colours even with NO_COLOR=1 and
    // TERM=dumb; "never" wins over a capable terminal; --no-capture writes no colour here; an
    // unset TERM still colours.
    const struct {
        std::vector<std::string> args;
        std::optional<std::string> no_color;
        std::optional<std::string> term;
        bool coloured;
    } cases[] = {
        {{}, unset, "xterm", true},
        {{}, unset, unset, true},
        {{}, "", "xterm", true},
        {{}, "1", "xterm", false},
        {{}, unset, "dumb", false},
        {{}, "1", "dumb", false},
        {{"--color", "always"}, "1", "dumb", true},
        {{"--color", "never"}, unset, "xterm", false},
        {{"--color", "auto"}, unset, "xterm-256color", true},
        {{"--no-capture"}, unset, "xterm", false},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv = {built("runner_demo"), "--test-threads", "1", "supplied_data"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        // nullopt unsets the variable in the child.
        const ProcessResult result = run_on_terminal(argv, {{"NO_COLOR", c.no_color}, {"TERM", c.term}});
        const std::string shown = std::string(c.no_color ? "NO_COLOR=" + *c.no_color : "NO_COLOR unset") + ", " +
                                  (c.term ? "TERM=" + *c.term : "TERM unset") + " " + ::testing::PrintToString(c.args);
        EXPECT_EQ(result.status, 0) << shown << "\n" << result.out;
        EXPECT_NE(result.out.find("test " + kRoster + " ... "), std::string::npos) << shown << "\n" << result.out;
        // The green "ok" must appear exactly when the case expects colour.
        EXPECT_EQ(result.out.find(green_ok) != std::string::npos, c.coloured) << shown << "\n" << result.out;
        if (!c.coloured) {
            // Uncoloured means no escape sequence at all, not only no green.
            EXPECT_EQ(result.out.find("\x1b["), std::string::npos) << shown << "\n" << result.out;
        }
    }
    // The same run into a pipe: no terminal, no colour.
    const ProcessResult piped = run_demo("runner_demo", {"--test-threads", "1", "supplied_data"}, {{"TERM", "xterm"}});
    EXPECT_EQ(piped.out.find("\x1b["), std::string::npos) << piped.out;
}

// A FIFO that nobody reads is refused at once, before any check runs, instead of blocking the run.
TEST(RunnerRun, LogFileOnAFifoWithoutAReaderFailsAtOnce) {
    // The process id keeps parallel runs of this test apart.
    const std::string path = kBinaryDir + "/runner_run_test_" + std::to_string(::getpid()) + ".fifo";
    // A leftover from an earlier run would make mkfifo fail.
    std::remove(path.c_str());
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    // Nobody opens the FIFO for reading, so a plain open for writing would wait; the run must end
    // with the error instead.
    auto result = run_demo("runner_demo", {"--logfile", path});
    // Removed before the expectations, which do not leave the test anyway.
    std::remove(path.c_str());
    EXPECT_EQ(result.status, 101);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("cannot open the log file `" + path + "`: no process reads the FIFO"), std::string::npos)
        << result.err;
}

TEST(RunnerRun, LogFileGetsTheReportWithoutColour) {
    std::string path = kBinaryDir + "/runner_run_test_" + std::to_string(::getpid()) + ".log";
    // --color always colours standard output while the log file gets the same report plain.
    auto result = run_demo("runner_demo", {"--color", "always", "--logfile", path, "--test-threads", "1"});
    std::string log = read_file(path);
    std::remove(path.c_str());
    EXPECT_EQ(result.status, 101);
    EXPECT_NE(result.out.find("test " + kRoster + " ... \x1b[32mok\x1b[0m\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("test " + kDuplicates + " ... \x1b[31mFAILED\x1b[0m\n"), std::string::npos);
    EXPECT_NE(result.out.find("test result: \x1b[31mFAILED\x1b[0m. 2 passed"), std::string::npos);
    EXPECT_EQ(mask(log), kSequentialReport);
    // Stripping every colour sequence from standard output must give the log byte for byte.
    EXPECT_EQ(std::regex_replace(result.out, std::regex("\x1b\\[[0-9]*m"), ""), log);

    // `auto` on a pipe, `never`, and the machine formats stay plain.
    for (std::vector<std::string> args : {std::vector<std::string>{},
                                          {"--color", "never"},
                                          {"--color", "always", "--format", "json"},
                                          {"--color", "always", "--format", "junit"}}) {
        auto plain = run_demo("runner_demo", args);
        EXPECT_EQ(plain.out.find('\x1b'), std::string::npos) << plain.out;
    }
    auto terse = run_demo("runner_demo", {"-q", "--color", "always", "--test-threads", "1", "supplied_data"});
    // The terse form colours its dot.
    EXPECT_NE(terse.out.find("\x1b[32m.\x1b[0m"), std::string::npos) << terse.out;
}

// A small JSON reader for the tests: objects, arrays, strings, numbers and literals, strictly.
struct Json {
    // What the value is; only the member its kind uses is filled.
    enum Kind { kNull, kBool, kNumber, kString, kArray, kObject } kind = kNull;
    // Numbers and literals keep their text, so "1.0" and "1" stay apart.
    std::string text;  // string value, or number and literal as written
    std::vector<Json> items;
    // A map, so member order is lost; the parser refuses a repeated key.
    std::map<std::string, Json> members;
};

// Recursive descent over a string_view, which must outlive the parser; at_ is the next byte to
// read.
class JsonParser {
public:
    explicit JsonParser(std::string_view text) : text_(text) {}

    // The value that makes up the whole text, or nothing when it is not valid JSON.
    std::optional<Json> parse() {
        auto value = parse_value();
        skip_space();
        // Text left after the value fails the whole parse, so "{}x" is refused.
        if (!value || at_ != text_.size()) return std::nullopt;
        return value;
    }

private:
    void skip_space() {
        while (at_ < text_.size() && std::string_view(" \t\r\n").find(text_[at_]) != std::string_view::npos) ++at_;
    }
    // Skips whitespace, then consumes c only when it comes next.
    bool eat(char c) {
        skip_space();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    std::optional<Json> parse_value() {
        skip_space();
        if (at_ >= text_.size()) return std::nullopt;
        Json value;
        char c = text_[at_];
        if (c == '{') {
            ++at_;
            value.kind = Json::kObject;
            if (eat('}')) return value;
            // Members are read while a comma follows; a comma just before "}" makes parse_string
            // fail on the brace.
            do {
                skip_space();
                auto key = parse_string();
                if (!key || !eat(':')) return std::nullopt;
                auto member = parse_value();
                // emplace reports a key already present, which fails the parse.
                if (!member || !value.members.emplace(*key, *member).second) return std::nullopt;
            } while (eat(','));
            if (!eat('}')) return std::nullopt;
        } else if (c == '[') {
            ++at_;
            value.kind = Json::kArray;
            if (eat(']')) return value;
            do {
                auto item = parse_value();
                if (!item) return std::nullopt;
                value.items.push_back(*item);
            } while (eat(','));
            if (!eat(']')) return std::nullopt;
        } else if (c == '"') {
            auto text = parse_string();
            if (!text) return std::nullopt;
            value.kind = Json::kString;
            value.text = *text;
        } else {
            // Literals and numbers are matched at the current byte by an anchored pattern; a
            // number has no leading zero, so "012" matches only "0" and the "12" left over fails
            // the enclosing parse.
            std::smatch match;
            // The rest of the text is copied for each scalar, since std::smatch works on a
            // std::string.
            std::string rest(text_.substr(at_));
            if (std::regex_search(rest, match,
                                  std::regex(R"(^(true|false|null|-?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?))"))) {
                value.text = match[0].str();
                // The first character tells the kind: "null", t or f for a boolean, anything else
                // matched is a number.
                value.kind = value.text == "null"                             ? Json::kNull
                             : (value.text[0] == 't' || value.text[0] == 'f') ? Json::kBool
                                                                              : Json::kNumber;
                at_ += value.text.size();
            } else {
                return std::nullopt;
            }
        }
        return value;
    }
    std::optional<std::string> parse_string() {
        // The opening quote must be at the current byte; no whitespace is skipped here.
        if (at_ >= text_.size() || text_[at_] != '"') return std::nullopt;
        ++at_;
        std::string out;
        while (at_ < text_.size() && text_[at_] != '"') {
            auto c = static_cast<unsigned char>(text_[at_]);
            // Raw bytes below 0x20 are refused, as JSON wants them escaped.
            if (c < 0x20) return std::nullopt;
            if (c != '\\') {
                out += text_[at_++];
                continue;
            }
            if (++at_ >= text_.size()) return std::nullopt;
            char e = text_[at_++];
            // The escapes that stand for a single character.
            static const std::map<char, char> kSimple = {{'"', '"'},  {'\\', '\\'}, {'/', '/'},  {'b', '\b'},
                                                         {'f', '\f'}, {'n', '\n'},  {'r', '\r'}, {'t', '\t'}};
            if (auto it = kSimple.find(e); it != kSimple.end()) {
                out += it->second;
            } else if (e == 'u' && at_ + 4 <= text_.size()) {
                unsigned code = std::stoul(std::string(text_.substr(at_, 4)), nullptr, 16);
                at_ += 4;
                // Only codes below 0x80 are decoded, each to one byte; anything higher fails the
                // parse.
                if (code >= 0x80) return std::nullopt;  // the runner escapes only control characters
                out += static_cast<char>(code);
            } else {
                return std::nullopt;
            }
        }
        // The text ended before the closing quote.
        if (at_ >= text_.size()) return std::nullopt;
        ++at_;
        return out;
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

// Each lead byte fixes the sequence length: below 0x80 one byte, 0xC2 to 0xDF two, 0xE0 to 0xEF
// three, 0xF0 to 0xF4 four; every following byte must be 10xxxxxx. Example: 0xC1 or 0xFF gives
// length 0 and fails, as does a lead byte whose sequence runs past the end.
bool valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        auto b = static_cast<unsigned char>(text[i]);
        std::size_t n = b < 0x80                       ? 1
                        : (b >> 5) == 0x6 && b >= 0xC2 ? 2
                        : (b >> 4) == 0xE              ? 3
                        : b >= 0xF0 && b <= 0xF4       ? 4
                                                       : 0;
        if (n == 0 || i + n > text.size()) return false;
        for (std::size_t k = 1; k < n; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        i += n;
    }
    return true;
}

// Each line must be valid UTF-8 and a JSON object; a failing line is reported and the rest are
// still collected.
std::vector<Json> json_lines(const std::string& out) {
    std::vector<Json> events;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_TRUE(valid_utf8(line)) << line;
        auto value = JsonParser(line).parse();
        EXPECT_TRUE(value && value->kind == Json::kObject) << line;
        if (value) events.push_back(*value);
    }
    return events;
}

std::string field(const Json& object, const std::string& key) {
    auto it = object.members.find(key);
    return it == object.members.end() ? "<none>" : it->second.text;
}

TEST(RunnerRun, JsonEventsParse) {
    auto result = run_demo("runner_demo", {"--format", "json", "--test-threads", "1"});
    EXPECT_EQ(result.status, 101);
    auto events = json_lines(result.out);
    // Suite start, a start and a finish for each of three checks, suite finish.
    ASSERT_EQ(events.size(), 8u) << result.out;
    std::string summary_line;
    for (const auto& e : events) {
        summary_line += field(e, "type") + "/" + field(e, "event") + "/" + field(e, "result") + " ";
    }
    EXPECT_EQ(summary_line,
              "suite/started/<none> test/started/<none> test/finished/ok test/started/<none> test/finished/ok "
              "test/started/<none> test/finished/failed suite/finished/failed ");
    EXPECT_EQ(field(events[0], "test_count"), "3");
    EXPECT_EQ(field(events[0], "filtered_out"), "0");
    EXPECT_EQ(field(events[6], "name"), kDuplicates);
    EXPECT_EQ(field(events[6], "message"), "duplicate restaurant name: Pizza Roma");
    EXPECT_EQ(mask_report(field(events[6], "stdout")), "\nthread '" + kDuplicates +
                                                           "' (#) stopped at tests/runner_demo/runner_demo.cpp:21:28:\n"
                                                           "duplicate restaurant name: Pizza Roma\n" +
                                                           kHint);
    // A passed check has no stdout member unless --show-output is given.
    EXPECT_EQ(field(events[4], "stdout"), "<none>");  // a passed check's output only under --show-output
    EXPECT_EQ(events[4].members.at("exec_time").kind, Json::kNumber);
    // 2 passed, 1 failed, 0 measured, read together as "210".
    EXPECT_EQ(field(events[7], "passed") + field(events[7], "failed") + field(events[7], "measured"), "210");

    // The seed is a string, so that readers that hold numbers as doubles replay the same order.
    for (std::string seed : {"7", "18446744073709551615"}) {
        auto shuffled = json_lines(run_demo("runner_demo", {"--format", "json", "--shuffle-seed", seed}).out);
        ASSERT_FALSE(shuffled.empty());
        ASSERT_EQ(shuffled[0].members.count("shuffle_seed"), 1u);
        EXPECT_EQ(shuffled[0].members.at("shuffle_seed").kind, Json::kString);
        EXPECT_EQ(field(shuffled[0], "shuffle_seed"), seed);
    }
    // Without a seed the start event has no shuffle_seed member.
    EXPECT_EQ(events[0].members.count("shuffle_seed"), 0u);

    // Control characters, quotes and invalid UTF-8 in messages and output still give valid lines.
    auto odd = run_demo("runner_demo_outcomes", {"--format", "json", "--include-ignored", "--shuffle-seed", "3"});
    auto odd_events = json_lines(odd.out);
    // Two suite events, a start and finish for 13 checks, and a finish alone for the no-run
    // example: 29.
    EXPECT_EQ(odd_events.size(), 2u + 2 * 13 + 1) << odd.out;  // the no-run example has no start event
    bool seen = false;
    for (const auto& e : odd_events) {
        if (field(e, "name") != kOutcomes + "condition_fails" || field(e, "event") != "finished") continue;
        seen = true;
        // JSON keeps the control characters, escaped in the line and decoded by the parser; only
        // invalid UTF-8 is replaced.
        EXPECT_EQ(
            field(e, "message"),
            "odd <text> & \"quotes\" 'apostrophes' \x01\x1b[31m\x7f tab\there\r\nbad utf-8 \xEF\xBF\xBD\xEF\xBF\xBD"
            " and good \xc3\xb6 end");
    }
    EXPECT_TRUE(seen);
}

TEST(RunnerRun, JsonListingHasEveryDescriptorField) {
    auto result = run_demo("runner_demo", {"--list", "--format", "json", "duplicate"});
    EXPECT_EQ(result.status, 0);
    // The whole line with every descriptor field, for a check expected to return.
    EXPECT_EQ(
        result.out,
        R"({"type":"test","event":"discovered","name":")" + kDuplicates +
            R"(","kind":"unit","ignored":false,"ignore_message":null,"source_path":"src/services/restaurant.cpp",)"
            R"("start_line":208,"start_col":8,"end_line":208,"end_col":50,"expected":"must_return",)"
            R"("expected_text":null,"compile_fail":false,"no_run":false})"
            "\n"
            R"({"type":"suite","event":"discovered","tests":1,"benchmarks":0})"
            "\n");
    auto all = json_lines(run_demo("runner_demo_outcomes", {"--list", "--format", "json"}).out);
    // 14 descriptors and the suite line; indices 4, 7 and 9 are ignored_with_message,
    // must_stop_with_text_matching and no_run_example in table order.
    ASSERT_EQ(all.size(), 15u);
    EXPECT_EQ(field(all[4], "ignore_message"), "needs the network");
    EXPECT_EQ(field(all[7], "expected"), "must_stop_with_text");
    EXPECT_EQ(field(all[7], "expected_text"), "of tab");
    EXPECT_EQ(field(all[9], "kind"), "documentation");
    EXPECT_EQ(field(all[9], "no_run"), "true");
}

// Checks that `xml` is a well-formed XML document in valid UTF-8 with only XML characters, and
// returns its elements' names and attributes in document order, one line per element.
std::string xml_outline(const std::string& xml, std::string& problem) {
    std::string outline;
    std::vector<std::string> open;
    std::size_t at = 0;
    // Keeps only the first problem, with the byte offset reached, and returns the outline built so
    // far.
    auto fail = [&](const std::string& why) {
        if (problem.empty()) problem = why + " at byte " + std::to_string(at);
        return outline;
    };
    // The whole text is checked for UTF-8 and forbidden control bytes before any parsing.
    if (!valid_utf8(xml)) return fail("invalid UTF-8");
    for (unsigned char c : xml) {
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return fail("control character");
    }
    // An entity is a named one or a numeric reference, ending in ";".
    const std::regex entity(R"(^&(lt|gt|amp|quot|apos|#[0-9]+|#x[0-9a-fA-F]+);)");
    // Character data may hold no "<", and each "&" must begin an entity; only the next 12 bytes
    // are looked at.
    auto check_text = [&](std::string_view text) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '<') return false;
            if (text[i] == '&' && !std::regex_search(std::string(text.substr(i, 12)), entity)) return false;
        }
        return true;
    };
    // The prolog must be exactly this line, at the start.
    const std::string prolog = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    if (xml.compare(0, prolog.size(), prolog) != 0) return fail("no prolog");
    at = prolog.size();
    // Groups: a slash for an end tag, the name, attributes in double quotes, and a slash for an
    // empty-element tag; comments, CDATA and other declarations do not match and fail as a bad
    // tag.
    const std::regex tag(R"(^<(/?)([A-Za-z_][\w.-]*)((?:\s+[A-Za-z_][\w.-]*="[^"]*")*)\s*(/?)>)");
    const std::regex attribute(R"(([A-Za-z_][\w.-]*)="([^"]*)\")");
    while (at < xml.size()) {
        std::size_t next = xml.find('<', at);
        std::string_view text(xml.data() + at, (next == std::string::npos ? xml.size() : next) - at);
        if (!check_text(text)) return fail("bad character data");
        // Outside the root only whitespace is allowed.
        if (open.empty() && text.find_first_not_of(" \t\r\n") != std::string_view::npos)
            return fail("text outside the root");
        if (next == std::string::npos) break;
        at = next;
        std::smatch match;
        // At most 100000 bytes go to the regex, which bounds its work; a longer tag fails as a bad
        // tag.
        std::string rest = xml.substr(at, std::min<std::size_t>(xml.size() - at, 100000));
        if (!std::regex_search(rest, match, tag)) return fail("bad tag");
        std::string name = match[2];
        if (match[1] == "/") {
            // An end tag must close the innermost open element.
            if (open.empty() || open.back() != name) return fail("unbalanced </" + name + ">");
            open.pop_back();
        } else {
            // Once the outline has an element and nothing is open, another start tag is a second
            // root.
            if (open.empty() && !outline.empty()) return fail("second root");
            std::string attrs = match[3];
            // Two spaces per open ancestor, so a testcase under testsuites and testsuite starts
            // with four spaces.
            outline += std::string(open.size() * 2, ' ') + name;
            std::set<std::string> names;
            for (auto it = std::sregex_iterator(attrs.begin(), attrs.end(), attribute); it != std::sregex_iterator();
                 ++it) {
                // Attribute values follow the rules of character data, and no attribute name may
                // repeat.
                if (!check_text((*it)[2].str()) || !names.insert((*it)[1]).second) return fail("bad attribute");
                outline += " " + (*it)[1].str() + "=" + (*it)[2].str();
            }
            outline += "\n";
            // An empty-element tag opens nothing.
            if (match[4] != "/") open.push_back(name);
        }
        at += match[0].length();
    }
    // Every element must be closed by the end.
    if (!open.empty()) return fail("unclosed <" + open.back() + ">");
    return outline;
}

// The `name` attributes of the test cases in an outline of xml_outline, in document order.
std::string testcase_names(const std::string& outline) {
    std::string names;
    // Four spaces after a newline select depth-two elements; classname must come first, and the
    // space after name requires another attribute to follow.
    std::regex testcase(R"(\n    testcase classname=\S+ name=(\S+) )");
    for (auto it = std::sregex_iterator(outline.begin(), outline.end(), testcase); it != std::sregex_iterator(); ++it) {
        names += (*it)[1].str() + " ";
    }
    return names;
}

// Several checks at a time finish in another order than the table's; the document keeps the table's.
TEST(RunnerRun, JunitListsTestCasesInTableOrder) {
    // At three threads the checks finish out of table order, yet the test cases must not.
    auto result = run_demo("runner_demo_timing", {"--format", "junit", "--test-threads", "3"});
    EXPECT_EQ(result.status, 0);
    std::string problem;
    EXPECT_EQ(testcase_names(xml_outline(result.out, problem)), "a_slow b_medium c_quick ") << result.out;
    EXPECT_EQ(problem, "");
}

TEST(RunnerRun, JunitIsWellFormedWhateverTheMessages) {
    auto result = run_demo("runner_demo_outcomes", {"--format", "junit", "--shuffle-seed", "11"});
    EXPECT_EQ(result.status, 101);
    std::string problem;
    // Masked first, so time and timestamp read "#" in the outline.
    std::string outline = xml_outline(mask(result.out), problem);
    EXPECT_EQ(problem, "") << result.out;
    // 14 tests: 6 failures, 2 errors for the checks that threw, 3 skipped.
    EXPECT_NE(outline.find("testsuites\n  testsuite name=runner_demo_outcomes tests=14 failures=6 errors=2 skipped=3 "
                           "time=# timestamp=#\n    properties\n      property name=shuffle_seed value=11\n"),
              std::string::npos)
        << outline;
    // The outline keeps attribute values as written, so escapes show: tab, carriage return and
    // newline as numeric references, while invalid bytes and control characters are already
    // replaced.
    EXPECT_NE(outline.find("    testcase classname=services.demo.outcomes name=condition_fails file=" + kOutcomesFile +
                           " line=25 time=#\n      failure message=odd &lt;text&gt; &amp; &quot;quotes&quot; "
                           "'apostrophes' \xEF\xBF\xBD\xEF\xBF\xBD[31m\xEF\xBF\xBD tab&#9;here&#13;&#10;bad utf-8 "
                           "\xEF\xBF\xBD\xEF\xBF\xBD and good \xc3\xb6 end type=stop\n      system-out\n"),
              std::string::npos)
        << outline;
    EXPECT_NE(outline.find("    testcase classname=services.demo.outcomes name=ignored_with_message file=" +
                           kOutcomesFile + " line=17 time=#\n      skipped message=needs the network\n"),
              std::string::npos)
        << outline;
    // ignored_plain gets a skipped element without a message.
    EXPECT_NE(outline.find("name=ignored_plain file=" + kOutcomesFile + " line=17 time=#\n      skipped\n"),
              std::string::npos);
    // Element text escapes "<", ">" and "&" but leaves quotes.
    EXPECT_NE(result.out.find("<system-out>markup &lt;b&gt; &amp; \"q\" \xEF\xBF\xBD\n</system-out>"),
              std::string::npos)
        << result.out;
    // The failure element holds the stop report; an exception other than a stop is an error.
    EXPECT_TRUE(std::regex_search(result.out, std::regex("type=\"stop\">\nthread 'services::demo::outcomes::"
                                                         "comparison_fails' \\([0-9]+\\) stopped at ")));
    EXPECT_TRUE(std::regex_search(result.out, std::regex("<error message=\"disk on fire\" type=\"exception\">\n"
                                                         "thread 'services::demo::outcomes::"
                                                         "throws_standard_exception' \\([0-9]+\\) stopped at ")));
    EXPECT_NE(outline.find("name=throws_other file=" + kOutcomesFile +
                           " line=35 time=#\n      error message=the check "
                           "threw an exception that is not a `std::exception` type=exception\n"),
              std::string::npos)
        << outline;
    // Whatever the start order (shuffled here), the test cases follow the check table.
    EXPECT_EQ(testcase_names(outline),
              "comparison_fails condition_fails has_no_entry ignored_plain ignored_with_message must_stop_and_stops "
              "must_stop_but_returns must_stop_with_text_matching must_stop_with_text_mismatch no_run_example passes "
              "returns_failure_text throws_other throws_standard_exception ");
    // When xmllint is installed it checks the same document as a second parser.
    if (::access("/usr/bin/xmllint", X_OK) == 0) {
        std::string path = kBinaryDir + "/runner_run_test_" + std::to_string(::getpid()) + ".xml";
        std::ofstream(path, std::ios::binary) << result.out;
        auto lint = run_process({"/usr/bin/xmllint", "--noout", path});
        std::remove(path.c_str());
        EXPECT_EQ(lint.status, 0) << lint.err;
    }
}

// What a check writes past the standard streams (C stdio, raw writes to descriptors 1 and 2)
// never reaches the report: one check at a time, it joins that check's captured output in the
// order written, more than a pipe holds included; with several at a time it goes to standard error
// by whole lines. The JSON lines each parse and the JUnit document is well-formed either way.
TEST(RunnerRun, StrayOutputNeverBreaksAMachineForm) {
    // One line of a mebibyte, more than a pipe holds.
    const std::string big = std::string(std::size_t{1} << 20, 'x') + "\n";
    // What the check writes other than through the C++ streams, in writing order.
    const std::string past_the_streams = "printf 1\nfputs stderr 3\nwrite 1 4\nwrite 2 5\n6\n" + big + "no line end";
    // Everything the check writes, stream writes included, in writing order.
    const std::string all =
        "printf 1\ncout 2\nfputs stderr 3\nwrite 1 4\nwrite 2 5\n6\nprint 7\n" + big + "no line end";
    const std::string stop = "\nthread 'services::demo::chatty::strays' (#) returned a failure from " +
                             std::string("tests/runner_demo/runner_demo_chatty.cpp") +
                             ":71:28:\nstrays failed on purpose\n";
    struct Case {
        std::string threads;
        std::string captured;  // the captured output of `strays` before its stop report
        std::string err;
    };
    // One thread: all of it is captured in writing order. Two threads: only the stream writes are
    // captured, the rest goes to standard error, where the unfinished last line gets a newline.
    const std::vector<Case> cases = {
        {"1", all, ""},
        {"2", "cout 2\nprint 7\n", past_the_streams + "\n"},
    };
    ASSERT_FALSE(cases.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE("--test-threads " + c.threads);
        const std::vector<std::string> selected = {"--test-threads", c.threads, "--exact",
                                                   "services::demo::chatty::strays", "services::demo::chatty::quick_1"};
        std::vector<std::string> json_args = {"--format", "json"};
        json_args.insert(json_args.end(), selected.begin(), selected.end());
        auto json = run_demo("runner_demo_chatty", json_args);
        EXPECT_EQ(json.status, 101);
        EXPECT_EQ(json.err, c.err);
        const auto events = json_lines(json.out);
        // Suite start and finish, and a start and finish for each of the two checks.
        EXPECT_EQ(events.size(), 6u) << json.out.substr(0, 400);
        bool seen = false;
        for (const auto& e : events) {
            if (field(e, "name") != "services::demo::chatty::strays" || field(e, "event") != "finished") continue;
            seen = true;
            EXPECT_EQ(mask_report(field(e, "stdout")), c.captured + stop);
        }
        EXPECT_TRUE(seen) << json.out.substr(0, 400);

        std::vector<std::string> junit_args = {"--format", "junit"};
        junit_args.insert(junit_args.end(), selected.begin(), selected.end());
        auto junit = run_demo("runner_demo_chatty", junit_args);
        EXPECT_EQ(junit.status, 101);
        EXPECT_EQ(junit.err, c.err);
        std::string problem;
        EXPECT_EQ(testcase_names(xml_outline(junit.out, problem)), "strays quick_1 ");
        EXPECT_EQ(problem, "") << junit.out.substr(0, 400);
        // The captured text has no XML special characters, so it appears in system-out as written.
        EXPECT_NE(junit.out.find("<system-out>" + c.captured + "</system-out>"), std::string::npos)
            << junit.out.substr(0, 400);

        // The console report shows the same capture, through the display function.
        auto pretty = run_demo("runner_demo_chatty", selected);
        EXPECT_EQ(pretty.err, c.err);
        EXPECT_NE(mask(pretty.out).find("---- services::demo::chatty::strays stdout ----\n" + c.captured + stop),
                  std::string::npos)
            << pretty.out.substr(0, 400);
    }

    // The demonstration's `talks`, which writes `~` by C stdio while others end: the report stays
    // whole, and the line goes to standard error whole.
    for (const std::string format : {"json", "junit"}) {
        SCOPED_TRACE(format);
        auto several = run_demo("runner_demo_chatty",
                                {"--format", format, "--test-threads", "2", "chatty::quick", "chatty::talks"});
        EXPECT_EQ(several.status, 0) << several.err.substr(0, 200);
        EXPECT_TRUE(one_line_of(several.err, '~')) << several.err.substr(0, 200);
        EXPECT_EQ(several.out.find('~'), std::string::npos) << several.out.substr(0, 400);
        if (format == "json") {
            // Two suite events and a start and finish for each of nine checks.
            EXPECT_EQ(json_lines(several.out).size(), 2u + 2 * 9) << several.out.substr(0, 400);
        } else {
            std::string problem;
            xml_outline(several.out, problem);
            EXPECT_EQ(problem, "") << several.out.substr(0, 400);
        }
    }

    // Without capture the checks' output passes through, to standard error beside a machine form.
    auto uncaptured = run_demo("runner_demo_chatty", {"--format", "json", "--no-capture", "--test-threads", "1",
                                                      "--exact", "services::demo::chatty::strays"});
    EXPECT_EQ(uncaptured.status, 101);
    // Suite start, the check's start and finish, suite finish.
    EXPECT_EQ(json_lines(uncaptured.out).size(), 4u) << uncaptured.out.substr(0, 400);
    EXPECT_NE(uncaptured.err.find("printf 1\ncout 2\nfputs stderr 3\nwrite 1 4\nwrite 2 5\n6\nprint 7\n"),
              std::string::npos)
        << uncaptured.err.substr(0, 400);
}

// Without descriptors left for the pipe, no check runs: the run says why and fails, rather than
// let the checks' output into the report.
TEST(RunnerRun, NoDescriptorLeftForTheCaptureIsAnError) {
    // ulimit -n 6 leaves no descriptor free for the capture pipe; exec keeps the limit for the
    // runner.
    auto result = run_process(
        {"/bin/bash", "-c", "ulimit -n 6 && exec \"$0\" --format json --test-threads 1", built("runner_demo")});
    EXPECT_EQ(result.status, 101);
    EXPECT_EQ(result.out, "");
    // The error text is the C library's own for EMFILE.
    EXPECT_EQ(result.err, "error: cannot capture the checks' output: " + std::string(std::strerror(EMFILE)) + "\n");
}

// Started with standard output closed, the runner opens its log file elsewhere: the log holds
// one report without colour, and the report that cannot reach standard output fails the run.
TEST(RunnerRun, AClosedStandardOutputLeavesTheLogFileOneReport) {
    const std::string path = kBinaryDir + "/RunnerRun_ClosedStandardOutput." + std::to_string(::getpid()) + ".log";
    auto closed = [&](const std::vector<std::string>& args) {
        // Each argument is single-quoted for the shell; none here holds a quote.
        std::string line = "exec \"$0\" --logfile '" + path + "'";
        for (const auto& argument : args) line += " '" + argument + "'";
        // ">&-" closes standard output for the runner only.
        return run_process({"/bin/bash", "-c", "{ " + line + " >&-; }", built("runner_demo")});
    };
    // Writing to the closed descriptor fails with EBADF.
    const std::string error =
        "error: cannot write the report to standard output: " + std::string(std::strerror(EBADF)) + "\n";

    auto pretty = closed({"--color", "always", "--test-threads", "1"});
    EXPECT_EQ(pretty.status, 101);
    EXPECT_EQ(pretty.out, "");
    EXPECT_EQ(pretty.err, error);
    // The log gets the whole report without colour although always was asked for.
    EXPECT_EQ(mask(read_file(path)), kSequentialReport);

    auto junit = closed({"--format", "junit"});
    EXPECT_EQ(junit.status, 101);
    EXPECT_EQ(junit.err, error);
    const std::string xml = read_file(path);
    std::string problem;
    EXPECT_EQ(testcase_names(xml_outline(xml, problem)),
              "only_alibaba_has_an_unknown_day_in_the_phase_1_schedule "
              "registry_contains_exactly_the_24_phase_1_restaurants_with_supplied_data "
              "registry_has_no_duplicate_restaurant_names ");
    EXPECT_EQ(problem, "") << xml;
    // One prolog: the document reached the log once.
    EXPECT_EQ(count(xml, "<?xml"), 1u) << xml;
    std::remove(path.c_str());
}

}  // namespace
}  // namespace admin_cli::testing
