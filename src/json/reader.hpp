// A pull reader over one JSON text (RFC 8259, strict): the caller asks for the kind of the next
// value and reads it with a typed read, walks arrays and objects member by member, and skips
// what it does not want. No tree is built; strings decode straight into the caller's buffers.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "json/error.hpp"

namespace admin_cli::json {

// The kinds of JSON value, told by a value's first character.
enum class Kind : std::uint8_t { kNull, kBoolean, kNumber, kString, kArray, kObject };

// How a number is written: an integer without fraction and exponent within 0..2^64-1 is
// kUnsigned; one within -2^63..-1 is kNegative; anything else (a fraction, an exponent, an
// integer outside those ranges, or `-0`) is kFloat.
enum class NumberKind : std::uint8_t { kUnsigned, kNegative, kFloat };

struct Number {
    NumberKind kind = NumberKind::kUnsigned;
    std::uint64_t unsigned_value = 0;  // kUnsigned
    std::int64_t negative_value = 0;   // kNegative
    double float_value = 0;            // kFloat: the nearest double (tiny numbers become 0)
    std::string_view text;             // as written; points into the reader's text
};

// A string as it stands in the text, already validated (escapes, surrogate pairs, control
// characters, UTF-8). `raw` points into the reader's text and holds the bytes between the quotes.
struct StringToken {
    std::string_view raw;
    bool has_escape = false;       // false: `raw` is the decoded text as it stands
    std::size_t close_offset = 0;  // byte offset of the closing quote
};

namespace detail {

constexpr std::array<bool, 256> kWhitespace = [] {
    std::array<bool, 256> table{};
    table[' '] = table['\t'] = table['\n'] = table['\r'] = true;
    return table;
}();

constexpr bool is_string_stop(unsigned char c) noexcept { return c == '"' || c == '\\' || c < 0x20 || c >= 0x80; }

// Scanning 16 bytes at a time: each function below returns a mask with bit i set when byte i of
// the 16 at `p` is of interest (memory order). With SSE2 (every x86-64) the 16 bytes are tested
// at once; elsewhere a plain loop gives the same mask.
constexpr std::ptrdiff_t kBlock = 16;

// The bytes that are not JSON whitespace.
inline std::uint32_t non_whitespace_mask(const char* p) noexcept {
#if defined(__SSE2__)
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i space = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\t')));
    const __m128i line = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\r')));
    return ~static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_or_si128(space, line))) & 0xFFFF;
#else
    std::uint32_t mask = 0;
    for (int i = 0; i < kBlock; ++i) mask |= std::uint32_t{!kWhitespace[static_cast<unsigned char>(p[i])]} << i;
    return mask;
#endif
}

// The bytes that end a plain run inside a string: `"`, `\`, a byte below 0x20 or a non-ASCII byte.
inline std::uint32_t string_stop_mask(const char* p) noexcept {
#if defined(__SSE2__)
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i quote = _mm_cmpeq_epi8(v, _mm_set1_epi8('"'));
    const __m128i backslash = _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'));
    // A signed compare: bytes from 0x80 up are negative, so they count as below 0x20 too.
    const __m128i low = _mm_cmplt_epi8(v, _mm_set1_epi8(0x20));
    return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(quote, backslash), low)));
#else
    std::uint32_t mask = 0;
    for (int i = 0; i < kBlock; ++i) mask |= std::uint32_t{is_string_stop(static_cast<unsigned char>(p[i]))} << i;
    return mask;
#endif
}

// The bytes that are `\`.
inline std::uint32_t backslash_mask(const char* p) noexcept {
#if defined(__SSE2__)
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))));
#else
    std::uint32_t mask = 0;
    for (int i = 0; i < kBlock; ++i) mask |= std::uint32_t{p[i] == '\\'} << i;
    return mask;
#endif
}

// kEscaped[c]: the character that the two-character escape `\c` stands for, or 0 where `\c` is
// none (`\u` among them).
constexpr auto kEscaped = [] {
    std::array<char, 256> table{};
    table['"'] = '"';
    table['\\'] = '\\';
    table['/'] = '/';
    table['b'] = '\b';
    table['f'] = '\f';
    table['n'] = '\n';
    table['r'] = '\r';
    table['t'] = '\t';
    return table;
}();

