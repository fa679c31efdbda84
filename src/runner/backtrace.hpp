// Stack traces of stops: return addresses turned into demangled function names (the dynamic
// linker's symbols, else the object file's own symbol table) and source lines (the object file's
// DWARF line table), and the choice of the frames that a stop report shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace admin_cli::runner {

// What is known of one frame. Every field may be empty: a stripped object gives no lines and
// no names of its static functions; an address outside any loaded object gives nothing. (Every
// field has a default, so that a table may name only the leading ones without a warning.)
struct FrameSymbol {
    std::string symbol = {};    // the function's symbol as linked (mangled); empty when not found
    std::uintptr_t start = 0;   // run-time address where that function begins; 0 when not found
    std::string object = {};    // file name (without directories) of the object holding the address
    std::uintptr_t offset = 0;  // the looked-up address relative to that object's load address
    std::string file = {};      // source path as the build recorded it; empty when unknown
    std::uint32_t line = 0;     // 0 when unknown
};

// Symbolises a return address as `backtrace()` records it: the lookup is made at the byte before
// it, inside the call. Object files are read once per process, on first use, and only the
// sections needed; an unreadable, stripped or compressed object gives fewer fields, never an
// error. Safe to call from several threads.
[[nodiscard]] FrameSymbol symbolise(const void* return_address);

// The source line that the DWARF line table of the object file at `path` gives for the file
// address `address` (the run-time address less the load bias); nothing when the file, its table
// or the address is not found. Reads the file afresh on every call, unlike symbolise().
struct SourceLine {
    std::string file = {};
    std::uint32_t line = 0;
};
[[nodiscard]] std::optional<SourceLine> source_line(const std::string& path, std::uint64_t address);

// The demangled form of `symbol`, or `symbol` itself when it is not a mangled C++ name.
[[nodiscard]] std::string demangle(const std::string& symbol);

// Whether the mangled `symbol` names a function of namespace `admin_cli::runner` (its member
// functions, templates and the lambdas inside them included).
[[nodiscard]] bool is_runner_symbol(std::string_view symbol);

// The frames [first, end) that a short trace shows: from the first frame after the leading
// frames of the runner's own functions (the stop and the assertion helpers, and any frames of
// the recording above them, as a sanitizer's interceptor of backtrace()) up to and including
// the frame of the function that starts at `entry`, the check's entry. When no frame starts at
// `entry` (0, or its symbol unknown), up to the next frame of the runner, else to the end.
struct FrameRange {
    std::size_t first = 0;
    std::size_t end = 0;
};
[[nodiscard]] FrameRange short_trace(const std::vector<FrameSymbol>& frames, std::uintptr_t entry);

// The frames of `range`, numbered from 0, one per line:
//   "<index, right-aligned in 4>: <demangled name>"
// followed, when the source line is known, by
//   "             at <file>:<line>"
// An unnamed frame shows `<unknown>` with its object and offset, as `<unknown> (libc.so.6+0x2718a)`.
[[nodiscard]] std::string format_frames(const std::vector<FrameSymbol>& frames, FrameRange range);

// The lines of a stack trace of the return addresses `frames`: every frame when `full`, else the
// short trace ending at `entry`.
[[nodiscard]] std::string backtrace_text(const std::vector<void*>& frames, bool full, std::uintptr_t entry);

}  // namespace admin_cli::runner
