// One check's run on a thread of its own: the thread's name, the captured output, the one place
// where a check's failure is caught, and the verdict against what its descriptor expects.
#pragma once

#include <string>
#include <string_view>

#include "runner/report.hpp"

namespace admin_cli::runner {

// Runs the check of `result` (`result.check`, not null) on the calling thread, which should be one
// of its own: names the thread, calls the check's entry with its output captured into
// `result.output` when `result.captured` is set, and fills in how it ended, its failure, the OS
// thread id, its duration in seconds and the verdict with its reason and notes. Lets nothing that
// the check throws escape.
void run_check(CheckResult& result);

// Adds a note of `kind` to the check's report, and makes `text` the reason of its verdict.
void add_note(CheckResult& result, NoteKind kind, std::string text);

// The name that the OS shows for the thread of the check named `check_name`: the end of the name,
// at most 15 bytes (the OS's limit), beginning at a character boundary, so that the checks of one
// module, whose names begin alike, can be told apart.
[[nodiscard]] std::string thread_name(std::string_view check_name);

}  // namespace admin_cli::runner