// kKindOf[c]: the Kind of a value that starts with character c, or kNotAValue.
constexpr std::uint8_t kNotAValue = 0xFF;
constexpr auto kKindOf = [] {
    std::array<std::uint8_t, 256> table{};
    table.fill(kNotAValue);
    table['n'] = static_cast<std::uint8_t>(Kind::kNull);
    table['t'] = table['f'] = static_cast<std::uint8_t>(Kind::kBoolean);
    table['"'] = static_cast<std::uint8_t>(Kind::kString);
    table['['] = static_cast<std::uint8_t>(Kind::kArray);
    table['{'] = static_cast<std::uint8_t>(Kind::kObject);
    table['-'] = static_cast<std::uint8_t>(Kind::kNumber);
    for (char c = '0'; c <= '9'; ++c) table[static_cast<unsigned char>(c)] = static_cast<std::uint8_t>(Kind::kNumber);
    return table;
}();

// When the ten bytes at `p` start an integer of one to nine digits without sign, fraction or
// exponent: sets `value` and returns the end of the integer. Otherwise returns nullptr.
[[gnu::always_inline]] inline const char* small_unsigned_end(const char* p, std::uint32_t& value) noexcept {
    std::uint32_t digit = static_cast<std::uint32_t>(static_cast<unsigned char>(*p)) - '0';
    if (digit > 9) return nullptr;
    std::uint32_t result = digit;
    ++p;
    if (result != 0) {
        for (int i = 1; i < 9; ++i, ++p) {
            digit = static_cast<std::uint32_t>(static_cast<unsigned char>(*p)) - '0';
            if (digit > 9) break;
            result = result * 10 + digit;
        }
    }
    const char after = *p;
    if ((after >= '0' && after <= '9') || after == '.' || after == 'e' || after == 'E') return nullptr;
    value = result;
    return p;
}

}  // namespace detail

// Reads one JSON text front to back. Every read returns false on failure and leaves the first
// error in error(); after a failure the reader must not be used further. The text must outlive
// the reader and every view the reader hands out.
//
// Each value read skips the whitespace before it. A caller walks an array as
//     enter_array(); for (first = true; next_element(first, more) && more; first = false) <read one>
// and an object as
//     enter_object(); for (...; next_key(first, more, key) && more; ...) { colon(); <read one> }
// checking each result.
class Reader {
public:
    // The deepest nesting of arrays and objects that the reader accepts.
    static constexpr std::size_t kMaxDepth = 1024;

    explicit Reader(std::string_view text) noexcept;

    [[nodiscard]] std::string_view text() const noexcept { return {begin_, static_cast<std::size_t>(end_ - begin_)}; }
    // The byte offset where the reader stands: after peek(), the first character of the value.
    [[nodiscard]] std::size_t offset() const noexcept { return static_cast<std::size_t>(pos_ - begin_); }
    // The byte offset of the `]` or `}` that the last next_element, next_key or end_array consumed.
    [[nodiscard]] std::size_t close_offset() const noexcept { return close_offset_; }
    // Moves the reader to byte `offset` of its text with `depth` arrays and objects open around it,
    // for a reader that finds its way through the text by other means and hands this one the parts
    // to check there (IndexedReader). Reads that then fail leave their error as usual.
    void seek(std::size_t offset, std::size_t depth) noexcept {
        pos_ = begin_ + offset;
        depth_ = depth;
    }
    // The first error; meaningful once a read has returned false.
    [[nodiscard]] const SyntaxError& error() const noexcept { return error_; }

    // Tells the kind of the next value from its first character, without reading it. Fails at
    // the end of the text (kUnexpectedEnd) and where no value can start (kExpectedValue).
    [[nodiscard]] bool peek(Kind& kind) {
        // Inline: a value's kind follows from its first character through one table lookup.
        skip_whitespace();
        const std::uint8_t k = pos_ == end_ ? detail::kNotAValue : detail::kKindOf[static_cast<unsigned char>(*pos_)];
        kind = k == detail::kNotAValue ? Kind::kNull : static_cast<Kind>(k);  // set on failure too, unread
        return k != detail::kNotAValue || fail_peek();
    }

