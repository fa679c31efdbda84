// The report formats: pretty, terse, JSON lines and JUnit XML.
#include "runner/report.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

#include "json/error.hpp"
#include "json/writer.hpp"
#include "runner/backtrace.hpp"
#include "runner/capture.hpp"
#include "runner/xml.hpp"

namespace admin_cli::runner {
namespace {

// `text` as `texts` asks: as it is, or through the display function.
std::string shown(std::string_view text, Texts texts) {
    return texts == Texts::kDisplayed ? json::displayable(text) : std::string(text);
}

// A captured output as `texts` asks: as it is, or each line through the display function, the
// line feeds between the lines kept.
std::string shown_lines(std::string_view text, Texts texts) {
    // Under Texts::kAsGiven the output is returned whole; otherwise it is cut at each line feed so
    // that only the text between line feeds passes through json::displayable, and the line feeds
    // are put back between the pieces.
    if (texts == Texts::kAsGiven) return std::string(text);
    std::string out;
    out.reserve(text.size());
    // Each pass shows the text up to the next line feed. When none is left, substr(0, npos) takes
    // the whole remainder and the loop returns, so "a\nb" becomes displayable("a"), then "\n",
    // then displayable("b").
    for (;;) {
        const auto end = text.find('\n');
        out += json::displayable(text.substr(0, end));
        if (end == std::string_view::npos) return out;
        out += '\n';
        text.remove_prefix(end + 1);
    }
}

// The failure's text as failure_text() writes it, its message and values shown as `texts` asks.
std::string shown_failure(const Failure& failure, Texts texts) {
    // The machine forms get exactly what failure_text() builds.
    if (texts == Texts::kAsGiven) return failure_text(failure);
    // With compared values, the message and both values are each shown on their own before
    // comparison_message joins them, so the wording that function adds around them is left as it
    // writes it.
    if (!failure.values) return json::displayable(failure.message);
    return comparison_message(json::displayable(failure.message), json::displayable(failure.values->left),
                              json::displayable(failure.values->right));
}

// plural(1, "test") gives "1 test"; plural(0, "test") and plural(3, "test") give "0 tests" and "3
// tests".
std::string plural(std::size_t count, std::string_view noun) {
    return std::to_string(count) + " " + std::string(noun) + (count == 1 ? "" : "s");
}

// "services::restaurant::tests::name" -> {"services.restaurant.tests", "name"}.
std::pair<std::string, std::string> split_name(std::string_view name, std::string_view fallback_class) {
    // Only the last "::" separates the case name. A name with no "::" keeps its whole text as the
    // name and takes `fallback_class` as its class.
    auto cut = name.rfind("::");
    if (cut == std::string_view::npos) return {std::string(fallback_class), std::string(name)};
    std::string module;
    std::string_view path = name.substr(0, cut);
    // Each earlier "::" becomes one '.', and ++i steps over its second colon. For "a::b::c", cut
    // is 4, the path "a::b" gives the module "a.b" and the name is "c".
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path.compare(i, 2, "::") == 0) {
            module += '.';
            ++i;
        } else {
            module += path[i];
        }
    }
    return {module, std::string(name.substr(cut + 2))};
}

// Every enumerator has its case; the trailing return answers only a value outside the enum.
std::string_view verdict_word(Verdict verdict) {
    switch (verdict) {
        case Verdict::kOk: return "ok";
        case Verdict::kFailed: return "FAILED";
        case Verdict::kIgnored: return "ignored";
    }
    return "?";
}

// The terse report's mark of a verdict.
std::string_view verdict_mark(Verdict verdict) {
    switch (verdict) {
        case Verdict::kOk: return ".";
        case Verdict::kFailed: return "F";
        case Verdict::kIgnored: return "i";
    }
    return "?";
}

// The terminal's colour sequence for `style`; empty for plain text.
std::string_view color_code(Style style) {
    // These are the terminal's green, red and yellow colour sequences. Console::write adds the
    // reset sequence after the styled part.
    switch (style) {
        case Style::kPlain: return "";
        case Style::kOk: return "\x1b[32m";
        case Style::kFailed: return "\x1b[31m";
        case Style::kIgnored: return "\x1b[33m";
    }
    return "";
}

