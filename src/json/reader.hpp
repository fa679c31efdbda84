// A pull reader over one JSON text (RFC 8259, strict): the caller asks for the kind of the next
// value and reads it with a typed read, walks arrays and objects member by member, and skips
// what it does not want. No tree is built; strings decode straight into the caller's buffers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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
    bool has_escape = false;   // false: `raw` is the decoded text as it stands
    std::size_t close_offset = 0;  // byte offset of the closing quote
};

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
    // The first error; meaningful once a read has returned false.
    [[nodiscard]] const SyntaxError& error() const noexcept { return error_; }

    // Tells the kind of the next value from its first character, without reading it. Fails at
    // the end of the text (kUnexpectedEnd) and where no value can start (kExpectedValue).
    [[nodiscard]] bool peek(Kind& kind) {
        // Inline: a value's kind follows from its first character through one table lookup.
        skip_whitespace();
        const std::uint8_t k = pos_ == end_ ? kNotAValue : kKindOf[static_cast<unsigned char>(*pos_)];
        kind = k == kNotAValue ? Kind::kNull : static_cast<Kind>(k);  // set on failure too, unread
        return k != kNotAValue || fail_peek();
    }

    // Typed reads of the next value. Each fails when the value is malformed or of another kind.
    [[nodiscard]] bool read_null();
    [[nodiscard]] bool read_bool(bool& value);
    // A finite number beyond the range of a double fails with kNumberTooLarge.
    [[nodiscard]] bool read_number(Number& number);
    // Replaces `out` with the decoded text of the next string.
    [[nodiscard]] bool read_string(std::string& out);
    // Validates the next string without decoding it; see decode().
    [[nodiscard]] bool read_string_token(StringToken& token);
    // Replaces `out` with the decoded text of `token`, which must come from a Reader.
    static void decode(const StringToken& token, std::string& out);

    // Arrays: enter_array consumes `[`. next_element sets `more` to whether an element follows
    // (false once it has consumed the closing `]`); `first` is true for the call right after
    // enter_array. A comma right before `]` is kTrailingComma.
    [[nodiscard]] bool enter_array();
    [[nodiscard]] bool next_element(bool first, bool& more);
    // Requires the array to end now, after the elements that the caller wanted: consumes `]`, or
    // fails with kTrailingComma (only a comma before `]`) or kTrailingCharacters, at the first
    // character that should not be there.
    [[nodiscard]] bool end_array();

    // Objects: enter_object consumes `{`. next_key sets `more` and, when true, reads the next key
    // into `key` (repeated keys come again); the caller then calls colon() and reads or skips the
    // member's value.
    [[nodiscard]] bool enter_object();
    [[nodiscard]] bool next_key(bool first, bool& more, StringToken& key);
    [[nodiscard]] bool colon() {
        skip_whitespace();
        if (pos_ == end_ || *pos_ != ':') return fail_unexpected(Error::kExpectedColon);
        ++pos_;
        return true;
    }

    // Skips the next value with everything nested in it, requiring it to be well-formed. Uses no
    // recursion: nesting is bounded by kMaxDepth alone.
    [[nodiscard]] bool skip_value();

    // Requires that only whitespace remains; otherwise kTrailingCharacters at the first other
    // character.
    [[nodiscard]] bool finish();

private:
    // kKindOf[c]: the Kind of a value that starts with character c, or kNotAValue.
    static constexpr std::uint8_t kNotAValue = 0xFF;
    static constexpr auto kKindOf = [] {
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
    // The error of peek() where no value starts.
    bool fail_peek();
    bool fail(Error code, const char* at, std::uint32_t detail = 0);
    bool next_member(bool first, bool& more, char close, Error missing_comma);
    // Fails with `code`, or with kInvalidUtf8 when the byte at pos_ starts no UTF-8 character.
    bool fail_unexpected(Error code);
    // Skips whitespace. Most tokens follow the one before directly, so that case is tested here,
    // inline, and only actual whitespace goes to skip_whitespace_run.
    void skip_whitespace() noexcept {
        if (pos_ != end_ && static_cast<unsigned char>(*pos_) > ' ') return;
        skip_whitespace_run();
    }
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