    // Typed reads of the next value. Each fails when the value is malformed or of another kind.
    [[nodiscard]] bool read_null();
    [[nodiscard]] bool read_bool(bool& value) {
        skip_whitespace();
        if (end_ - pos_ >= 5) {
            if (std::memcmp(pos_, "true", 4) == 0) {
                value = true;
                pos_ += 4;
                return true;
            }
            if (std::memcmp(pos_, "false", 5) == 0) {
                value = false;
                pos_ += 5;
                return true;
            }
        }
        return read_bool_slow(value);
    }
    // A finite number beyond the range of a double fails with kNumberTooLarge.
    [[nodiscard]] bool read_number(Number& number);
    // When the next value is an integer of one to nine digits without sign, fraction or exponent,
    // reads it into `value` and returns true. Otherwise reads nothing, records no error and
    // returns false; read_number then reads the value or tells what is wrong with it.
    [[nodiscard, gnu::always_inline]] bool read_small_unsigned(std::uint32_t& value) noexcept {
        skip_whitespace();
        if (end_ - pos_ < 10) return false;  // nine digits and the character after them
        const char* const after = detail::small_unsigned_end(pos_, value);
        if (after == nullptr) return false;
        pos_ = after;
        return true;
    }
    // Replaces `out` with the decoded text of the next string.
    [[nodiscard]] bool read_string(std::string& out) {
        skip_whitespace();
        if (const char* const close = plain_string_close()) {
            out.assign(pos_ + 1, close);
            pos_ = close + 1;
            return true;
        }
        return read_string_slow(out);
    }
    // Validates the next string without decoding it; see decode().
    [[nodiscard]] bool read_string_token(StringToken& token);
    // Replaces `out` with the decoded text of `token`, which must come from a Reader. A text with
    // escapes is decoded in `out`'s own storage when that holds the text as written.
    static void decode(const StringToken& token, std::string& out);

    // Arrays: enter_array consumes `[`. next_element sets `more` to whether an element follows
    // (false once it has consumed the closing `]`); `first` is true for the call right after
    // enter_array. A comma right before `]` is kTrailingComma.
    [[nodiscard]] bool enter_array() { return enter('[') || enter_array_slow(); }
    [[nodiscard]] bool next_element(bool first, bool& more) {
        // Inline: a comma and the next element, or the closing bracket, the usual cases.
        skip_whitespace();
        if (pos_ != end_) {
            if (*pos_ == ']') {
                close_offset_ = offset();
                ++pos_;
                --depth_;
                more = false;
                return true;
            }
            if (first) {
                more = true;
                return true;
            }
            if (*pos_ == ',') {
                const char* const comma = pos_++;
                skip_whitespace();
                if (pos_ != end_ && *pos_ != ']') {
                    more = true;
                    return true;
                }
                pos_ = comma;
            }
        }
        return next_element_slow(first, more);
    }
    // Requires the array to end now, after the elements that the caller wanted: consumes `]`, or
    // fails with kTrailingComma (only a comma before `]`) or kTrailingCharacters, at the first
    // character that should not be there.
    [[nodiscard]] bool end_array();

    // Objects: enter_object consumes `{`. next_key sets `more` and, when true, reads the next key
    // into `key` (repeated keys come again); the caller then calls colon() and reads or skips the
    // member's value.
    [[nodiscard]] bool enter_object() { return enter('{') || enter_object_slow(); }
    [[nodiscard, gnu::always_inline]] bool next_key(bool first, bool& more, StringToken& key) {
        // Inline: the comma, the whitespace and a short plain key, the usual member; the rest
        // (longer or escaped keys, every error) goes to next_key_slow from where the call began.
        const char* const start = pos_;
        skip_whitespace();
        if (pos_ != end_ && *pos_ == '}') {
            close_offset_ = offset();
            ++pos_;
            --depth_;
            more = false;
            return true;
        }
        bool key_due = first;  // the key may start here: first, or after the comma
        if (!first && pos_ != end_ && *pos_ == ',') {
            ++pos_;
            skip_whitespace();
            key_due = true;
        }
        if (const char* const close = key_due ? plain_string_close() : nullptr) {
            key.raw = std::string_view(pos_ + 1, static_cast<std::size_t>(close - pos_ - 1));
            key.has_escape = false;
            key.close_offset = static_cast<std::size_t>(close - begin_);
            pos_ = close + 1;
            more = true;
            return true;
        }
        pos_ = start;
        return next_key_slow(first, more, key);
    }
    [[nodiscard, gnu::always_inline]] bool colon() {
        skip_whitespace();
        if (pos_ == end_ || *pos_ != ':') return fail_unexpected(Error::kExpectedColon);
        ++pos_;
        return true;
    }

