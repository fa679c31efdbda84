// The runner: option handling, selection, the check threads and their results, and the exit status.
#include "runner/runner.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <variant>

#include "json/utf8.hpp"
#include "json/writer.hpp"
#include "runner/capture.hpp"
#include "runner/report.hpp"
#include "runner/stop.hpp"

namespace admin_cli::runner {
namespace {

constexpr int kFailureStatus = 101;
constexpr std::string_view kThreadsSetting = "ADMIN_CLI_TEST_THREADS";
constexpr std::string_view kTimeLimitSetting = "ADMIN_CLI_TEST_TIME_LIMIT_MS";
constexpr std::uint64_t kDefaultTimeLimitMs = 1000;

int fail(std::string_view message) {
    write_all(2, "error: " + std::string(message) + "\n");
    return kFailureStatus;
}

// A positive whole number from an environment setting: absent, a value, or an error message.
std::variant<std::monostate, std::uint64_t, std::string> positive_setting(std::string_view name) {
    const char* raw = std::getenv(std::string(name).c_str());
    if (raw == nullptr) return std::monostate{};
    std::string_view text = raw;
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value == 0) {
        return "the environment setting `" + std::string(name) + "` must be a positive whole number, got `" +
               std::string(text) + "`";
    }
    return value;
}

bool matches(std::string_view name, const std::vector<std::string>& filters, bool exact) {
    return std::any_of(filters.begin(), filters.end(), [&](const std::string& filter) {
        return exact ? name == filter : name.find(filter) != std::string_view::npos;
    });
}

bool use_color(const Options& options) {
    if (options.format == Format::kJson || options.format == Format::kJunit) return false;
    if (options.color != ColorChoice::kAuto) return options.color == ColorChoice::kAlways;
    if (options.no_capture || ::isatty(1) == 0) return false;
    const char* no_color = std::getenv("NO_COLOR");
    if (no_color != nullptr && *no_color != '\0') return false;
    const char* term = std::getenv("TERM");
    return !(term != nullptr && std::string_view(term) == "dumb");
}

// The OS limits thread names to 15 bytes; cut there, but not inside a UTF-8 sequence.
void set_thread_name(std::string_view name) {
    constexpr std::size_t kLimit = 15;
    std::size_t length = 0;
    bool full = false;
    json::utf8::for_each_character(name, [&](const json::utf8::Character&, std::string_view bytes) {
        full = full || length + bytes.size() > kLimit;
        if (!full) length += bytes.size();
    });
    const std::string cut(name.substr(0, length));
    ::pthread_setname_np(::pthread_self(), cut.c_str());
}

// Only the first stop of the process, while stack traces are off, carries the hint line.
bool claim_hint() {
    static std::atomic<bool> hinted{false};
    return !hinted.exchange(true);
}

struct Job {
    const CheckDescriptor* check = nullptr;
    bool capture = true;
    CheckResult result;
    std::thread thread;
};

// Calls the check's entry with its output captured, and keeps how it failed: the one place where
// a check's failure is caught. The entry reports success or a failure text; a descriptor without
// an entry fails with a text of its own.
void call_entry(Job& job) {
    const CheckDescriptor& check = *job.check;
    CheckResult& result = job.result;
    std::optional<CaptureScope> scope;
    if (job.capture) scope.emplace(result.output);
    // For anything thrown that is not a Stop the throwing statement is unknown, so the stop
    // report gives the position of the check's name in its descriptor instead.
    auto failed = [&](Ending ending, std::string message) {
        result.ending = ending;
        result.failure = Failure{std::move(message),
                                 std::nullopt,
                                 SourcePosition{std::string(check.source_file), check.start_line, check.start_column},
                                 {}};
    };
    try {
        std::optional<std::string> text =
            check.entry != nullptr ? check.entry() : std::string("the check has no entry function");
        if (text) failed(Ending::kFailureText, std::move(*text));
    } catch (const Stop& stop) {
        result.ending = Ending::kStopped;
        result.failure = stop.failure();
    } catch (const std::exception& error) {
        failed(Ending::kThrown, error.what());
    } catch (...) {
        failed(Ending::kThrown, "the check threw an exception that is not a `std::exception`");
    }
    if (result.ending == Ending::kStopped || result.ending == Ending::kThrown) {
        result.backtrace = backtrace_setting();
        result.hint = result.backtrace == BacktraceSetting::kOff && claim_hint();
    }
}

// Adds a note to the check's report, and makes its text the reason of the verdict.
void add_note(CheckResult& result, NoteKind kind, std::string text) {
    result.message = text;
    result.notes.push_back({kind, std::move(text)});
}

// The verdict on how the check ended, against what its descriptor expects, with a note on a miss.
void judge(CheckResult& result) {
    const CheckDescriptor& check = *result.check;
    const bool stopped = result.ending == Ending::kStopped || result.ending == Ending::kThrown;
    result.verdict = Verdict::kFailed;
    result.message = result.failure ? failure_text(*result.failure) : std::string();
    switch (check.expected) {
        case ExpectedOutcome::kMustReturn:
            if (result.ending == Ending::kReturned) result.verdict = Verdict::kOk;
            break;
        case ExpectedOutcome::kMustStop:
        case ExpectedOutcome::kMustStopWithText:
            if (!stopped) {
                add_note(result, NoteKind::kNotStopped, "the check returned, but it is expected to stop");
            } else if (check.expected == ExpectedOutcome::kMustStop ||
                       result.message.find(check.expected_text) != std::string::npos) {
                result.verdict = Verdict::kOk;
            } else {
                add_note(result, NoteKind::kStopTextMissing,
                         "the stop message does not contain the expected text " + debug_value(check.expected_text));
            }
            break;
    }
    if (result.verdict == Verdict::kOk) result.message.clear();
}

// Runs on the check's own thread.
void run_check(Job& job) {
    set_thread_name(job.check->name);
    job.result.thread_id = static_cast<long>(::gettid());
    const auto begin = std::chrono::steady_clock::now();
    call_entry(job);
    job.result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    judge(job.result);
}

void append_listing_json(std::string& out, const CheckDescriptor& check) {
    const std::optional<std::string_view> expected_text =
        check.expected == ExpectedOutcome::kMustStopWithText ? std::optional(check.expected_text) : std::nullopt;
    json::append_object_line(out, [&](json::ObjectWriter& line) {
        line.member("type", "test")
            .member("event", "discovered")
            .member("name", check.name)
            .member("kind", name_of(check.kind))
            .member("ignored", check.ignored)
            .member("ignore_message", check.ignore_message)
            .member("source_path", check.source_file)
            .member("start_line", check.start_line)
            .member("start_col", check.start_column)
            .member("end_line", check.end_line)
            .member("end_col", check.end_column)
            .member("expected", name_of(check.expected))
            .member("expected_text", expected_text)
            .member("compile_fail", check.compile_fail)
            .member("no_run", check.no_run);
    });
}

void write_listing(Console& console, CheckTable table, const std::vector<std::size_t>& selected, Format format) {
    std::string text;
    for (std::size_t index : selected) {
        if (format == Format::kJson) {
            append_listing_json(text, table[index]);
        } else {
            text += std::string(table[index].name) + ": test\n";
        }
    }
    if (format == Format::kJson) {
        json::append_object_line(text, [&](json::ObjectWriter& line) {
            line.member("type", "suite")
                .member("event", "discovered")
                .member("tests", selected.size())
                .member("benchmarks", 0);
        });
    } else if (format != Format::kTerse) {
        text +=
            "\n" + std::to_string(selected.size()) + (selected.size() == 1 ? " test" : " tests") + ", 0 benchmarks\n";
    }
    console.write(text);
}

// Why a selected check is reported as ignored instead of run, or nothing when it runs.
std::optional<std::string> not_run_reason(const CheckDescriptor& check, const Options& options) {
    if (check.compile_fail) return std::string("documentation example that must fail to build");
    if (check.no_run) return std::string("documentation example that is built but not run");
    if (check.ignored && options.ignored == IgnoredChoice::kSkip) {
        return std::string(check.ignore_message.value_or(std::string_view()));
    }
    return std::nullopt;
}

struct RunSettings {
    std::size_t threads = 1;
    std::optional<std::uint64_t> time_limit_ms;  // under `--ensure-time`
    std::optional<std::uint64_t> shuffle_seed;
};

// Starts the selected checks in `order`, at most `settings.threads` at a time, and sends every
// event to `report`. Returns whether every check that ran passed.
bool run_checks(CheckTable table, const std::vector<std::size_t>& order, std::size_t filtered_out,
                const Options& options, const RunSettings& settings, Report& report) {
    const auto begin = std::chrono::steady_clock::now();
    report.run_started(RunStart{order.size(), filtered_out, settings.shuffle_seed});

    std::vector<std::unique_ptr<Job>> jobs;
    std::mutex mutex;
    std::condition_variable finished_changed;
    std::vector<Job*> finished;  // guarded by `mutex`
    RunEnd end;
    end.filtered_out = filtered_out;
    std::size_t next = 0;
    std::size_t running = 0;
    bool starting = true;

    auto record = [&](CheckResult& result) {
        // Under `--no-capture` the stop report goes to standard error, ahead of the result line.
        if (!result.captured) {
            if (const std::string text = stop_report(result); !text.empty()) write_all(2, text);
        }
        if (result.verdict == Verdict::kOk) ++end.passed;
        if (result.verdict == Verdict::kFailed) ++end.failed;
        if (result.verdict == Verdict::kIgnored) ++end.ignored;
        report.check_finished(result);
        if (result.verdict == Verdict::kFailed && options.fail_fast) starting = false;
    };

    while (true) {
        while (starting && running < settings.threads && next < order.size()) {
            const std::size_t position = order[next++];
            const CheckDescriptor& check = table[position];
            if (auto reason = not_run_reason(check, options)) {
                CheckResult result;
                result.check = &check;
                result.position = position;
                result.verdict = Verdict::kIgnored;
                result.message = *reason;
                record(result);
                continue;
            }
            auto job = std::make_unique<Job>();
            job->check = &check;
            job->capture = !options.no_capture;
            job->result.check = &check;
            job->result.position = position;
            job->result.captured = job->capture;
            report.check_started(check);
            Job* raw = job.get();
            try {
                job->thread = std::thread([raw, &mutex, &finished, &finished_changed] {
                    run_check(*raw);
                    std::lock_guard lock(mutex);
                    finished.push_back(raw);
                    finished_changed.notify_one();
                });
            } catch (const std::system_error& error) {
                job->result.verdict = Verdict::kFailed;
                add_note(job->result, NoteKind::kNotStarted,
                         std::string("cannot start a thread for the check: ") + error.what());
                record(job->result);
                continue;
            }
            jobs.push_back(std::move(job));
            ++running;
        }
        if (running == 0) break;

        Job* done = nullptr;
        {
            std::unique_lock lock(mutex);
            finished_changed.wait(lock, [&] { return !finished.empty(); });
            done = finished.front();
            finished.erase(finished.begin());
        }
        done->thread.join();
        --running;
        CheckResult& result = done->result;
        if (settings.time_limit_ms && result.seconds * 1000.0 > static_cast<double>(*settings.time_limit_ms)) {
            std::string note = "the check ran for " + seconds_text(result.seconds, 3) +
                               "s, longer than the limit of `" + std::to_string(*settings.time_limit_ms) + "` ms";
            if (result.verdict == Verdict::kOk) {
                result.verdict = Verdict::kFailed;
                result.message = note;
            }
            result.notes.push_back({NoteKind::kOverTimeLimit, note});
        }
        record(result);
        done->result.output.clear();  // reported; keep memory flat over long runs
    }

    end.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    report.run_finished(end);
    return end.failed == 0;
}

// The processors in this thread's affinity mask (the main thread's, which the check threads
// inherit), or nothing when the mask cannot be read.
std::optional<std::size_t> affinity_processors() {
    // The kernel refuses a mask smaller than its own; grow until it fits.
    for (int cpus = 1024; cpus <= (1 << 22); cpus *= 2) {
        std::unique_ptr<cpu_set_t, void (*)(cpu_set_t*)> set(CPU_ALLOC(cpus), [](cpu_set_t* p) { CPU_FREE(p); });
        if (set == nullptr) return std::nullopt;
        const std::size_t size = CPU_ALLOC_SIZE(cpus);
        CPU_ZERO_S(size, set.get());
        if (::sched_getaffinity(0, size, set.get()) == 0) {
            const int count = CPU_COUNT_S(size, set.get());
            return count > 0 ? std::optional<std::size_t>(static_cast<std::size_t>(count)) : std::nullopt;
        }
        if (errno != EINVAL) return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::string> read_text_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The smallest CPU quota, in processors, of this process's cgroup v2 group and the groups above it,
// or nothing when none is set or the groups cannot be read.
std::optional<std::size_t> cgroup_quota_processors() {
    auto groups = read_text_file("/proc/self/cgroup");
    if (!groups) return std::nullopt;
    // The unified hierarchy's line is "0::/path/of/the/group".
    std::string_view rest = *groups;
    std::string_view path;
    while (!rest.empty()) {
        std::string_view line = rest.substr(0, rest.find('\n'));
        rest.remove_prefix(std::min(rest.size(), line.size() + 1));
        if (line.starts_with("0::/")) path = line.substr(3);
    }
    if (path.empty() || path.find("/..") != std::string_view::npos) return std::nullopt;
    std::optional<std::size_t> least;
    while (true) {
        while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
        const std::string folder = "/sys/fs/cgroup" + std::string(path == "/" ? "" : path);
        if (auto text = read_text_file(folder + "/cpu.max")) {
            if (auto quota = cpu_max_processors(*text); quota && (!least || *quota < *least)) least = quota;
        }
        if (path == "/") break;
        path = path.substr(0, std::max<std::size_t>(1, path.rfind('/')));
    }
    return least;
}

std::optional<std::string> duplicate_name(CheckTable table) {
    std::set<std::string_view> names;
    for (const auto& check : table) {
        if (!names.insert(check.name).second) return std::string(check.name);
    }
    return std::nullopt;
}

std::vector<std::string_view> arguments(int argc, char** argv) {
    std::vector<std::string_view> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return args;
}

// The program's name as started, without its folder.
std::string base_name(const std::string& program) {
    auto slash = program.rfind('/');
    return slash == std::string::npos ? program : program.substr(slash + 1);
}

// Writes `text` (the help text or the version line) to standard output; 0, or 101 with a message
// naming `what` when it cannot be written.
int write_text(const std::string& text, std::string_view what) {
    Console console(false, -1);
    console.write(text);
    if (console.out_error() != 0) {
        return fail("cannot write the " + std::string(what) +
                    " to standard output: " + std::string(std::strerror(console.out_error())));
    }
    return 0;
}

// The thread count, the time limit and the shuffle seed of a run, from the options and the
// environment settings, or the message of an invalid setting. A listing needs none of them.
std::variant<RunSettings, std::string> run_settings(const Options& options) {
    RunSettings settings;
    if (options.list) return settings;
    if (options.test_threads) {
        settings.threads = *options.test_threads;
    } else {
        auto threads = positive_setting(kThreadsSetting);
        if (auto* error = std::get_if<std::string>(&threads)) return *error;
        if (auto* value = std::get_if<std::uint64_t>(&threads)) {
            settings.threads = static_cast<std::size_t>(std::min<std::uint64_t>(*value, SIZE_MAX));
        } else {
            settings.threads = available_processors();
        }
    }
    if (options.ensure_time) {
        auto limit = positive_setting(kTimeLimitSetting);
        if (auto* error = std::get_if<std::string>(&limit)) return *error;
        auto* value = std::get_if<std::uint64_t>(&limit);
        settings.time_limit_ms = value != nullptr ? *value : kDefaultTimeLimitMs;
    }
    if (options.shuffle_seed) {
        settings.shuffle_seed = options.shuffle_seed;
    } else if (options.shuffle) {
        settings.shuffle_seed = static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch() /
                                                           std::chrono::nanoseconds(1));
    }
    return settings;
}

// The file descriptor of the log file that `--logfile` names, opened for writing, or -1 without
// one; or the message of why it cannot be opened.
std::variant<int, std::string> open_log_file(const Options& options) {
    if (!options.logfile) return -1;
    int fd = ::open(options.logfile->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return "cannot open the log file `" + *options.logfile + "`: " + std::strerror(errno);
    return fd;
}

// The selected checks in the order they start: table order, or shuffled by the seed.
std::vector<std::size_t> run_order(const std::vector<std::size_t>& selected, const RunSettings& settings) {
    std::vector<std::size_t> order = selected;
    if (settings.shuffle_seed) {
        std::vector<std::size_t> permutation = shuffled_order(selected.size(), *settings.shuffle_seed);
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = selected[permutation[i]];
    }
    return order;
}

ReportSettings report_settings(const Options& options, const RunSettings& settings, const std::string& program) {
    ReportSettings report;
    report.format = options.format;
    report.show_output = options.show_output;
    report.report_time = options.report_time;
    report.sequential = settings.threads == 1;
    report.suite_name = base_name(program);
    return report;
}

// Runs the selected checks and reports them to `console`. Returns whether every check that ran passed.
bool run_selected(CheckTable table, const std::vector<std::size_t>& selected, const Options& options,
                  const RunSettings& settings, const std::string& program, Console& console) {
    auto report = make_report(report_settings(options, settings, program), console);
    ConsoleRedirect redirect;
    return run_checks(table, run_order(selected, settings), table.size() - selected.size(), options, settings, *report);
}

// The exit status: 0 when every check passed, else 101, also when the report or the log file
// could not be written (with a message each). Closes the log file.
int exit_status(bool passed, const Options& options, const Console& console, int log_fd) {
    int status = passed ? 0 : kFailureStatus;
    if (console.out_error() != 0) {
        status = fail(std::string("cannot write the ") + (options.list ? "listing" : "report") +
                      " to standard output: " + std::strerror(console.out_error()));
    }
    if (log_fd >= 0) {
        int log_error = console.log_error();
        if (::close(log_fd) != 0 && log_error == 0) log_error = errno;
        if (log_error != 0) {
            status = fail("cannot write the log file `" + *options.logfile + "`: " + std::strerror(log_error));
        }
    }
    return status;
}

}  // namespace

std::optional<std::size_t> cpu_max_processors(std::string_view cpu_max) {
    if (cpu_max.ends_with('\n')) cpu_max.remove_suffix(1);
    const std::size_t space = cpu_max.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    auto number = [](std::string_view text) -> std::optional<std::uint64_t> {
        std::uint64_t value = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
        return value;
    };
    const auto quota = number(cpu_max.substr(0, space));
    const auto period = number(cpu_max.substr(space + 1));
    if (!quota || !period || *period == 0) return std::nullopt;
    const std::uint64_t processors = *quota / *period + (*quota % *period != 0 ? 1 : 0);
    return static_cast<std::size_t>(std::clamp<std::uint64_t>(processors, 1, SIZE_MAX));
}

std::size_t available_processors() {
    const auto affinity = affinity_processors();
    const auto quota = cgroup_quota_processors();
    if (affinity && quota) return std::min(*affinity, *quota);
    return affinity.value_or(quota.value_or(1));
}

std::uint64_t splitmix64(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

std::vector<std::size_t> shuffled_order(std::size_t count, std::uint64_t seed) {
    std::vector<std::size_t> order(count);
    for (std::size_t i = 0; i < count; ++i) order[i] = i;
    std::uint64_t state = seed;
    for (std::size_t i = count; i > 1; --i) {
        std::size_t j = static_cast<std::size_t>(splitmix64(state) % i);
        std::swap(order[i - 1], order[j]);
    }
    return order;
}

std::vector<std::size_t> select_checks(CheckTable table, const Options& options) {
    std::vector<std::size_t> selected;
    if (!options.run_tests) return selected;  // benchmarks only, and this runner has none
    for (std::size_t i = 0; i < table.size(); ++i) {
        const CheckDescriptor& check = table[i];
        if (!options.filters.empty() && !matches(check.name, options.filters, options.exact)) continue;
        if (matches(check.name, options.skips, options.exact)) continue;
        if (options.ignored == IgnoredChoice::kOnly && !check.ignored) continue;
        if (options.exclude_should_panic && check.expected != ExpectedOutcome::kMustReturn) continue;
        selected.push_back(i);
    }
    return selected;
}

int run(int argc, char** argv, CheckTable table, const Program& about) {
    // A closed pipe on standard output must show up as a write error, not end the process.
    std::signal(SIGPIPE, SIG_IGN);

    const std::string program = argc > 0 && argv[0] != nullptr ? argv[0] : "admin_cli";
    auto parsed = parse_options(arguments(argc, argv));
    if (auto* error = std::get_if<OptionsError>(&parsed)) return fail(error->message);
    const Options& options = std::get<Options>(parsed);
    if (options.help) return write_text(usage_text(program), "help text");
    if (options.version) {
        return write_text((about.version_line.empty() ? base_name(program) : about.version_line) + "\n",
                          "version line");
    }
    if (auto name = duplicate_name(table)) return fail("the check table names `" + *name + "` more than once");

    auto settings = run_settings(options);
    if (auto* error = std::get_if<std::string>(&settings)) return fail(*error);
    auto log = open_log_file(options);
    if (auto* error = std::get_if<std::string>(&log)) return fail(*error);
    const int log_fd = std::get<int>(log);

    Console console(use_color(options), log_fd);
    const std::vector<std::size_t> selected = select_checks(table, options);
    bool passed = true;
    if (options.list) {
        write_listing(console, table, selected, options.format);
    } else {
        passed = run_selected(table, selected, options, std::get<RunSettings>(settings), program, console);
    }
    return exit_status(passed, options, console, log_fd);
}

}  // namespace admin_cli::runner
