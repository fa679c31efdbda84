// The structural index, 64 bytes at a time.
//
// Each kernel classifies the 64 bytes of a block into bit masks (bit i for byte i): quotes,
// backslashes, whitespace, the six structural characters, bytes below 0x20 and bytes from 0x80 up.
// The rest works on those masks alike for every kernel: which quotes are escaped (those after an
// odd run of backslashes, a run that may begin in an earlier block), which bytes lie inside strings
// (the running XOR of the quotes), where runs of scalar characters start, and the entries, written
// eight at a time. Blocks with bytes from 0x80 up are checked for UTF-8 from their first such byte,
// sequence by sequence, with the project's one UTF-8 rule; a sequence may run into the next block.
#include "json/structural.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "json/utf8.hpp"

namespace admin_cli::json {

namespace {

constexpr std::size_t kBlockSize = 64;
// The blocks indexed per call of fill(): 2 KB of text, at most 2,048 entries (16 KB), so that a
// reader touches few pages for its index whatever the length of the text.
constexpr std::size_t kBlocksPerFill = 32;
// Room behind the entries of a fill: eight entries written at once may run seven past the last.
constexpr std::size_t kSlack = 8;

const char kEndMark[1] = {'\0'};

struct Masks {
    std::uint64_t quote = 0;
    std::uint64_t backslash = 0;
    std::uint64_t whitespace = 0;
    std::uint64_t op = 0;       // { } [ ] : ,
    std::uint64_t control = 0;  // below 0x20
    std::uint64_t high = 0;     // from 0x80 up
};

// The portable kernel: one table lookup per byte.
enum Class : std::uint8_t { kQuote = 1, kBackslash = 2, kSpace = 4, kOp = 8, kControl = 16, kHigh = 32 };

constexpr std::array<std::uint8_t, 256> kClass = [] {
    std::array<std::uint8_t, 256> table{};
    for (int c = 0; c < 0x20; ++c) table[static_cast<std::size_t>(c)] = kControl;
    for (int c = 0x80; c < 0x100; ++c) table[static_cast<std::size_t>(c)] = kHigh;
    table['"'] = kQuote;
    table['\\'] = kBackslash;
    table[' '] = kSpace;
    table['\t'] = table['\n'] = table['\r'] = kSpace | kControl;
    for (const unsigned char c : {'{', '}', '[', ']', ':', ','}) table[c] = kOp;
    return table;
}();

Masks classify_portable(const char* p) noexcept {
    Masks m;
    for (std::size_t i = 0; i < kBlockSize; ++i) {
        const std::uint8_t c = kClass[static_cast<unsigned char>(p[i])];
        const std::uint64_t bit = std::uint64_t{1} << i;
        if (c & kQuote) m.quote |= bit;
        if (c & kBackslash) m.backslash |= bit;
        if (c & kSpace) m.whitespace |= bit;
        if (c & kOp) m.op |= bit;
        if (c & kControl) m.control |= bit;
        if (c & kHigh) m.high |= bit;
    }
    return m;
}

// The bits of `quotes` from the lowest to bit i, XORed together, for every i.
[[gnu::always_inline]] inline std::uint64_t prefix_xor(std::uint64_t bits) noexcept {
    bits ^= bits << 1;
    bits ^= bits << 2;
    bits ^= bits << 4;
    bits ^= bits << 8;
    bits ^= bits << 16;
    bits ^= bits << 32;
    return bits;
}

// The bytes escaped by a backslash: each byte right after an odd run of backslashes.
[[gnu::always_inline]] inline std::uint64_t escaped_bytes(std::uint64_t backslash, std::uint64_t& carry) noexcept {
    if ((backslash | carry) == 0) return 0;
    constexpr std::uint64_t kEven = 0x5555555555555555;
    // A backslash that is itself escaped starts nothing.
    backslash &= ~carry;
    const std::uint64_t follows_escape = backslash << 1 | carry;
    // Runs that start on an odd bit, added to the backslashes, carry out of their run at the bit
    // after it; the parity of that bit tells the parity of the run.
    const std::uint64_t odd_starts = backslash & ~kEven & ~follows_escape;
    std::uint64_t sums = 0;
    carry = __builtin_add_overflow(odd_starts, backslash, &sums) ? 1 : 0;
    const std::uint64_t invert = sums << 1;
    return (kEven ^ invert) & follows_escape;
}

// Writes an entry for each set bit of `bits`, eight at a time.
[[gnu::always_inline]] inline const char** write_entries(std::uint64_t bits, const char* base,
                                                         const char** out) noexcept {
    if (bits == 0) return out;
    const char** const next = out + std::popcount(bits);
    do {
        for (int i = 0; i < 8; ++i) {
            // Bit 63 set keeps the count defined once `bits` runs out (entries past `next` are
            // overwritten later).
            out[i] = base + __builtin_ctzll(bits | std::uint64_t{1} << 63);
            bits &= bits - 1;
        }
        out += 8;
    } while (out < next);
    return next;
}

// Checks the UTF-8 of the block at `base` from its first byte from 0x80 up that an earlier
// sequence did not cover.
[[gnu::noinline]] void check_utf8(std::uint64_t high, const char* base, StructuralIndex::Carry& carry) noexcept {
    const auto* const block = reinterpret_cast<const unsigned char*>(base);
    const unsigned char* p = std::max(carry.utf8_checked, block);
    for (;;) {
        const std::size_t at = static_cast<std::size_t>(p - block);
        if (at >= kBlockSize) break;
        const std::uint64_t rest = high & (~std::uint64_t{0} << at);
        if (rest == 0) {
            p = block + kBlockSize;
            break;
        }
        p = block + std::countr_zero(rest);
        const std::size_t length = utf8::sequence_length(p, carry.text_end);
        if (length == 0) {
            carry.valid = false;
            break;
        }
        p += length;
    }
    carry.utf8_checked = p;
}

// Everything after the classification of the block at `base` but the writing, for every kernel:
// the bits of the bytes that get an entry.
[[gnu::always_inline]] inline std::uint64_t entry_bits(const Masks& m, const char* base,
                                                       StructuralIndex::Carry& carry) noexcept {
    const std::uint64_t escaped = escaped_bytes(m.backslash, carry.escaped);
    const std::uint64_t quote = m.quote & ~escaped;
    const std::uint64_t in_string = prefix_xor(quote) ^ carry.in_string;  // from an opening quote to its close
    carry.in_string = static_cast<std::uint64_t>(static_cast<std::int64_t>(in_string) >> 63);
    const std::uint64_t inside = in_string & ~quote;
    const std::uint64_t outside = ~(in_string | quote);
    const std::uint64_t scalar = outside & ~(m.op | m.whitespace);
    const std::uint64_t scalar_starts = scalar & ~(scalar << 1 | carry.in_scalar);
    carry.in_scalar = scalar >> 63;
    if ((inside & m.control) != 0) carry.valid = false;
    if (m.high != 0) check_utf8(m.high, base, carry);
    return (m.op & outside) | quote | scalar_starts | (m.backslash & ~escaped & inside);
}

// One kernel's pass over `blocks` blocks read at `data` and standing in the text at `base` (the
// same place but for the last, padded block). Returns the end of the entries written.
using IndexBlocks = const char** (*)(const char* data, const char* base, std::size_t blocks,
                                     StructuralIndex::Carry& carry, const char** out);

// The pass of a kernel that needs no instructions beyond the build's own (the portable one, SSE2).
// The wider kernels spell the same loop out under their target attributes.
template <Masks (*classify)(const char*) noexcept>
const char** index_with(const char* data, const char* base, std::size_t blocks, StructuralIndex::Carry& carry,
                        const char** out) {
    for (std::size_t i = 0; i < blocks; ++i) {
        const char* const at = base + i * kBlockSize;
        out = write_entries(entry_bits(classify(data + i * kBlockSize), at, carry), at, out);
    }
    return out;
}

#if defined(__x86_64__)

// SSE2, every x86-64: four 16-byte parts. Bytes from 0x80 up are negative to the signed compare,
// so `below 0x20` is taken apart from them.
[[gnu::always_inline]] inline Masks classify_sse2(const char* p) noexcept {
    Masks m;
    for (int part = 0; part < 4; ++part) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * part));
        const auto bits = [&](__m128i x) {
            return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(x))) << (16 * part);
        };
        const __m128i folded = _mm_or_si128(v, _mm_set1_epi8(0x20));  // [ ] to { }
        m.quote |= bits(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')));
        m.backslash |= bits(_mm_cmpeq_epi8(v, _mm_set1_epi8('\\')));
        m.whitespace |= bits(
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\t'))),
                         _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\r')))));
        m.op |= bits(_mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(folded, _mm_set1_epi8('{')), _mm_cmpeq_epi8(folded, _mm_set1_epi8('}'))),
            _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(':')), _mm_cmpeq_epi8(v, _mm_set1_epi8(',')))));
        const std::uint64_t high = bits(v);
        m.high |= high;
        m.control |= bits(_mm_cmplt_epi8(v, _mm_set1_epi8(0x20))) & ~high;
    }
    return m;
}

