// Shared test helpers: running a built executable as a child process, reading files, scratch names
// of a test's own, the operator data the build embedded, masking the parts of a report that change
// from run to run, the fixtures' roster, and records and entries built from roster rows.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "models/grammar.hpp"
#include "models/restaurant.hpp"
#include "services/restaurant.hpp"
#include "services/roster.hpp"

extern char** environ;

// Defined when the tests and programs run under AddressSanitizer: slower, and with a shadow memory
// that leaves no room under a bound on the address space (RLIMIT_AS).
#if defined(__SANITIZE_ADDRESS__)
#define ADMIN_CLI_TESTS_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ADMIN_CLI_TESTS_UNDER_ASAN 1
#endif
#endif

namespace admin_cli::testing {

inline const std::string kSourceDir = ADMIN_CLI_SOURCE_DIR;
inline const std::string kBinaryDir = ADMIN_CLI_BINARY_DIR;

// The operator data that the build embedded (-DADMIN_CLI_REGISTRY_DOCUMENT, -DADMIN_CLI_ROSTER),
// absolute paths; by default the committed document and roster under src/services/restaurant/.
inline const std::string kBuiltDocument = ADMIN_CLI_BUILT_DOCUMENT;
inline const std::string kBuiltRoster = ADMIN_CLI_BUILT_ROSTER;

// Empty when the build embeds the committed document and roster; otherwise the options that gave
// others, for the skip message of a test that needs the committed data's own rules to hold.
inline std::string other_operator_data() {
    const auto same = [](const std::string& built, const std::string& committed) {
        std::error_code error;
        return std::filesystem::equivalent(built, kSourceDir + "/" + committed, error);
    };
    std::string given;
    if (!same(kBuiltDocument, "src/services/restaurant/phase_1_registry.json"))
        given += "-DADMIN_CLI_REGISTRY_DOCUMENT=" + kBuiltDocument;
    if (!same(kBuiltRoster, "src/services/restaurant/phase_1_roster.json"))
        given += (given.empty() ? "" : " ") + std::string("-DADMIN_CLI_ROSTER=") + kBuiltRoster;
    return given.empty() ? given : "this build embeds other operator data (" + given + ")";
}

// The parsing cases of the public JSON test suite: `$ADMIN_CLI_JSON_TEST_SUITE/test_parsing`, by
// default the checkout's `../shared/json-test-suite` (tests that need it skip when it is missing).
inline std::filesystem::path json_test_suite_parsing() {
    const char* given = std::getenv("ADMIN_CLI_JSON_TEST_SUITE");
    const std::filesystem::path suite = given != nullptr && *given != '\0'
                                            ? std::filesystem::path(given)
                                            : std::filesystem::path(kSourceDir) / "../shared/json-test-suite";
    return suite / "test_parsing";
}

// The running test's full name, `Suite.Name`, with the `/` of parameterised names as `_`.
inline std::string current_test_name() {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (test == nullptr) return "no_test";
    std::string name = std::string(test->test_suite_name()) + "." + test->name();
    std::replace(name.begin(), name.end(), '/', '_');
    return name;
}

// A scratch path under the build folder that no other test and no other run can share: the
// running test's name, this process's id and `what`.
inline std::string scratch_path(const std::string& what) {
    return kBinaryDir + "/" + current_test_name() + "." + std::to_string(::getpid()) + "." + what;
}

// Tests that start a process (our programs, their consumers, a copy of this one) are end-to-end:
// their suites' names end in `Run`, which gives them the CTest label `end-to-end`
// (cmake/tests.cmake). Each helper that starts a process says so here, so a test that starts one
// from a suite of another name fails, and one of such a suite that starts none (nor skips) fails
// too: the labels follow what the tests do.
inline constexpr std::string_view kEndToEndSuffix = "Run";

inline bool is_end_to_end(const ::testing::TestInfo& test) {
    return std::string_view(test.test_suite_name()).ends_with(kEndToEndSuffix);
}

inline bool& process_started_in_this_test() {
    static bool started = false;
    return started;
}

inline void starting_a_process() {
    process_started_in_this_test() = true;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (test != nullptr && !is_end_to_end(*test)) {
        ADD_FAILURE() << "`" << current_test_name() << "` starts a process: its suite's name must end in `"
                      << kEndToEndSuffix << "` so that it is labelled `end-to-end`";
    }
}

class EndToEndLabels : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { process_started_in_this_test() = false; }
    void OnTestPartResult(const ::testing::TestPartResult&) override {}
    void OnTestEnd(const ::testing::TestInfo& test) override {
        if (is_end_to_end(test) && !process_started_in_this_test() && !test.result()->Skipped() &&
            !test.result()->Failed()) {
            std::fprintf(stderr, "error: `%s.%s` starts no process, so its suite's name must not end in `%s`\n",
                         test.test_suite_name(), test.name(), std::string(kEndToEndSuffix).c_str());
            std::_Exit(1);
        }
    }
};

