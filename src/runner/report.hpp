// The run's report: one small event interface, the console it writes to and the report formats.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "runner/check.hpp"
#include "runner/options.hpp"

namespace admin_cli::runner {

enum class Verdict { kOk, kFailed, kIgnored };

// How a check's entry ended: it returned success or a failure text, it stopped (a Stop), or it
// let another exception escape.
enum class Ending { kReturned, kFailureText, kStopped, kThrown };

// What became of one selected check.
struct CheckResult {
    const CheckDescriptor* check = nullptr;
    std::size_t position = 0;  // the check's index in the check table
    Verdict verdict = Verdict::kOk;
    Ending ending = Ending::kReturned;
    std::string output;       // what the check wrote while its output was captured
    std::string stop_report;  // what the runner wrote for it: the stop report and any notes
    std::string message;      // the stop message or failure text; the ignore message of an ignored check
    bool captured = true;     // false under `--no-capture`: output and stop report went to the console
    double seconds = 0;

    // The captured output as the console report shows it: the check's output, then the stop report.
    [[nodiscard]] std::string shown_output() const { return captured ? output + stop_report : std::string(); }

    // Whether the check failed by an exception other than a stop that its descriptor did not
    // expect: an error of the check rather than a failed assertion.
    [[nodiscard]] bool is_error() const {
        return verdict == Verdict::kFailed && ending == Ending::kThrown && check != nullptr &&
               check->expected == ExpectedOutcome::kMustReturn;
    }
};

struct RunStart {
    std::size_t selected = 0;
    std::size_t filtered_out = 0;
    std::optional<std::uint64_t> shuffle_seed;
};

struct RunEnd {
    std::size_t passed = 0;
    std::size_t failed = 0;
    std::size_t ignored = 0;
    std::size_t filtered_out = 0;
    double seconds = 0;
};

enum class Style { kPlain, kOk, kFailed, kIgnored };

// Where reports and listings go: standard output (with colour when asked for) and, when a log file
// is open, the same text without colour. Remembers the first write error of each.
class Console {
public:
    // `log_fd` is an open file descriptor or -1; the caller keeps it and closes it.
    Console(bool color, int log_fd) : color_(color), log_fd_(log_fd) {}
    // Appends everything written to `sink` instead, without colour; `sink` must outlive the console.
    explicit Console(std::string& sink) : color_(false), log_fd_(-1), sink_(&sink) {}

    void write(std::string_view text, Style style = Style::kPlain);

    // The errno value of the first failed write to standard output, or 0.
    [[nodiscard]] int out_error() const noexcept { return out_error_; }
    // The errno value of the first failed write to the log file, or 0.
    [[nodiscard]] int log_error() const noexcept { return log_error_; }

private:
    bool color_;
    int log_fd_;
    std::string* sink_ = nullptr;
    int out_error_ = 0;
    int log_error_ = 0;
};

// The events of a run, in this order: run_started once; for each selected check either
// check_started then check_finished, or (an ignored check) check_finished alone; run_finished once.
// All calls come from one thread.
class Report {
public:
    virtual ~Report() = default;
    virtual void run_started(const RunStart& start) = 0;
    virtual void check_started(const CheckDescriptor& check) = 0;
    virtual void check_finished(const CheckResult& result) = 0;
    virtual void run_finished(const RunEnd& end) = 0;
};

struct ReportSettings {
    Format format = Format::kPretty;
    bool show_output = false;
    bool report_time = false;
    bool sequential = false;  // one check at a time: console lines begin when their check starts
    std::string suite_name;   // the JUnit testsuite's name
};

[[nodiscard]] std::unique_ptr<Report> make_report(const ReportSettings& settings, Console& console);

// `seconds` in fixed notation with `decimals` digits after a `.`, whatever the locale.
[[nodiscard]] std::string seconds_text(double seconds, int decimals);

}  // namespace admin_cli::runner