// The 32 byte flags of `x` as bits `shift` to `shift` + 31.
[[gnu::always_inline, gnu::target("avx2")]] inline std::uint64_t movemask_avx2(__m256i x, int shift) noexcept {
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(x))) << shift;
}

// Whitespace and the structural characters by table lookup on the low four bits (of the byte, and
// of the byte with bit 5 set, which folds `[` `]` onto `{` `}`): a byte is of the class when the
// table holds it at its low four bits. Entries of 0x80 match no byte; bytes from 0x80 up look up
// 0. The fold also gives 0x0C and 0x1A, which the control mask takes out again.
constexpr char kNo = static_cast<char>(0x80);
constexpr char kWhitespaceLookup[16] = {' ', kNo,  kNo,  kNo, kNo, kNo,  kNo, kNo,
                                        kNo, '\t', '\n', kNo, kNo, '\r', kNo, kNo};
constexpr char kOpLookup[16] = {kNo, kNo, kNo, kNo, kNo, kNo, kNo, kNo, kNo, kNo, ':', '{', ',', '}', kNo, kNo};

// A lookup repeated for each 16-byte lane of a 64-byte register (the lookup works lane by lane).
struct alignas(64) LaneTable {
    char bytes[64];
};
constexpr LaneTable repeated(const char (&lookup)[16]) {
    LaneTable table{};
    for (std::size_t i = 0; i < 64; ++i) table.bytes[i] = lookup[i % 16];
    return table;
}
constexpr LaneTable kWhitespaceTable = repeated(kWhitespaceLookup);
constexpr LaneTable kOpTable = repeated(kOpLookup);