Style verdict_style(Verdict verdict) {
    switch (verdict) {
        case Verdict::kOk: return Style::kOk;
        case Verdict::kFailed: return Style::kFailed;
        case Verdict::kIgnored: return Style::kIgnored;
    }
    return Style::kPlain;
}

// The pretty and terse console reports: both print as events come.
class ConsoleReport final : public Report {
public:
    // The settings are copied into the report. The console is held by reference and must outlive
    // the report.
    ConsoleReport(const ReportSettings& settings, Console& console) : settings_(settings), console_(console) {}

    void run_started(const RunStart& start) override {
        std::string line = "\nrunning " + plural(start.selected, "test");
        // The seed appears on the opening line only when the start order was shuffled.
        if (start.shuffle_seed) line += " (shuffle seed: " + std::to_string(*start.shuffle_seed) + ")";
        console_.write(line + "\n");
    }

    void check_started(const CheckDescriptor& check) override {
        // A line is begun early only in the pretty form with one thread. With several threads
        // another check may finish in between, so the whole line is then written when its check
        // finishes.
        if (terse() || !settings_.sequential) return;
        console_.write("test " + json::displayable(check.name) + " ... ");
        // The address of the descriptor marks which check's line is open and still waits for its
        // verdict.
        open_line_ = &check;
    }

    void check_finished(const CheckResult& result) override {
        if (terse()) {
            console_.write(verdict_mark(result.verdict), verdict_style(result.verdict));
            any_mark_ = true;
        } else {
            // The whole line, or its second part when it was begun as the check started, in one
            // write: under `--no-capture` other checks may be writing at the same moment.
            const std::string head =
                open_line_ == result.check ? std::string() : "test " + json::displayable(result.check->name) + " ... ";
            // A head is written only when the open line belongs to another check, or no line is
            // open. The open line is then closed here, whatever the case.
            open_line_ = nullptr;
            std::string rest;
            // An ignored check shows its ignore message after the word, as in "ignored, reason".
            if (result.verdict == Verdict::kIgnored && !result.message.empty()) {
                rest += ", " + json::displayable(result.message);
            }
            // Times are left off for ignored checks, which never ran. seconds_text(0.1234, 3)
            // gives " <0.123s>".
            if (settings_.report_time && result.verdict != Verdict::kIgnored) {
                rest += " <" + seconds_text(result.seconds, 3) + "s>";
            }
            console_.write(head, verdict_word(result.verdict), verdict_style(result.verdict), rest + "\n");
        }
        // Results are copied here for the closing blocks. Successes are kept only when their
        // output is to be shown.
        if (result.verdict == Verdict::kFailed) failures_.push_back(result);
        if (result.verdict == Verdict::kOk && settings_.show_output) successes_.push_back(result);
    }

    void run_finished(const RunEnd& end) override {
        // Terse marks share one line with no line feed of their own; this ends that line before
        // the blocks and the summary.
        if (any_mark_) console_.write("\n");
        if (settings_.show_output) write_block("successes", successes_);
        if (!failures_.empty()) write_block("failures", failures_);
        // "0 measured" is fixed, since the selection never keeps benchmarks.
        console_.write("\ntest result: ", end.failed == 0 ? "ok" : "FAILED",
                       end.failed == 0 ? Style::kOk : Style::kFailed,
                       ". " + std::to_string(end.passed) + " passed; " + std::to_string(end.failed) + " failed; " +
                           std::to_string(end.ignored) + " ignored; 0 measured; " + std::to_string(end.filtered_out) +
                           " filtered out; finished in " + seconds_text(end.seconds, 2) + "s\n\n");
    }

private:
    bool terse() const { return settings_.format == Format::kTerse; }

    // `results` are in finishing order; the closing list is sorted by name.
    void write_block(std::string_view title, const std::vector<CheckResult>& results) {
        std::string text = "\n" + std::string(title) + ":\n";
        std::string sections;
        for (const auto& result : results) {
            // shown_output is empty under `--no-capture` or when a check wrote nothing and has no
            // stop report. Such checks get no "---- name stdout ----" section but still appear in
            // the name list below.
            std::string output = result.shown_output(Texts::kDisplayed);
            if (output.empty()) continue;
            sections += "---- " + json::displayable(result.check->name) + " stdout ----\n" + output + "\n";
        }
        if (!sections.empty()) text += "\n" + sections;
        std::vector<std::string_view> names;
        for (const auto& result : results) names.push_back(result.check->name);
        // The names are sorted byte by byte through string_view comparison, independent of
        // finishing order.
        std::sort(names.begin(), names.end());
        text += "\n" + std::string(title) + ":\n";
        for (auto name : names) text += "    " + json::displayable(name) + "\n";
        console_.write(text);
    }

