// One check's run on a thread of its own: the thread's name, the captured output, the one place
// where a check's failure is caught, and the verdict against what its descriptor expects.
#pragma once

#include <string>
#include <string_view>

#include "runner/report.hpp"

namespace admin_cli::runner {

// How a captured check's output reaches `result.output`: through the calling thread's capture
// buffer (the standard streams and print()), or through descriptors 1 and 2, whose pipe the caller
// reads into `result.output` while the check runs (one check at a time), so that C stdio, raw
// writes and the check's own threads are captured too, in the order written.
enum class CaptureBy { kThread, kDescriptors };

// Runs the check of `result` (`result.check`, not null) on the calling thread, which should be one
// of its own: names the thread, calls the check's entry with its output captured into
// `result.output` when `result.captured` is set (by `by`; under kDescriptors this function leaves
// `result.output` alone), flushes C stdio's standard output, and fills in how it ended, its
// failure, the OS thread id, its duration in seconds and the verdict with its reason and notes.
// Lets nothing that the check throws escape.
void run_check(CheckResult& result, CaptureBy by = CaptureBy::kThread);

// Adds a note of `kind` to the check's report, and makes `text` the reason of its verdict.
void add_note(CheckResult& result, NoteKind kind, std::string text);

// The name that the OS shows for the thread of the check named `check_name`: the end of the name,
// at most 15 bytes (the OS's limit), beginning at a character boundary, so that the checks of one
// module, whose names begin alike, can be told apart.
[[nodiscard]] std::string thread_name(std::string_view check_name);

}  // namespace admin_cli::runner