// AVX2: two 32-byte halves.
[[gnu::always_inline, gnu::target("avx2,bmi,bmi2,popcnt")]] inline Masks classify_avx2(const char* p) noexcept {
    const __m256i whitespace_table = _mm256_load_si256(reinterpret_cast<const __m256i*>(kWhitespaceTable.bytes));
    const __m256i op_table = _mm256_load_si256(reinterpret_cast<const __m256i*>(kOpTable.bytes));
    Masks m;
    for (int half = 0; half < 2; ++half) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * half));
        const int shift = 32 * half;
        const __m256i folded = _mm256_or_si256(v, _mm256_set1_epi8(0x20));
        m.quote |= movemask_avx2(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('"')), shift);
        m.backslash |= movemask_avx2(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('\\')), shift);
        m.whitespace |= movemask_avx2(_mm256_cmpeq_epi8(v, _mm256_shuffle_epi8(whitespace_table, v)), shift);
        m.op |= movemask_avx2(_mm256_cmpeq_epi8(folded, _mm256_shuffle_epi8(op_table, folded)), shift);
        const std::uint64_t high = movemask_avx2(v, shift);
        m.high |= high;
        m.control |= movemask_avx2(_mm256_cmpgt_epi8(_mm256_set1_epi8(0x20), v), shift) & ~high;
    }
    m.op &= ~m.control;
    return m;
}