    ReportSettings settings_;
    Console& console_;
    // This points to the descriptor of the check whose "test name ... " has been written but whose
    // verdict has not.
    const CheckDescriptor* open_line_ = nullptr;
    // This is set once a terse mark is written, so that run_finished ends that line.
    bool any_mark_ = false;
    std::vector<CheckResult> failures_;
    std::vector<CheckResult> successes_;
};

// JSON lines: one object per event, collected and written when the run finishes.
class JsonReport final : public Report {
public:
    JsonReport(const ReportSettings& settings, Console& console) : settings_(settings), console_(console) {}

    void run_started(const RunStart& start) override {
        // Every event only appends a line to lines_. Nothing reaches the console until
        // run_finished, which writes all the lines in one call.
        json::append_object_line(lines_, [&](json::ObjectWriter& line) {
            line.member("type", "suite")
                .member("event", "started")
                .member("test_count", start.selected)
                .member("filtered_out", start.filtered_out);
            // A string: JSON readers hold numbers as doubles and would round a seed above 2^53.
            if (start.shuffle_seed) line.member("shuffle_seed", std::to_string(*start.shuffle_seed));
        });
    }

    void check_started(const CheckDescriptor& check) override {
        json::append_object_line(lines_, [&](json::ObjectWriter& line) {
            line.member("type", "test").member("event", "started").member("name", check.name);
        });
    }

    void check_finished(const CheckResult& result) override {
        json::append_object_line(lines_, [&](json::ObjectWriter& line) {
            line.member("type", "test")
                .member("event", "finished")
                .member("name", result.check->name)
                .member("result", name_of(result.verdict));
            if (result.verdict != Verdict::kIgnored) {
                // NumberText makes exec_time a JSON number written from seconds_text's fixed text,
                // for example 0.001234 for 6 decimals.
                line.member("exec_time", json::NumberText{seconds_text(result.seconds, 6)});
            }
            // Output is taken as given here, because the JSON writer escapes strings by its own
            // rules.
            std::string output = result.shown_output(Texts::kAsGiven);
            // Captured output is included for failed checks, and for passing checks only with
            // `--show-output`. A message is added for failed and ignored checks only.
            bool show = result.verdict == Verdict::kFailed || (result.verdict == Verdict::kOk && settings_.show_output);
            if (show && !output.empty()) line.member("stdout", output);
            if (!result.message.empty() && result.verdict != Verdict::kOk) line.member("message", result.message);
        });
    }

    void run_finished(const RunEnd& end) override {
        json::append_object_line(lines_, [&](json::ObjectWriter& line) {
            line.member("type", "suite")
                .member("event", "finished")
                .member("result", end.failed == 0 ? "ok" : "failed")
                .member("passed", end.passed)
                .member("failed", end.failed)
                .member("ignored", end.ignored)
                .member("measured", 0)
                .member("filtered_out", end.filtered_out)
                .member("exec_time", json::NumberText{seconds_text(end.seconds, 6)});
        });
        console_.write(lines_);
    }

private:
    ReportSettings settings_;
    Console& console_;
    std::string lines_;
};

// One JUnit XML document, written when the run finishes.
class JunitReport final : public Report {
public:
    JunitReport(const ReportSettings& settings, Console& console) : settings_(settings), console_(console) {}

