// Scheduling a run: the selected checks started in order, each on a thread of its own and at most
// a set number at a time, finished as they end, and recorded in the report.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "runner/check.hpp"
#include "runner/options.hpp"
#include "runner/report.hpp"

namespace admin_cli::runner {

// What a run needs beyond the options: from the options and the environment settings.
struct RunSettings {
    std::size_t threads = 1;
    std::optional<std::uint64_t> time_limit_ms;  // under `--ensure-time`
    std::optional<std::uint64_t> shuffle_seed;
};

class StandardOutputs;

// Starts the checks of `table` at the positions `order`, in that order and at most
// `settings.threads` at a time, and sends every event to `report` from the calling thread; an
// ignored check (or documentation example) is recorded without being started, and none starts
// after a failure under `--fail-fast`. Under `--no-capture` each stop report goes to standard
// error as its check is recorded. When `outputs` leads descriptors 1 and 2 to its pipe, the
// calling thread reads it while it waits: into the running check's captured output when at most
// one check runs at a time (one thread, or one check to run), else to standard error by whole
// lines. Returns whether every check that ran passed.
bool run_checks(CheckTable table, const std::vector<std::size_t>& order, std::size_t filtered_out,
                const Options& options, const RunSettings& settings, Report& report,
                StandardOutputs* outputs = nullptr);

// Whether a check that ran for `ran` is over a limit of `limit_ms` milliseconds: one that ran
// exactly as long as the limit is not. Exact for every limit up to the largest the setting takes.
[[nodiscard]] bool over_time_limit(std::chrono::nanoseconds ran, std::uint64_t limit_ms) noexcept;

}  // namespace admin_cli::runner