[[gnu::target("avx2,bmi,bmi2,popcnt")]] const char** index_avx2(const char* data, const char* base, std::size_t blocks,
                                                                StructuralIndex::Carry& carry, const char** out) {
    for (std::size_t i = 0; i < blocks; ++i) {
        const char* const at = base + i * kBlockSize;
        out = write_entries(entry_bits(classify_avx2(data + i * kBlockSize), at, carry), at, out);
    }
    return out;
}

// AVX-512 (F, BW and VBMI2): the whole block in one register, each compare giving its 64-bit mask.
[[gnu::always_inline, gnu::target("avx512f,avx512bw,avx512vbmi2,bmi,bmi2,popcnt")]] inline Masks classify_avx512(
    const char* p) noexcept {
    const __m512i whitespace_table = _mm512_load_si512(kWhitespaceTable.bytes);
    const __m512i op_table = _mm512_load_si512(kOpTable.bytes);
    const __m512i v = _mm512_loadu_si512(p);
    const __m512i folded = _mm512_or_si512(v, _mm512_set1_epi8(0x20));
    Masks m;
    m.quote = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('"'));
    m.backslash = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('\\'));
    m.whitespace = _mm512_cmpeq_epi8_mask(v, _mm512_shuffle_epi8(whitespace_table, v));
    m.control = _mm512_cmplt_epu8_mask(v, _mm512_set1_epi8(0x20));
    m.op = _mm512_cmpeq_epi8_mask(folded, _mm512_shuffle_epi8(op_table, folded)) & ~m.control;
    m.high = _mm512_movepi8_mask(v);
    return m;
}

// The entries of a block at once: the positions of the set bits packed into bytes, then widened
// eight at a time to pointers.
constexpr LaneTable kByteIndex = [] {
    LaneTable table{};
    for (std::size_t i = 0; i < 64; ++i) table.bytes[i] = static_cast<char>(i);
    return table;
}();

[[gnu::always_inline, gnu::target("avx512f,avx512bw,avx512vbmi2,bmi,bmi2,popcnt")]] inline const char**
write_entries_avx512(std::uint64_t bits, const char* base, const char** out) noexcept {
    if (bits == 0) return out;
    alignas(64) unsigned char positions[64];
    _mm512_store_si512(positions, _mm512_maskz_compress_epi8(bits, _mm512_load_si512(kByteIndex.bytes)));
    const __m512i at = _mm512_set1_epi64(reinterpret_cast<long long>(base));
    const int count = std::popcount(bits);
    for (int i = 0; i < count; i += 8) {
        const __m512i offsets =
            _mm512_maskz_cvtepu8_epi64(0xFF, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(positions + i)));
        _mm512_storeu_si512(out + i, _mm512_add_epi64(offsets, at));
    }
    return out + count;
}

[[gnu::target("avx512f,avx512bw,avx512vbmi2,bmi,bmi2,popcnt")]] const char** index_avx512(
    const char* data, const char* base, std::size_t blocks, StructuralIndex::Carry& carry, const char** out) {
    for (std::size_t i = 0; i < blocks; ++i) {
        const char* const at = base + i * kBlockSize;
        out = write_entries_avx512(entry_bits(classify_avx512(data + i * kBlockSize), at, carry), at, out);
    }
    return out;
}

#endif

IndexBlocks kernel_function(Kernel kernel) noexcept {
    switch (kernel) {
#if defined(__x86_64__)
        case Kernel::kSse2: return index_with<classify_sse2>;
        case Kernel::kAvx2: return index_avx2;
        case Kernel::kAvx512: return index_avx512;
#endif
        default: return index_with<classify_portable>;
    }
}

constexpr std::uint8_t kUnchosen = 0xFF;
std::atomic<std::uint8_t> chosen_kernel{kUnchosen};

Kernel widest_supported() noexcept {
    for (auto it = std::rbegin(kKernels); it != std::rend(kKernels); ++it) {
        if (kernel_supported(*it)) return *it;
    }
    return Kernel::kPortable;
}

}  // namespace

std::string_view kernel_name(Kernel kernel) noexcept {
    switch (kernel) {
        case Kernel::kPortable: return "portable";
        case Kernel::kSse2: return "sse2";
        case Kernel::kAvx2: return "avx2";
        case Kernel::kAvx512: return "avx512";
    }
    return "portable";
}