inline const bool kEndToEndLabelsInstalled = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new EndToEndLabels);
    return true;
}();

// The full names of the suite's three checks, as its reports and listings show them.
namespace suite_checks {
inline const std::string kAlibaba =
    "services::restaurant::tests::only_alibaba_has_an_unknown_day_in_the_phase_1_schedule";
inline const std::string kRoster =
    "services::restaurant::tests::registry_contains_exactly_the_24_phase_1_restaurants_with_supplied_data";
inline const std::string kDuplicate = "services::restaurant::tests::registry_has_no_duplicate_restaurant_names";
}  // namespace suite_checks

struct ProcessResult {
    std::string out;
    std::string err;
    int status = -1;  // exit status, or 128 + signal number when killed by a signal
};

struct ProcessOptions {
    std::string input;                                      // written to the child's standard input
    std::map<std::string, std::optional<std::string>> env;  // set (value) or unset (nullopt) in the child
    std::optional<std::string> stdout_path;                 // redirect standard output to this file instead
    bool stdout_reader_gone = false;          // standard output a pipe whose reading end is closed before the start
    std::string working_directory;            // empty: the test's own
    std::optional<std::string> program_name;  // the child's argv[0] instead of its path
};

// A child's exit status from waitpid's `status`, or 128 + the number of the signal that ended it.
inline int exit_status_of(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

// Runs `argv` (argv[0] is the program's path) and waits for it; never throws for the child's failure.
inline ProcessResult run_process(const std::vector<std::string>& argv, const ProcessOptions& options = {}) {
    starting_a_process();
    int in_pipe[2], out_pipe[2], err_pipe[2];
    if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
    if (options.stdout_path) {
        posix_spawn_file_actions_addopen(&actions, 1, options.stdout_path->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    } else if (options.stdout_reader_gone) {
        close(out_pipe[0]);  // no reader from the start: every write gets EPIPE (or SIGPIPE)
        out_pipe[0] = -1;
        posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    } else {
        posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    }
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    if (!options.working_directory.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, options.working_directory.c_str());
    }

    std::map<std::string, std::string> env_map;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry = *e;
        auto eq = entry.find('=');
        if (eq != std::string::npos) env_map[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto& [key, value] : options.env) {
        if (value)
            env_map[key] = *value;
        else
            env_map.erase(key);
    }
    std::vector<std::string> env_strings;
    for (const auto& [key, value] : env_map) env_strings.push_back(key + "=" + value);
    std::vector<char*> envp, args;
    for (auto& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argv_copy = argv;
    if (options.program_name) argv_copy[0] = *options.program_name;
    for (auto& s : argv_copy) args.push_back(s.data());
    args.push_back(nullptr);

    pid_t pid = 0;
    int rc = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (rc != 0) {
        close(in_pipe[1]);
        if (out_pipe[0] >= 0) close(out_pipe[0]);
        close(err_pipe[0]);
        throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
    }

    ProcessResult result;
    std::size_t written = 0;
    int in_fd = in_pipe[1];
    if (options.input.empty()) {
        close(in_fd);
        in_fd = -1;
    } else {
        fcntl(in_fd, F_SETFL, O_NONBLOCK);
    }
    int fds[2] = {out_pipe[0], err_pipe[0]};
    std::string* sinks[2] = {&result.out, &result.err};
    while (fds[0] >= 0 || fds[1] >= 0 || in_fd >= 0) {
        pollfd polls[3];
        int n = 0;
        int which[3];
        for (int i = 0; i < 2; ++i) {
            if (fds[i] >= 0) {
                polls[n] = {fds[i], POLLIN, 0};
                which[n++] = i;
            }
        }
        if (in_fd >= 0) {
            polls[n] = {in_fd, POLLOUT, 0};
            which[n++] = 2;
        }
        if (poll(polls, static_cast<nfds_t>(n), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int k = 0; k < n; ++k) {
            if (polls[k].revents == 0) continue;
            if (which[k] == 2) {
                ssize_t w = write(in_fd, options.input.data() + written, options.input.size() - written);
                if (w > 0) written += static_cast<std::size_t>(w);
                if (w < 0 || written == options.input.size()) {
                    close(in_fd);
                    in_fd = -1;
                }
                continue;
            }
            char buffer[65536];
            ssize_t r = read(polls[k].fd, buffer, sizeof buffer);
            if (r > 0) {
                sinks[which[k]]->append(buffer, static_cast<std::size_t>(r));
            } else if (r == 0 || errno != EINTR) {
                close(polls[k].fd);
                fds[which[k]] = -1;
            }
        }
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.status = exit_status_of(status);
    return result;
}

// A test that measures this process (its memory, say) runs itself again, alone, in a fresh copy of
// the test program, so that nothing an earlier test did counts: the copy starts with its own
// peak. running_alone() tells the copy, where the test does its work; run_alone() is the start.
inline constexpr const char* kAloneSetting = "ADMIN_CLI_TEST_ALONE";

inline bool running_alone() {
    const char* alone = std::getenv(kAloneSetting);
    const bool yes = alone != nullptr && alone == current_test_name();
    if (yes) process_started_in_this_test() = true;  // the copy of a test that starts one
    return yes;
}

// Runs the current test in a fresh copy of the test program and holds this test to its outcome:
// a failure of the copy fails this test with its output, a skip skips it with its reason.
inline void run_alone() {
    const std::string name = current_test_name();
    ProcessOptions options;
    options.env[kAloneSetting] = name;
    const ProcessResult copy = run_process({"/proc/self/exe", "--gtest_filter=" + name}, options);
    const auto skipped = copy.out.find("[  SKIPPED ] " + name);
    if (copy.status == 0 && skipped != std::string::npos) {
        GTEST_SKIP() << "the copy skipped:\n" << copy.out;
    }
    EXPECT_EQ(copy.status, 0) << "the test alone in a copy of the test program:\n" << copy.out << copy.err;
}

// The resident size of this process (VmRSS) and its peak since reset_peak_resident() (VmHWM), in
// bytes, from /proc/self/status.
inline std::size_t status_bytes(std::string_view key) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(key) && line.size() > key.size() && line[key.size()] == ':')
            return std::stoull(line.substr(key.size() + 1)) * 1024;
    }
    return 0;
}

// Sets the peak resident size to the present one (Linux's clear_refs); false where it cannot.
inline bool reset_peak_resident() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return clear.good() && status_bytes("VmHWM") != 0;
}

