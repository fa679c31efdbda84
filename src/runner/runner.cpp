// The runner's entry: options and settings, selection, the start order, the log file and the exit status.
#include "runner/runner.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>

#include "json/error.hpp"
#include "runner/capture.hpp"
#include "runner/listing.hpp"
#include "runner/processors.hpp"
#include "runner/report.hpp"
#include "runner/schedule.hpp"
#include "runner/standard_descriptors.hpp"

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
    if (ec == std::errc::result_out_of_range && end == text.data() + text.size()) {
        return too_large_message("the environment setting `" + std::string(name) + "`", text);
    }
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value == 0) {
        return "the environment setting `" + std::string(name) + "` must be a positive whole number, got `" +
               json::displayable(text) + "`";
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
    // Opened without blocking, so that a FIFO nobody reads is an error at once (ENXIO) instead of
    // a wait before any check runs; the descriptor then blocks as usual for the writes.
    const std::string shown = json::displayable(*options.logfile);
    int fd = ::open(options.logfile->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd < 0 && errno == ENXIO) return "cannot open the log file `" + shown + "`: no process reads the FIFO";
    if (fd < 0) return "cannot open the log file `" + shown + "`: " + std::strerror(errno);
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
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

// Where descriptors 1 and 2 lead while the checks run: to the pipe that captures what the checks
// write past the streams; without capture, where they lead, but away from a machine form's report.
StandardOutputs::Mode outputs_mode(const Options& options) {
    if (!options.no_capture) return StandardOutputs::Mode::kCaptured;
    const bool machine = options.format == Format::kJson || options.format == Format::kJunit;
    return machine ? StandardOutputs::Mode::kToError : StandardOutputs::Mode::kUnchanged;
}

// Runs the selected checks and reports them to `console`. Returns whether every check that ran
// passed, or the message of why none could run: the checks' output cannot be given its descriptors.
std::variant<bool, std::string> run_selected(CheckTable table, const std::vector<std::size_t>& selected,
                                             const Options& options, const RunSettings& settings,
                                             const std::string& program, Console& console) {
    auto report = make_report(report_settings(options, settings, program), console);
    StandardOutputs outputs(outputs_mode(options));
    if (outputs.error() != 0) {
        return std::string("cannot capture the checks' output: ") + std::strerror(outputs.error());
    }
    console.use_descriptor(outputs.report_fd(), !outputs.piped());
    ConsoleRedirect redirect;
    const bool passed = run_checks(table, run_order(selected, settings), table.size() - selected.size(), options,
                                   settings, *report, &outputs);
    outputs.finish();
    console.use_descriptor(1, true);
    return passed;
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
            status = fail("cannot write the log file `" + json::displayable(*options.logfile) +
                          "`: " + std::strerror(log_error));
        }
    }
    return status;
}

}  // namespace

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
    // A log file must not become the standard output it is meant to sit beside.
    reserve_standard_descriptors();
    // A closed pipe on standard output must show up as a write error, not end the process.
    std::signal(SIGPIPE, SIG_IGN);

    // Running out of memory outside a check (a check's own is its failure) ends the run with an
    // error line, never an abort.
    try {
        const std::string program = argc > 0 && argv[0] != nullptr ? argv[0] : "admin_cli";
        auto parsed = parse_options(arguments(argc, argv));
        if (auto* error = std::get_if<OptionsError>(&parsed)) return fail(error->message);
        const Options& options = std::get<Options>(parsed);
        if (options.help) return write_text(usage_text(program), "help text");
        if (options.version) {
            return write_text((about.version_line.empty() ? base_name(program) : about.version_line) + "\n",
                              "version line");
        }
        if (auto name = duplicate_name(table))
            return fail("the check table names `" + json::displayable(*name) + "` more than once");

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
            auto ran = run_selected(table, selected, options, std::get<RunSettings>(settings), program, console);
            if (auto* error = std::get_if<std::string>(&ran)) return fail(*error);
            passed = std::get<bool>(ran);
        }
        return exit_status(passed, options, console, log_fd);
    } catch (const std::bad_alloc&) {
        return fail("out of memory");
    }
}

}  // namespace admin_cli::runner
