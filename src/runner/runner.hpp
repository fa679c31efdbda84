// The runner's entry: reads the command line, selects checks from the table, runs each selected
// check on a thread of its own with its output captured, reports and returns the exit status.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runner/check.hpp"
#include "runner/options.hpp"

namespace admin_cli::runner {

// What a program built on the runner says of itself.
struct Program {
    // The line that `--version` prints, without its line break, such as "admin_cli 0.1.0"; when
    // empty, the program's name as started, without its folder.
    std::string version_line;
};

// Runs the checks of `table` as the command line `argv` (the program's name first) asks, writes
// the report to standard output and errors to standard error, and returns the exit status: 0 when
// every selected check passed or none was selected, and after help, version and listing; 101 when a check
// failed, the command line or an environment setting is invalid, the table names a check twice,
// or the report cannot be written. Call it at most once at a time, from the main thread; it
// replaces the buffers of std::cout, std::cerr and std::clog while it runs and ignores SIGPIPE.
int run(int argc, char** argv, CheckTable table, const Program& program = {});

// The indices of the checks in `table` that `options` select (filters, `--skip`, `--ignored`,
// `--exclude-should-panic`, `--bench`), in table order. Ignored checks are selected unless
// `--ignored` asks for the others to be left out; they are reported as ignored.
[[nodiscard]] std::vector<std::size_t> select_checks(CheckTable table, const Options& options);

// The numbers 0 to count - 1 in the order that `seed` gives: a Fisher-Yates shuffle driven by
// splitmix64, the same on every machine.
[[nodiscard]] std::vector<std::size_t> shuffled_order(std::size_t count, std::uint64_t seed);

// The next value of the splitmix64 generator whose state is `state`.
[[nodiscard]] std::uint64_t splitmix64(std::uint64_t& state);

}  // namespace admin_cli::runner