bool kernel_supported(Kernel kernel) noexcept {
    switch (kernel) {
        case Kernel::kPortable: return true;
#if defined(__x86_64__)
        case Kernel::kSse2: return true;
        case Kernel::kAvx2:
            __builtin_cpu_init();
            return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
                   __builtin_cpu_supports("popcnt");
        case Kernel::kAvx512:
            __builtin_cpu_init();
            return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                   __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("bmi") &&
                   __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
#endif
        default: return false;
    }
}

Kernel active_kernel() noexcept {
    std::uint8_t k = chosen_kernel.load(std::memory_order_relaxed);
    if (k == kUnchosen) {
        k = static_cast<std::uint8_t>(widest_supported());
        chosen_kernel.store(k, std::memory_order_relaxed);
    }
    return static_cast<Kernel>(k);
}

bool force_kernel(Kernel kernel) noexcept {
    if (!kernel_supported(kernel)) return false;
    chosen_kernel.store(static_cast<std::uint8_t>(kernel), std::memory_order_relaxed);
    return true;
}

const char* StructuralIndex::end_mark() noexcept { return kEndMark; }

StructuralIndex::StructuralIndex(std::string_view text, Kernel kernel) : text_(text), kernel_(kernel) {
    const std::size_t blocks = std::min((text.size() + kBlockSize - 1) / kBlockSize, kBlocksPerFill);
    // What stays from the last fill, a fill's entries, the slack of the last write, the end entries.
    capacity_ = kLookahead + blocks * kBlockSize + kSlack + kLookahead;
    entries_ = std::make_unique_for_overwrite<const char*[]>(capacity_);
    filled_ = entries_.get();
    carry_.utf8_checked = reinterpret_cast<const unsigned char*>(text.data());
    carry_.text_end = carry_.utf8_checked + text.size();
    fill();
}

const char* const* StructuralIndex::advance(const char* const* keep) {
    if (complete_) return keep;
    const std::size_t kept = static_cast<std::size_t>(filled_ - keep);
    std::memmove(entries_.get(), keep, kept * sizeof(const char*));
    filled_ = entries_.get() + kept;
    fill();
    return entries_.get();
}

void StructuralIndex::fill() {
    // A long string gives no entries: parts are indexed until the reader's lookahead is at hand.
    do {
        fill_part();
    } while (!complete_ && static_cast<std::size_t>(filled_ - entries_.get()) < kLookahead);
}

void StructuralIndex::fill_part() {
    const std::size_t full_blocks = text_.size() / kBlockSize;
    const std::size_t all_blocks = (text_.size() + kBlockSize - 1) / kBlockSize;
    const std::size_t stop = std::min(next_block_ + kBlocksPerFill, all_blocks);
    const IndexBlocks index = kernel_function(kernel_);
    const char** const start = filled_;
    const char** out = filled_;
    const std::size_t whole = std::min(stop, full_blocks) - std::min(next_block_, full_blocks);
    if (whole > 0) {
        const char* const at = text_.data() + next_block_ * kBlockSize;
        out = index(at, at, whole, carry_, out);
    }
    if (stop > full_blocks && next_block_ <= full_blocks) {
        // The last, partial block, read from a copy padded with spaces.
        alignas(kBlockSize) char padded[kBlockSize];
        const std::size_t offset = full_blocks * kBlockSize;
        std::memset(padded, ' ', kBlockSize);
        std::memcpy(padded, text_.data() + offset, text_.size() - offset);
        out = index(padded, text_.data() + offset, 1, carry_, out);
    }
    next_block_ = stop;
    if (next_block_ == all_blocks) {
        complete_ = true;
        if (carry_.in_string != 0) carry_.valid = false;
    }
    if (!carry_.valid) {
        // Nothing of this fill is given: the reader stops at the end entries that follow those kept.
        valid_ = false;
        complete_ = true;
        out = start;
    }
    if (complete_) {
        for (std::size_t i = 0; i < kLookahead; ++i) out[i] = kEndMark;
        out += kLookahead;
    }
    filled_ = out;
}

}  // namespace admin_cli::json