    void run_started(const RunStart& start) override {
        // The start is kept for the shuffle seed, which is written as a property when the run
        // finishes.
        start_ = start;
        std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
        std::tm utc{};
        // The timestamp is the run's start in UTC, with gmtime_r rather than a shared static
        // result. The formatted text takes 20 characters, which fits the 32-byte buffer.
        gmtime_r(&now, &utc);
        char buffer[32];
        std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &utc);
        timestamp_ = buffer;
    }

    void check_started(const CheckDescriptor&) override {}

    void check_finished(const CheckResult& result) override { results_.push_back(result); }

    void run_finished(const RunEnd& end) override {
        using Content = XmlElement::Content;
        // Test cases in check-table order, so that runs of one suite compare alike whatever the
        // thread count and the finishing order.
        std::stable_sort(results_.begin(), results_.end(),
                         [](const CheckResult& a, const CheckResult& b) { return a.position < b.position; });
        // Errors are unexpected exceptions. They are counted apart because JUnit separates errors
        // from failures.
        const auto errors = static_cast<std::size_t>(
            std::count_if(results_.begin(), results_.end(), [](const CheckResult& r) { return r.is_error(); }));
        std::string xml(kXmlDeclaration);
        {
            // The elements live only inside these braces, so they are destroyed before `xml` is
            // written below.
            XmlElement suites(xml, "testsuites");
            XmlElement suite = suites.child("testsuite", Content::kElements);
            // Failures are the failed checks that are not errors. If failed is 5 and errors is 2,
            // failures is 3. The min keeps the unsigned subtraction from wrapping if errors ever
            // exceeded failed.
            suite.attribute("name", settings_.suite_name)
                .attribute("tests", results_.size())
                .attribute("failures", end.failed - std::min(errors, end.failed))
                .attribute("errors", errors)
                .attribute("skipped", end.ignored)
                .attribute("time", seconds_text(end.seconds, 3))
                .attribute("timestamp", timestamp_);
            if (start_.shuffle_seed) {
                XmlElement properties = suite.child("properties", Content::kElements);
                properties.child("property", Content::kText)
                    .attribute("name", "shuffle_seed")
                    .attribute("value", *start_.shuffle_seed);
            }
            for (const auto& result : results_) write_testcase(suite, result);
        }
        console_.write(xml);
    }

private:
    void write_testcase(XmlElement& suite, const CheckResult& result) const {
        using Content = XmlElement::Content;
        const CheckDescriptor& check = *result.check;
        // A check named "x::y::z" becomes classname "x.y" and name "z". A name without "::" uses
        // the suite's name as its class.
        auto [module, name] = split_name(check.name, settings_.suite_name);
        XmlElement testcase = suite.child("testcase", Content::kElements);
        testcase.attribute("classname", module)
            .attribute("name", name)
            .attribute("file", check.source_file)
            .attribute("line", check.start_line)
            .attribute("time", seconds_text(result.seconds, 3));
        // Each case has at most one outcome child. An error takes precedence over a plain failure,
        // and a passing check gets none.
        if (result.is_error()) {
            testcase.child("error", Content::kText)
                .attribute("message", result.message)
                .attribute("type", "exception")
                .text(stop_report(result));
        } else if (result.verdict == Verdict::kFailed) {
            testcase.child("failure", Content::kText)
                .attribute("message", result.message)
                .attribute("type", "stop")
                .text(stop_report(result));
        } else if (result.verdict == Verdict::kIgnored) {
            XmlElement skipped = testcase.child("skipped", Content::kText);
            if (!result.message.empty()) skipped.attribute("message", result.message);
        }
        // system-out carries only the check's own output, untouched. The stop report is already
        // the text of the error or failure element, and nothing was captured under `--no-capture`.
        bool show = result.verdict == Verdict::kFailed || (result.verdict == Verdict::kOk && settings_.show_output);
        if (show && result.captured && !result.output.empty()) {
            testcase.child("system-out", Content::kText).text(result.output);
        }
    }

    ReportSettings settings_;
    Console& console_;
    RunStart start_;
    std::string timestamp_;
    std::vector<CheckResult> results_;
};

}  // namespace

// The JSON report writes these lower-case words, unlike the console's "FAILED". A value outside
// the enum gives an empty view.
std::string_view name_of(Verdict verdict) {
    switch (verdict) {
        case Verdict::kOk: return "ok";
        case Verdict::kFailed: return "failed";
        case Verdict::kIgnored: return "ignored";
    }
    return {};
}

