// Stack traces of stops: the stack recorded as return addresses, turned into frames with demangled
// function names and source lines by GCC's libbacktrace (linked statically), and the choice of the
// frames that a stop report shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace admin_cli::runner {

// The calling thread's stack, innermost first, from the caller of record_stack() on: the address of
// each call (the byte before its return address), at most 128 of them.
[[nodiscard]] std::vector<std::uintptr_t> record_stack();

// What is known of one frame. Every field may be empty: a program without debug information gives
// no lines and no inlined frames, a stripped one no names of its functions but those it exports;
// an address outside any loaded object gives nothing. (Every field has a default, so that a table
// may name only the leading ones without a warning.)
struct Frame {
    std::string function = {};  // the function's name as linked (mangled); empty when not found
    std::uintptr_t start = 0;   // run-time address where that function begins; 0 when unknown or inlined
    std::string object = {};    // file name (without directories) of the object holding the address
    std::uintptr_t offset = 0;  // the address relative to that object's load address
    std::string file = {};      // source path as the build recorded it; empty when unknown
    std::uint32_t line = 0;     // 0 when unknown
};

// The frames of the recorded addresses `stack`: for each address the functions inlined at it,
// innermost first, then the function that holds it. Debug information is read on first use, once
// per process; what cannot be read gives fewer fields, never an error. Safe to call from several
// threads.
[[nodiscard]] std::vector<Frame> frames_of(std::span<const std::uintptr_t> stack);

// The demangled form of `symbol`, or `symbol` itself when it is not a mangled C++ name.
[[nodiscard]] std::string demangle(const std::string& symbol);

// Whether the mangled `symbol` names a function of namespace `admin_cli::runner` (its member
// functions, templates and the lambdas inside them included).
[[nodiscard]] bool is_runner_symbol(std::string_view symbol);

// The frames [first, end) that a short trace shows: from the first frame after the leading
// frames of the runner's own functions (the stop, the assertion helpers and the recording) up to
// and including the frame of the function that starts at `entry`, the check's entry. When no
// frame starts at `entry` (0, or its symbol unknown), up to the next frame of the runner, else to
// the end.
struct FrameRange {
    std::size_t first = 0;
    std::size_t end = 0;
};
[[nodiscard]] FrameRange short_trace(const std::vector<Frame>& frames, std::uintptr_t entry);

// The frames of `range`, numbered from 0, one per line:
//   "<index, right-aligned in 4>: <demangled name>"
// followed, when the source line is known, by
//   "             at <file>:<line>"
// An unnamed frame shows `<unknown>` with its object and offset, as `<unknown> (libc.so.6+0x2718a)`.
[[nodiscard]] std::string format_frames(const std::vector<Frame>& frames, FrameRange range);

// The lines of a stack trace of the recorded addresses `stack`: every frame when `full`, else the
// short trace ending at `entry`.
[[nodiscard]] std::string backtrace_text(std::span<const std::uintptr_t> stack, bool full, std::uintptr_t entry);

}  // namespace admin_cli::runner
