// Scheduling a run: starting checks, finishing them as their threads end, recording each.
#include "runner/schedule.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "runner/capture.hpp"
#include "runner/execution.hpp"

namespace admin_cli::runner {
namespace {

// Why a selected check is reported as ignored instead of run, or nothing when it runs.
std::optional<std::string> not_run_reason(const CheckDescriptor& check, const Options& options) {
    if (check.compile_fail) return std::string("documentation example that must fail to build");
    if (check.no_run) return std::string("documentation example that is built but not run");
    if (check.ignored && options.ignored == IgnoredChoice::kSkip) {
        return std::string(check.ignore_message.value_or(std::string_view()));
    }
    return std::nullopt;
}

struct Job {
    CheckResult result;
    std::thread thread;
};

// One run's scheduling. The checks' threads touch only their own job, and the list of finished
// jobs under the mutex; everything else happens on the thread that called run().
class Scheduler {
public:
    Scheduler(CheckTable table, const Options& options, const RunSettings& settings, Report& report,
              StandardOutputs* outputs)
        : table_(table),
          options_(options),
          settings_(settings),
          report_(report),
          outputs_(outputs != nullptr && outputs->piped() ? outputs : nullptr) {}

    // Runs the checks at `order` and returns the counts.
    RunEnd run(const std::vector<std::size_t>& order, std::size_t filtered_out) {
        const auto begin = std::chrono::steady_clock::now();
        const auto to_run = std::count_if(order.begin(), order.end(), [&](std::size_t position) {
            return !not_run_reason(table_[position], options_);
        });
        one_at_a_time_ = settings_.threads == 1 || to_run <= 1;
        report_.run_started(RunStart{order.size(), filtered_out, settings_.shuffle_seed});
        end_.filtered_out = filtered_out;
        for (std::size_t next = 0;;) {
            while (starting_ && running_ < settings_.threads && next < order.size()) start(order[next++]);
            if (running_ == 0) break;
            finish_one();
        }
        end_.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        report_.run_finished(end_);
        return end_;
    }

private:
    // Starts the check at `position` of the table on a thread of its own, or records it as ignored
    // or as failed when no thread can be started for it.
    void start(std::size_t position) {
        const CheckDescriptor& check = table_[position];
        auto job = std::make_unique<Job>();
        job->result.check = &check;
        job->result.position = position;
        if (auto reason = not_run_reason(check, options_)) {
            job->result.verdict = Verdict::kIgnored;
            job->result.message = *reason;
            record(job->result);
            return;
        }
        job->result.captured = !options_.no_capture;
        report_.check_started(check);
        // One check at a time, its output comes through the pipe, which this thread reads into it.
        const CaptureBy by = outputs_ != nullptr && one_at_a_time_ ? CaptureBy::kDescriptors : CaptureBy::kThread;
        if (by == CaptureBy::kDescriptors) outputs_->restart_tail();
        try {
            job->thread = std::thread([this, by, raw = job.get()] {
                run_check(raw->result, by);
                {
                    std::lock_guard lock(mutex_);
                    finished_.push_back(raw);
                    finished_changed_.notify_one();
                }
                if (outputs_ != nullptr) outputs_->notify();
            });
        } catch (const std::system_error& error) {
            job->result.verdict = Verdict::kFailed;
            add_note(job->result, NoteKind::kNotStarted,
                     std::string("cannot start a thread for the check: ") + error.what());
            record(job->result);
            return;
        }
        if (by == CaptureBy::kDescriptors) reading_into_ = &job->result.output;
        jobs_.push_back(std::move(job));
        ++running_;
    }

    // Waits until a running check has ended (reading the pipe meanwhile), holds it to the time
    // limit and records it.
    void finish_one() {
        Job* done = nullptr;
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                if (outputs_ == nullptr) finished_changed_.wait(lock, [&] { return !finished_.empty(); });
                if (!finished_.empty()) {
                    done = finished_.front();
                    finished_.erase(finished_.begin());
                    break;
                }
            }
            outputs_->wait(reading_into_);
        }
        done->thread.join();
        if (outputs_ != nullptr) {
            // Whatever the check wrote is in the pipe by now: its writes have returned.
            outputs_->drain(reading_into_);
            reading_into_ = nullptr;
            outputs_->restart_tail();
        }
        --running_;
        hold_to_time_limit(done->result);
        record(done->result);
        done->result.output.clear();  // reported; keep memory flat over long runs
    }

    // Under `--ensure-time`, fails a check that ran longer than the limit, with a note.
    void hold_to_time_limit(CheckResult& result) const {
        if (!settings_.time_limit_ms || !over_time_limit(result.elapsed, *settings_.time_limit_ms)) {
            return;
        }
        std::string note = "the check ran for " + seconds_text(result.seconds, 3) + "s, longer than the limit of `" +
                           std::to_string(*settings_.time_limit_ms) + "` ms";
        if (result.verdict == Verdict::kOk) {
            result.verdict = Verdict::kFailed;
            result.message = note;
        }
        result.notes.push_back({NoteKind::kOverTimeLimit, std::move(note)});
    }

    // Counts the result and reports it; under `--fail-fast` a failure ends the starting.
    void record(const CheckResult& result) {
        // Under `--no-capture` the stop report goes to standard error, ahead of the result line.
        if (!result.captured) {
            if (const std::string text = stop_report(result, Texts::kDisplayed); !text.empty()) write_all(2, text);
        }
        switch (result.verdict) {
            case Verdict::kOk: ++end_.passed; break;
            case Verdict::kFailed: ++end_.failed; break;
            case Verdict::kIgnored: ++end_.ignored; break;
        }
        report_.check_finished(result);
        if (result.verdict == Verdict::kFailed && options_.fail_fast) starting_ = false;
    }

    CheckTable table_;
    const Options& options_;
    const RunSettings& settings_;
    Report& report_;
    StandardOutputs* outputs_;             // null unless descriptors 1 and 2 lead to its pipe
    bool one_at_a_time_ = false;           // at most one check runs at any moment
    std::string* reading_into_ = nullptr;  // the running check's output, when the pipe feeds it
    RunEnd end_;
    std::size_t running_ = 0;
    bool starting_ = true;
    std::vector<std::unique_ptr<Job>> jobs_;
    std::mutex mutex_;
    std::condition_variable finished_changed_;
    std::vector<Job*> finished_;  // guarded by `mutex_`
};

}  // namespace

bool over_time_limit(std::chrono::nanoseconds ran, std::uint64_t limit_ms) noexcept {
    if (ran.count() <= 0) return false;
    // In whole milliseconds and the nanoseconds past them, so that no product can overflow.
    const auto nanoseconds = static_cast<std::uint64_t>(ran.count());
    const std::uint64_t whole = nanoseconds / 1'000'000;
    return whole > limit_ms || (whole == limit_ms && nanoseconds % 1'000'000 != 0);
}

bool run_checks(CheckTable table, const std::vector<std::size_t>& order, std::size_t filtered_out,
                const Options& options, const RunSettings& settings, Report& report, StandardOutputs* outputs) {
    return Scheduler(table, options, settings, report, outputs).run(order, filtered_out).failed == 0;
}

}  // namespace admin_cli::runner
