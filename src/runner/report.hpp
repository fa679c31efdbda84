// The run's report: one small event interface, the console it writes to and the report formats.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runner/check.hpp"
#include "runner/options.hpp"
#include "runner/stop.hpp"

namespace admin_cli::runner {

enum class Verdict { kOk, kFailed, kIgnored };

// The names that the JSON report shows: "ok", "failed", "ignored".
[[nodiscard]] std::string_view name_of(Verdict verdict);

// How a check's entry ended: it returned success or a failure text, it stopped (a Stop), or it
// let another exception escape.
enum class Ending { kReturned, kFailureText, kStopped, kThrown };

// What the runner says of a check beyond its failure, each as a note of its own in the report.
enum class NoteKind {
    kNotStopped,       // the check returned, but its descriptor expects a stop
    kStopTextMissing,  // the stop message lacks the text the descriptor expects
    kOverTimeLimit,    // the check ran longer than `--ensure-time` allows
    kNotStarted,       // no thread could be started for the check
};

struct Note {
    NoteKind kind = NoteKind::kNotStopped;
    std::string text;
};

// How a report writes the texts that come from outside its own wording (stop messages, compared
// values, captured output, notes, check names): as they are, for the machine forms that escape
// them by their own rules, or shown for a terminal through json::displayable, each line of a
// captured output on its own (its line feeds kept, every other control character replaced).
enum class Texts { kAsGiven, kDisplayed };

// What became of one selected check.
struct CheckResult {
    const CheckDescriptor* check = nullptr;
    std::size_t position = 0;  // the check's index in the check table
    Verdict verdict = Verdict::kOk;
    Ending ending = Ending::kReturned;
    std::string output;              // what the check wrote while its output was captured
    std::optional<Failure> failure;  // how the check failed by its own doing: a stop, an exception, a failure text
    std::vector<Note> notes;         // in the order made
    long thread_id = 0;              // the OS thread that ran the check
    BacktraceSetting backtrace = BacktraceSetting::kOff;  // the stack traces of the report
    bool hint = false;     // the report carries the hint line that names `ADMIN_CLI_BACKTRACE`
    std::string message;   // the verdict's reason: the failure text or a note's; the ignore message of an ignored check
    bool captured = true;  // false under `--no-capture`: output and stop report went to the console
    double seconds = 0;
    std::chrono::nanoseconds elapsed{0};  // the same duration as the clock measured it

    // The captured output as a report shows it: the check's output, then the stop report; empty
    // when the output was not captured.
    [[nodiscard]] std::string shown_output(Texts texts) const;

    // Whether the check failed by an exception other than a stop that its descriptor did not
    // expect: an error of the check rather than a failed assertion.
    [[nodiscard]] bool is_error() const {
        return verdict == Verdict::kFailed && ending == Ending::kThrown && check != nullptr &&
               check->expected == ExpectedOutcome::kMustReturn;
    }
};

// The stop report of a check, the text that the runner adds to its output, written from `result`
// alone for every report form; empty when there is nothing to report. A failure is written as
//   "\n" "thread '<name>' (<thread_id>) stopped at <file>:<line>:<column>:" "\n"   (a stop or exception)
//   "\n" "thread '<name>' (<thread_id>) returned a failure from <file>:<line>:<column>:" "\n"
//   <failure_text()> "\n"
// followed, for a stop or exception, by a stack trace when `backtrace` is not kOff, else by the
// hint line when `hint` is set. The trace is the line "stack backtrace:", then the frames as
// backtrace_text() gives them (a short trace ends at the frame of the check's entry), or, when no
// stack was recorded, "  (not recorded: only stops record the stack)". Each note follows:
// "note: <text>" on the line after a missing stop text, after an empty line otherwise, and a
// thread that could not start as "\n<text>\n". Under Texts::kDisplayed the name, the path, the
// message, each compared value and each note are shown through json::displayable, so none of them
// can begin a line of its own or send a terminal control.
[[nodiscard]] std::string stop_report(const CheckResult& result, Texts texts = Texts::kAsGiven);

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

    void write(std::string_view text, Style style = Style::kPlain) { write({}, text, style, {}); }
    // Writes `before`, `styled` in `style`, then `after` as one piece, in one write to standard
    // output (and one to the log file), so that nothing that other threads write at the same time
    // lands inside it.
    void write(std::string_view before, std::string_view styled, Style style, std::string_view after);

    // Writes what goes to standard output to `out_fd` from now on (a duplicate of it, which the
    // caller keeps open while the console is used); `flush_stdio` says whether C stdio's buffer
    // of standard output is flushed before each write, to keep the checks' output ahead of ours
    // where both reach one file.
    void use_descriptor(int out_fd, bool flush_stdio) noexcept {
        out_fd_ = out_fd;
        flush_stdio_ = flush_stdio;
    }

    // The errno value of the first failed write to standard output, or 0.
    [[nodiscard]] int out_error() const noexcept { return out_error_; }
    // The errno value of the first failed write to the log file, or 0.
    [[nodiscard]] int log_error() const noexcept { return log_error_; }

private:
    bool color_;
    int log_fd_;
    int out_fd_ = 1;
    bool flush_stdio_ = true;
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