std::string stop_report(const CheckResult& result, Texts texts) {
    std::string out;
    // A result without a failure still gets its notes. One with neither gives an empty string.
    if (result.failure) {
        const Failure& failure = *result.failure;
        // A returned failure text has no stack to show, so both the trace and the hint below are
        // for stops and exceptions only.
        const bool returned = result.ending == Ending::kFailureText;
        // A result with no descriptor shows an empty name between the quotes.
        out += "\nthread '" + shown(result.check != nullptr ? result.check->name : std::string_view(), texts) + "' (" +
               std::to_string(result.thread_id) + (returned ? ") returned a failure from " : ") stopped at ") +
               shown(failure.where.file, texts) + ":" + std::to_string(failure.where.line) + ":" +
               std::to_string(failure.where.column) + ":\n" + shown_failure(failure, texts) + "\n";
        // The hint is written only when no trace is, so a report never carries both.
        if (!returned && result.backtrace != BacktraceSetting::kOff) {
            out += "stack backtrace:\n";
            if (failure.frames.empty()) {
                out += "  (not recorded: only stops record the stack)\n";
            } else {
                // The entry function's address is passed to backtrace_text as an integer. A
                // missing descriptor passes 0.
                const EntryFunction entry = result.check != nullptr ? result.check->entry : nullptr;
                out += backtrace_text(failure.frames, result.backtrace == BacktraceSetting::kFull,
                                      reinterpret_cast<std::uintptr_t>(entry));
            }
        } else if (!returned && result.hint) {
            out += kBacktraceHint;
        }
    }
    for (const Note& note : result.notes) {
        switch (note.kind) {
            // A missing stop text follows its failure on the next line. The other notes are set
            // off by an empty line, and a thread that could not start shows its text without a
            // "note: " prefix.
            case NoteKind::kStopTextMissing: out += "note: " + shown(note.text, texts) + "\n"; break;
            case NoteKind::kNotStopped:
            case NoteKind::kOverTimeLimit: out += "\nnote: " + shown(note.text, texts) + "\n"; break;
            case NoteKind::kNotStarted: out += "\n" + shown(note.text, texts) + "\n"; break;
        }
    }
    return out;
}

std::string CheckResult::shown_output(Texts texts) const {
    // The stop report is appended to the captured output, so the report forms show both in one
    // block.
    return captured ? shown_lines(output, texts) + stop_report(*this, texts) : std::string();
}

void Console::write(std::string_view before, std::string_view styled, Style style, std::string_view after) {
    // The uncoloured text is built once. It serves the sink, the log file, and standard output
    // when no colour applies.
    std::string plain;
    plain.reserve(before.size() + styled.size() + after.size());
    plain.append(before).append(styled).append(after);
    // With a sink, everything is appended to the string: no descriptor is written, no colour is
    // added and no error is recorded.
    if (sink_ != nullptr) {
        sink_->append(plain);
        return;
    }
    // Output of checks under `--no-capture` may sit in the C stdio buffer; keep it ahead of ours.
    if (flush_stdio_) std::fflush(stdout);
    int error = 0;
    // The colour wraps only `styled`, and the reset sequence follows it directly, so `before` and
    // `after` keep the terminal's default colour.
    if (color_ && style != Style::kPlain) {
        std::string colored(before);
        colored.append(color_code(style)).append(styled).append("\x1b[0m").append(after);
        error = write_all(out_fd_, colored);
    } else {
        error = write_all(out_fd_, plain);
    }
    // Only the first error is kept, so later writes that fail for the same cause do not replace
    // its errno value.
    if (error != 0 && out_error_ == 0) out_error_ = error;
    // The log file always receives the uncoloured text. Its errors are kept apart from those of
    // standard output.
    if (log_fd_ >= 0) {
        error = write_all(log_fd_, plain);
        if (error != 0 && log_error_ == 0) log_error_ = error;
    }
}

// Pretty and terse share the console report, which reads the format from its settings. The switch
// has no default, so every enumerator is listed.
std::unique_ptr<Report> make_report(const ReportSettings& settings, Console& console) {
    switch (settings.format) {
        case Format::kJson: return std::make_unique<JsonReport>(settings, console);
        case Format::kJunit: return std::make_unique<JunitReport>(settings, console);
        case Format::kPretty:
        case Format::kTerse: break;
    }
    return std::make_unique<ConsoleReport>(settings, console);
}

std::string seconds_text(double seconds, int decimals) {
    // Negative values and NaN become 0, because every comparison with NaN is false.
    // seconds_text(-1, 2) gives "0.00".
    if (!(seconds >= 0)) seconds = 0;  // also NaN
    char buffer[64];
    // to_chars ignores the locale and rounds to `decimals` digits; 1.23456 with 3 gives "1.235". A
    // value whose fixed form exceeds 64 characters fails and gives "0".
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed, decimals);
    if (ec != std::errc()) return "0";
    return std::string(buffer, end);
}

}  // namespace admin_cli::runner
