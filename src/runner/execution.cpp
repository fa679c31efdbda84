// One check's run on its own thread, and its verdict.
#include "runner/execution.hpp"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <optional>

#include "json/utf8.hpp"
#include "runner/capture.hpp"
#include "runner/stop.hpp"

namespace admin_cli::runner {
namespace {

// Only the first stop of the process, while stack traces are off, carries the hint line.
bool claim_hint() {
    static std::atomic<bool> hinted{false};
    return !hinted.exchange(true);
}

// Calls the check's entry with its output captured, and keeps how it failed: the one place where
// a check's failure is caught. The entry reports success or a failure text; a descriptor without
// an entry fails with a text of its own.
void call_entry(CheckResult& result, CaptureBy by) {
    const CheckDescriptor& check = *result.check;
    std::optional<CaptureScope> scope;
    if (result.captured && by == CaptureBy::kThread) scope.emplace(result.output);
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

}  // namespace

std::string thread_name(std::string_view check_name) {
    constexpr std::size_t kLimit = 15;
    std::size_t offset = 0;  // of the first character whose end of the name fits
    bool found = false;
    json::utf8::for_each_character(check_name, [&](const json::utf8::Character&, std::string_view bytes) {
        const auto at = static_cast<std::size_t>(bytes.data() - check_name.data());
        if (!found && check_name.size() - at <= kLimit) {
            offset = at;
            found = true;
        }
    });
    return found ? std::string(check_name.substr(offset)) : std::string();
}

void run_check(CheckResult& result, CaptureBy by) {
    ::pthread_setname_np(::pthread_self(), thread_name(result.check->name).c_str());
    result.thread_id = static_cast<long>(::gettid());
    const auto begin = std::chrono::steady_clock::now();
    call_entry(result, by);
    // What the check left in C stdio's buffer is written out while it is still the one running.
    std::fflush(stdout);
    result.elapsed = std::chrono::steady_clock::now() - begin;
    result.seconds = std::chrono::duration<double>(result.elapsed).count();
    judge(result);
}

void add_note(CheckResult& result, NoteKind kind, std::string text) {
    result.message = text;
    result.notes.push_back({kind, std::move(text)});
}

}  // namespace admin_cli::runner