    // Skips the next value with everything nested in it, requiring it to be well-formed. Uses no
    // recursion: nesting is bounded by kMaxDepth alone.
    [[nodiscard]] bool skip_value() {
        skip_whitespace();
        if (const char* const close = plain_string_close()) {
            pos_ = close + 1;
            return true;
        }
        return skip_value_slow();
    }

    // Requires that only whitespace remains; otherwise kTrailingCharacters at the first other
    // character.
    [[nodiscard]] bool finish();

private:
    // The error of peek() where no value starts.
    bool fail_peek();
    bool fail(Error code, const char* at, std::uint32_t detail = 0);
    bool next_member(bool first, bool& more, char close, Error missing_comma);
    // Fails with `code`, or with kInvalidUtf8 when the byte at pos_ starts no UTF-8 character.
    bool fail_unexpected(Error code);
    // Skips whitespace. Most tokens follow the one before directly, so that case is tested here,
    // inline, and only actual whitespace goes to skip_whitespace_run.
    [[gnu::always_inline]] void skip_whitespace() noexcept {
        if (pos_ != end_ && static_cast<unsigned char>(*pos_) > ' ') return;
        if (end_ - pos_ >= detail::kBlock) {
            if (*pos_ == ' ' && static_cast<unsigned char>(pos_[1]) > ' ') {
                ++pos_;
                return;
            }
            if (const std::uint32_t stops = detail::non_whitespace_mask(pos_)) {
                pos_ += std::countr_zero(stops);
                return;
            }
        }
        skip_whitespace_run();
    }
    // Where the reader stands at a string whose first 32 bytes hold its closing quote and, before
    // it, only ASCII characters from U+0020 up other than `\`: that quote. Otherwise nullptr.
    [[nodiscard, gnu::always_inline]] const char* plain_string_close() const noexcept {
        constexpr std::ptrdiff_t kWindow = 2 * detail::kBlock;
        if (end_ - pos_ <= kWindow || *pos_ != '"') return nullptr;
        const std::uint32_t stops =
            detail::string_stop_mask(pos_ + 1) | detail::string_stop_mask(pos_ + 1 + detail::kBlock) << 16;
        if (stops == 0) return nullptr;
        const char* const stop = pos_ + 1 + std::countr_zero(stops);
        return *stop == '"' ? stop : nullptr;
    }
    // Consumes `open` when it comes next and the nesting limit allows another level; otherwise
    // reads nothing and returns false (the _slow form then reports why).
    bool enter(char open) noexcept {
        skip_whitespace();
        if (pos_ == end_ || *pos_ != open || depth_ >= kMaxDepth) return false;
        ++depth_;
        ++pos_;
        return true;
    }
    bool enter_array_slow();
    bool enter_object_slow();
    bool next_element_slow(bool first, bool& more);
    bool read_bool_slow(bool& value);
    bool read_string_slow(std::string& out);
    bool next_key_slow(bool first, bool& more, StringToken& key);
    bool skip_value_slow();
    // The parts of skip_value_slow, which holds the containers it is in on a SkipStack: an opening
    // bracket or brace at pos_ (`empty`: the container closed at once), the key of a member and
    // its colon, a scalar at pos_, and the closing and commas after a complete value (`more`:
    // another value follows; false when the skipped value has ended).
    struct SkipStack;
    [[gnu::always_inline]] bool open_skipped(SkipStack& stack, bool& empty);
    [[gnu::always_inline]] bool skipped_key();
    [[gnu::always_inline]] bool skip_scalar();
    [[gnu::always_inline]] bool close_skipped(SkipStack& stack, bool& more);
    void skip_whitespace_run() noexcept;
    bool expect_literal(std::string_view literal);
    bool scan_string(StringToken& token);
    bool scan_escape();
    bool read_hex4(const char* at, std::uint32_t& unit);
    bool scan_number(Number& number);
    bool push();

    const char* begin_;
    const char* pos_;
    const char* end_;
    std::size_t depth_ = 0;
    std::size_t close_offset_ = 0;
    SyntaxError error_;
};

}  // namespace admin_cli::json