// Path of a built executable: the shipped two in the build folder's top level, the test-only ones
// under its tests/.
inline std::string built(const std::string& name) {
    const bool shipped = name == "admin_cli" || name == "registry_tool";
    return kBinaryDir + (shipped ? "/" : "/tests/") + name;
}

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// `text` with every `from` replaced by `to`, left to right.
inline std::string replaced_all(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

// A folder of the running test's own under the build folder (scratch_path), removed with
// everything in it; names() lists what it holds in byte order.
struct ScratchFolder {
    std::filesystem::path path;
    explicit ScratchFolder(const std::string& what = "scratch") : path(scratch_path(what)) {
        std::filesystem::create_directories(path);
    }
    ~ScratchFolder() {
        std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
        std::filesystem::remove_all(path);
    }
    std::vector<std::string> names() const { return names_in(path); }
    static std::vector<std::string> names_in(const std::filesystem::path& folder) {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) found.push_back(entry.path().filename());
        std::sort(found.begin(), found.end());
        return found;
    }
};

inline void write_file(const std::string& path, const std::string& text, mode_t mode) {
    std::ofstream(path, std::ios::binary) << text;
    if (::chmod(path.c_str(), mode) != 0) throw std::runtime_error("cannot change the mode of " + path);
}

inline mode_t mode_of(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) throw std::runtime_error("cannot stat " + path);
    return status.st_mode & 07777;
}

