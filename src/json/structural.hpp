// The structural index of a JSON text: one pass over the text, 64 bytes at a time, that finds the
// characters a reader steers by and checks in bulk what the reader would otherwise check byte by
// byte. IndexedReader walks it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace admin_cli::json {

// The ways of classifying 64 bytes at once. Every kernel gives the same index; the widest that the
// machine runs is chosen once, on first use.
enum class Kernel : std::uint8_t { kPortable, kSse2, kAvx2, kAvx512 };

inline constexpr Kernel kKernels[] = {Kernel::kPortable, Kernel::kSse2, Kernel::kAvx2, Kernel::kAvx512};

// "portable", "sse2", "avx2" or "avx512".
std::string_view kernel_name(Kernel kernel) noexcept;
// Whether this machine (its processor and operating system) runs `kernel`.
bool kernel_supported(Kernel kernel) noexcept;
// The kernel that indexes from now on: the one forced last, else the widest supported.
Kernel active_kernel() noexcept;
// Makes every index built from now on use `kernel`, for tests and fuzzing; returns false and changes
// nothing when the machine does not run it.
bool force_kernel(Kernel kernel) noexcept;

// The index of one text, built part by part as a reader walks it, so that its memory stays bounded
// whatever the text's length. An entry points at one character of the text:
//   - each `{ } [ ] : ,` outside strings;
//   - each quote that opens or closes a string (not one escaped by an odd run of backslashes), and
//     between them each backslash that starts an escape, so that a string's next entry tells
//     whether it holds escapes;
//   - the first character of each run of other characters outside strings (a number, a literal,
//     or anything else that stands there) that follows whitespace, a quote or one of the above.
// Entries come in text order. Whitespace and the rest of the inside of strings give none.
//
// The index also checks, for the whole text: that it is UTF-8 throughout, that no string holds a
// byte below 0x20, and that the last string is closed. Once one of these fails, valid() is false
// and no entries follow those already given.
//
// After the last entry (of the complete text, or once valid() is false) come at least kLookahead
// end entries, which point at end_mark(), a NUL byte outside the text.
class StructuralIndex {
public:
    // How many entries past a position a reader may look at without asking for more.
    static constexpr std::size_t kLookahead = 8;

    StructuralIndex(std::string_view text, Kernel kernel);
    StructuralIndex(const StructuralIndex&) = delete;
    StructuralIndex& operator=(const StructuralIndex&) = delete;

    // The entries at hand: [begin(), end()), the first of them indexed by the constructor.
    [[nodiscard]] const char* const* begin() const noexcept { return entries_.get(); }
    [[nodiscard]] const char* const* end() const noexcept { return filled_; }
    // Drops the entries before `keep` (which lies in [begin(), end()]) and indexes the next part of
    // the text behind those that remain; returns where the entry at `keep` now stands. When the
    // index is complete, changes nothing and returns `keep`.
    [[nodiscard]] const char* const* advance(const char* const* keep);

    // Whether the whole text has been indexed (or indexing stopped, valid() being false).
    [[nodiscard]] bool complete() const noexcept { return complete_; }
    // False once the text is known not to be UTF-8, to hold a control byte in a string, or to end
    // inside a string.
    [[nodiscard]] bool valid() const noexcept { return valid_; }

    // What the end entries point at.
    [[nodiscard]] static const char* end_mark() noexcept;

    // What one 64-byte block carries over to the next.
    struct Carry {
        std::uint64_t escaped = 0;                    // bit 0: the block's first byte is escaped
        std::uint64_t in_string = 0;                  // all ones when the block starts inside a string
        std::uint64_t in_scalar = 0;                  // bit 0: the byte before the block belongs to a scalar run
        const unsigned char* utf8_checked = nullptr;  // where the UTF-8 check goes on
        const unsigned char* text_end = nullptr;
        bool valid = true;
    };

private:
    // Indexes the next parts of the text until kLookahead entries are at hand or the text ends.
    void fill();
    void fill_part();

    std::string_view text_;
    Kernel kernel_;
    std::size_t capacity_ = 0;
    std::unique_ptr<const char*[]> entries_;
    const char** filled_ = nullptr;
    std::size_t next_block_ = 0;  // the first block not yet indexed
    Carry carry_;
    bool complete_ = false;
    bool valid_ = true;
};

}  // namespace admin_cli::json