// Masks what changes between runs of a report: durations ("finished in 0.05s", "<0.001s>", JSON
// "exec_time"/"time" values) and OS thread ids in stop report headers.
inline std::string mask_report(const std::string& text) {
    std::string out = std::regex_replace(text, std::regex(R"(finished in [0-9]+\.[0-9]+s)"), "finished in #s");
    out = std::regex_replace(out, std::regex(R"((thread '[^'\n]*' \()[0-9]+(\)))"), "$1#$2");
    return out;
}

// The fixtures' roster, tests/fixtures/registry/roster.json (the roster of the fixture document
// tests/fixtures/registry/registry.json), read once; it lives for the whole test run.
inline services::restaurant::Roster fixture_roster() {
    static const auto rows = [] {
        const std::string path = kSourceDir + "/tests/fixtures/registry/roster.json";
        auto read = services::restaurant::read_roster(read_file(path));
        if (!read) throw std::runtime_error(services::restaurant::roster_error_line(path, read.error()));
        return std::move(read).value();
    }();
    static const auto view = services::restaurant::roster_view(rows);
    return view;
}

inline models::restaurant::TimeRule rule(std::uint32_t oh, std::uint32_t om, std::uint32_t ch, std::uint32_t cm) {
    return models::restaurant::TimeRule{models::restaurant::Time{oh, om}, models::restaurant::Time{ch, cm}};
}

// The days of a roster signature as the record readers would deliver them ("unknown" leaves the
// key out).
inline models::restaurant::DayMap week_from_signature(std::string_view signature) {
    using models::restaurant::DaySchedule;
    models::restaurant::DayMap week;
    for (std::string_view day : models::restaurant::kWeek) {
        const auto bar = signature.find('|');
        const std::string_view part = signature.substr(0, bar);
        signature = bar == std::string_view::npos ? std::string_view{} : signature.substr(bar + 1);
        if (part == "unknown") continue;
        if (part == "closed") {
            week.insert_or_assign(std::string(day), DaySchedule{true, {}});
            continue;
        }
        DaySchedule open;
        for (std::string_view rest = part; !rest.empty();) {
            const auto comma = rest.find(',');
            const std::string interval(rest.substr(0, comma));
            const auto number = [&](std::size_t at) {
                return static_cast<std::uint32_t>(std::stoul(interval.substr(at, 2)));
            };
            open.rules.push_back(rule(number(0), number(3), number(6), number(9)));
            rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
        }
        week.insert_or_assign(std::string(day), open);
    }
    return week;
}

// The record of a roster row, as a document entry written from the row would decode.
inline models::restaurant::JsonRestaurant record_of(const services::restaurant::tests::Expected& row) {
    return models::restaurant::JsonRestaurant{
        std::string(row.name),  std::string(row.address),
        std::string(row.email), row.phone ? std::optional<std::string>(std::string(*row.phone)) : std::nullopt,
        std::nullopt,           week_from_signature(row.schedule)};
}

// A roster row written as a compact entry of a document: its tab, its object on one line, no
// comma after it.
inline std::string compact_entry(const services::restaurant::tests::Expected& row) {
    using models::restaurant::DaySchedule;
    const auto time = [](const models::restaurant::Time& t) {
        return "{\"hours\":" + std::to_string(t.hours) + ",\"minutes\":" + std::to_string(t.minutes) + "}";
    };
    std::string line = "\t{\"name\":\"" + std::string(row.name) + "\",\"address\":\"" + std::string(row.address) +
                       "\",\"email\":\"" + std::string(row.email) + "\"";
    if (row.phone) line += ",\"phone\":\"" + std::string(*row.phone) + "\"";
    line += ",\"schedule\":{";
    const models::restaurant::DayMap week = week_from_signature(row.schedule);
    bool first = true;
    for (std::string_view key : models::restaurant::kWeek) {
        const DaySchedule* day = week.find(key);
        if (day == nullptr) continue;
        line += std::string(first ? "" : ",") + "\"" + std::string(key) +
                "\":{\"closed\":" + (day->closed ? "true" : "false") + ",\"rules\":[";
        for (std::size_t r = 0; r < day->rules.size(); ++r) {
            line += std::string(r == 0 ? "" : ",") + "{\"openingTime\":" + time(day->rules[r].opening_time) +
                    ",\"closingTime\":" + time(day->rules[r].closing_time) + "}";
        }
        line += "]}";
        first = false;
    }
    return line + "}}";
}

}  // namespace admin_cli::testing
