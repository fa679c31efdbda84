// The JSON pull reader.
//
// Accepted text (RFC 8259, nothing more):
//   text   = ws value ws
//   value  = "null" | "true" | "false" | number | string | array | object
//   array  = "[" ws [ value ws *( "," ws value ws ) ] "]"
//   object = "{" ws [ member ws *( "," ws member ws ) ] "}"
//   member = string ws ":" ws value
//   number = [ "-" ] ( "0" | %x31-39 *digit ) [ "." 1*digit ] [ ( "e" | "E" ) [ "+" | "-" ] 1*digit ]
//   string = %x22 *( char | escape ) %x22, char being any UTF-8 character from U+0020 up but `"` and `\`
//   escape = "\" ( %x22 | "\" | "/" | "b" | "f" | "n" | "r" | "t" | "u" 4hexdigit ); a \u escape of
//            a UTF-16 high surrogate must be followed at once by a \u escape of a low one
//   ws     = *( " " | %x09 | %x0A | %x0D )
// The text must be UTF-8 throughout (no overlong forms, no surrogate code points, nothing past
// U+10FFFF, no truncated sequences); arrays and objects nest at most Reader::kMaxDepth deep; a
// finite number must lie within the range of a double (a tiny one becomes 0).
//
// Error positions. Every error, the reader's own and those of the readers built on it, is
// reported at one character, as a byte offset (lines and columns are worked out from the offset
// only when an error is shown, so reading tracks no lines):
//   - a syntax error: the offending character (for bytes that are not UTF-8, the first of them;
//     for an unpaired surrogate, the backslash of its escape);
//   - a scalar of the wrong kind or out of range: its last character;
//   - an array or object of the wrong kind: its opening bracket or brace;
//   - a missing field: the closing brace of the object;
//   - a repeated key: its closing quote;
//   - a too-short array: its closing bracket;
//   - "trailing characters" and "trailing comma": the first character that should not be there;
//   - an unexpected end of the text: one past its last character.
#include "json/reader.hpp"

#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <limits>

#include "json/utf8.hpp"

namespace admin_cli::json {

namespace {

constexpr unsigned char byte(char c) noexcept { return static_cast<unsigned char>(c); }
constexpr bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

using detail::is_string_stop;
using detail::kBlock;
using detail::kWhitespace;
using detail::non_whitespace_mask;
using detail::string_stop_mask;

// The first byte in [p, end) that ends a plain run inside a string, or `end`.
const char* find_string_stop(const char* p, const char* end) noexcept {
    while (end - p >= kBlock) {
        if (const std::uint32_t stops = string_stop_mask(p)) return p + std::countr_zero(stops);
        p += kBlock;
    }
    while (p < end && !is_string_stop(byte(*p))) ++p;
    return p;
}

// From `p`, passes plain runs and two-character escapes (setting `escaped` when it passes one),
// 32 bytes at a time; returns the first byte that ends a plain run without starting such an
// escape, or a place where no more than 32 bytes remain before `end` (at such a byte or not).
[[gnu::always_inline]] inline const char* pass_plain_and_escapes(const char* p, const char* end,
                                                                 bool& escaped) noexcept {
    constexpr std::ptrdiff_t kWindow = 2 * kBlock;
    // More than a window left: the byte after a backslash at its last place is there to read.
    while (end - p > kWindow) {
        std::uint32_t stops = string_stop_mask(p) | string_stop_mask(p + kBlock) << 16;
        const char* next = p + kWindow;
        while (stops != 0) {
            const int at = std::countr_zero(stops);
            const char* const stop = p + at;
            if (*stop != '\\' || detail::kEscaped[byte(stop[1])] == 0) return stop;
            escaped = true;
            stops &= ~(std::uint32_t{3} << at);  // the escaped character is no stop of its own
            if (stop + 2 > next) next = stop + 2;
        }
        p = next;
    }
    return p;
}

int hex_value(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::uint32_t hex4(const char* p) noexcept {
    std::uint32_t unit = 0;
    for (int i = 0; i < 4; ++i) unit = unit * 16 + static_cast<std::uint32_t>(hex_value(p[i]));
    return unit;
}

// Decodes the well-formed escape at `backslash` into `out` (advanced past what it wrote); returns
// the end of the escape (of both escapes of a surrogate pair).
const char* decode_escape(const char* backslash, char*& out) noexcept {
    const char* p = backslash + 2;
    if (backslash[1] != 'u') {
        *out++ = detail::kEscaped[byte(backslash[1])];
        return p;
    }
    std::uint32_t cp = hex4(p);
    p += 4;
    if (cp >= 0xD800 && cp <= 0xDBFF) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (hex4(p + 2) - 0xDC00);
        p += 6;
    }
    out += utf8::encode(cp, out);
    return p;
}

// Decodes the 32 bytes of a well-formed string's text from `p` into `out` (advanced past what it
// wrote), each escape where it stands, found by one mask of the window's backslashes; returns
// where the next window starts (past the last escape when that reaches out of this one).
// Requires 64 bytes of the text from `p` and as many of room at `out`: plain runs are copied
// 16 bytes at a time, the bytes past a run overwritten by what follows.
[[gnu::always_inline]] inline const char* decode_window(const char* p, char*& out) noexcept {
    const auto copy_run = [&out](const char* from, const char* to) {
        std::memcpy(out, from, kBlock);
        if (to - from > kBlock) std::memcpy(out + kBlock, from + kBlock, kBlock);
        out += to - from;
    };
    std::uint32_t backslashes = detail::backslash_mask(p) | detail::backslash_mask(p + kBlock) << 16;
    const char* const window_end = p + 2 * kBlock;
    const char* run = p;  // the first byte not yet written
    for (; backslashes != 0; backslashes &= backslashes - 1) {
        const char* const backslash = p + std::countr_zero(backslashes);
        if (backslash < run) continue;  // the escaped backslash of `\\`, or the second of a pair
        copy_run(run, backslash);
        if (const char c = detail::kEscaped[byte(backslash[1])]; c != 0) [[likely]] {
            *out++ = c;
            run = backslash + 2;
        } else {
            run = decode_escape(backslash, out);
        }
    }
    if (run >= window_end) return run;
    copy_run(run, window_end);
    return window_end;
}

// Whether the well-formed number `text` has a magnitude of at least 1, i.e. whether a range error
// when converting it is an overflow rather than an underflow.
bool magnitude_at_least_one(std::string_view text) noexcept {
    std::size_t i = 0;
    if (text[i] == '-') ++i;
    const std::size_t int_begin = i;
    while (i < text.size() && is_digit(text[i])) ++i;
    const std::size_t int_end = i;
    std::size_t first_fraction_nonzero = std::string_view::npos;
    if (i < text.size() && text[i] == '.') {
        ++i;
        const std::size_t fraction_begin = i;
        while (i < text.size() && is_digit(text[i])) {
            if (text[i] != '0' && first_fraction_nonzero == std::string_view::npos) {
                first_fraction_nonzero = i - fraction_begin;
            }
            ++i;
        }
    }
    std::int64_t exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negative = false;
        if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
        for (; i < text.size(); ++i) {
            if (exponent < 1'000'000'000) exponent = exponent * 10 + (text[i] - '0');
        }
        if (negative) exponent = -exponent;
    }
    // The decimal place of the leading nonzero digit: 0 for the units, -1 for the tenths.
    std::int64_t lead;
    if (text[int_begin] != '0') {
        lead = static_cast<std::int64_t>(int_end - int_begin) - 1;
    } else if (first_fraction_nonzero != std::string_view::npos) {
        lead = -static_cast<std::int64_t>(first_fraction_nonzero) - 1;
    } else {
        return false;  // zero
    }
    return lead + exponent >= 0;
}

// The digits of an integer part from `p`, which holds one that is not `0`, into `magnitude`
// (`overflow` once they no longer fit 64 bits); returns where they end.
[[gnu::always_inline]] inline const char* integer_digits(const char* p, const char* end, std::uint64_t& magnitude,
                                                         bool& overflow) noexcept {
    // Nineteen digits cannot overflow 64 bits, so they accumulate unchecked; only a longer
    // integer part (rare) goes through the checked loop below.
    const char* const digits_end = end - p > 19 ? p + 19 : end;
    do {
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(*p - '0');
        ++p;
    } while (p != digits_end && is_digit(*p));
    while (p != end && is_digit(*p)) {
        const auto digit = static_cast<std::uint64_t>(*p - '0');
        if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
            overflow = true;
        } else {
            magnitude = magnitude * 10 + digit;
        }
        ++p;
    }
    return p;
}

// Moves `p` past a number's fraction and exponent, where it has them (`integral` false then);
// false, with `p` where a digit is missing, when one of them has no digit.
[[gnu::always_inline]] inline bool fraction_and_exponent(const char*& p, const char* end, bool& integral) noexcept {
    if (p != end && *p == '.') {
        integral = false;
        ++p;
        if (p == end || !is_digit(*p)) return false;
        while (p != end && is_digit(*p)) ++p;
    }
    if (p != end && (*p == 'e' || *p == 'E')) {
        integral = false;
        ++p;
        if (p != end && (*p == '+' || *p == '-')) ++p;
        if (p == end || !is_digit(*p)) return false;
        while (p != end && is_digit(*p)) ++p;
    }
    return true;
}

// The integer of `magnitude` and the sign as `number`'s value, when a 64-bit integer holds it
// (an unsigned one, or a negative one but -0); false, `number` untouched, otherwise.
[[gnu::always_inline]] inline bool as_integer(bool negative, std::uint64_t magnitude, Number& number) noexcept {
    constexpr std::uint64_t kNegativeLimit = std::uint64_t{1} << 63;
    if (!negative) {
        number.kind = NumberKind::kUnsigned;
        number.unsigned_value = magnitude;
        return true;
    }
    if (magnitude == 0 || magnitude > kNegativeLimit) return false;
    number.kind = NumberKind::kNegative;
    number.negative_value =
        magnitude == kNegativeLimit ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(magnitude);
    return true;
}

}  // namespace

Reader::Reader(std::string_view text) noexcept
    : begin_(text.data()), pos_(text.data()), end_(text.data() + text.size()) {}

bool Reader::fail(Error code, const char* at, std::uint32_t detail) {
    error_ = SyntaxError{code, static_cast<std::size_t>(at - begin_), detail};
    return false;
}

bool Reader::fail_unexpected(Error code) {
    if (pos_ == end_) return fail(Error::kUnexpectedEnd, end_);
    const auto* p = reinterpret_cast<const unsigned char*>(pos_);
    if (*p >= 0x80 && utf8::sequence_length(p, reinterpret_cast<const unsigned char*>(end_)) == 0) {
        code = Error::kInvalidUtf8;
    }
    return fail(code, pos_);
}

void Reader::skip_whitespace_run() noexcept {
    // Mostly one space; a line break with indentation of any length (the tab layout) is found
    // sixteen bytes at a time.
    if (pos_ == end_) return;
    if (*pos_ == ' ' && end_ - pos_ >= 2 && byte(pos_[1]) > ' ') {
        ++pos_;
        return;
    }
    while (end_ - pos_ >= kBlock) {
        if (const std::uint32_t stops = non_whitespace_mask(pos_)) {
            pos_ += std::countr_zero(stops);
            return;
        }
        pos_ += kBlock;
    }
    while (pos_ < end_ && kWhitespace[byte(*pos_)]) ++pos_;
}

bool Reader::push() {
    if (depth_ >= kMaxDepth) return fail(Error::kTooDeep, pos_, static_cast<std::uint32_t>(kMaxDepth));
    ++depth_;
    return true;
}

bool Reader::fail_peek() {
    if (pos_ == end_) return fail(Error::kUnexpectedEnd, end_);
    return fail_unexpected(Error::kExpectedValue);
}

bool Reader::expect_literal(std::string_view literal) {
    for (std::size_t i = 0; i < literal.size(); ++i) {
        if (pos_ + i == end_) return fail(Error::kUnexpectedEnd, end_);
        if (pos_[i] != literal[i]) {
            pos_ += i;
            return fail_unexpected(Error::kInvalidLiteral);
        }
    }
    pos_ += literal.size();
    return true;
}

bool Reader::read_null() {
    skip_whitespace();
    if (pos_ == end_ || *pos_ != 'n') return fail_unexpected(Error::kExpectedValue);
    return expect_literal("null");
}

bool Reader::read_bool_slow(bool& value) {
    skip_whitespace();
    if (pos_ != end_ && *pos_ == 't') {
        value = true;
        return expect_literal("true");
    }
    if (pos_ != end_ && *pos_ == 'f') {
        value = false;
        return expect_literal("false");
    }
    return fail_unexpected(Error::kExpectedValue);
}

bool Reader::read_number(Number& number) {
    skip_whitespace();
    if (pos_ == end_ || (*pos_ != '-' && !is_digit(*pos_))) return fail_unexpected(Error::kExpectedValue);
    return scan_number(number);
}

bool Reader::scan_number(Number& number) {
    const char* const start = pos_;
    const bool negative = *pos_ == '-';
    if (negative) ++pos_;
    // The integer part accumulates as it is checked; `overflow` once it no longer fits 64 bits.
    std::uint64_t magnitude = 0;
    bool overflow = false;
    if (pos_ != end_ && *pos_ == '0') {
        ++pos_;
        if (pos_ != end_ && is_digit(*pos_)) return fail(Error::kLeadingZero, pos_);
    } else if (pos_ != end_ && is_digit(*pos_)) {
        pos_ = integer_digits(pos_, end_, magnitude, overflow);
    } else {
        return fail_unexpected(Error::kExpectedDigit);
    }
    bool integral = true;
    if (!fraction_and_exponent(pos_, end_, integral)) return fail_unexpected(Error::kExpectedDigit);
    number.text = std::string_view(start, static_cast<std::size_t>(pos_ - start));
    if (integral && !overflow && as_integer(negative, magnitude, number)) return true;
    number.kind = NumberKind::kFloat;
    const auto result = std::from_chars(start, pos_, number.float_value);
    if (result.ec == std::errc::result_out_of_range) {
        if (magnitude_at_least_one(number.text)) return fail(Error::kNumberTooLarge, pos_ - 1);
        number.float_value = negative ? -0.0 : 0.0;
    } else if (result.ec != std::errc{} || result.ptr != pos_) {
        return fail(Error::kExpectedDigit, result.ptr);  // not reached for text of the grammar above
    }
    return true;
}

bool Reader::read_string_slow(std::string& out) {
    StringToken token;
    if (!read_string_token(token)) return false;
    decode(token, out);
    return true;
}

bool Reader::read_string_token(StringToken& token) {
    skip_whitespace();
    if (pos_ == end_ || *pos_ != '"') return fail_unexpected(Error::kExpectedValue);
    return scan_string(token);
}

bool Reader::scan_string(StringToken& token) {
    const char* const start = ++pos_;
    bool has_escape = false;
    for (;;) {
        pos_ = pass_plain_and_escapes(pos_, end_, has_escape);
        if (end_ - pos_ <= 2 * kBlock) pos_ = find_string_stop(pos_, end_);
        if (pos_ == end_) return fail(Error::kUnexpectedEnd, end_);
        const unsigned char c = byte(*pos_);
        if (c == '"') break;
        if (c == '\\') {
            has_escape = true;
            // A two-character escape, the common one, is passed here; `\u` and every fault go to
            // scan_escape.
            if (end_ - pos_ >= 2 && detail::kEscaped[byte(pos_[1])] != 0) {
                pos_ += 2;
            } else if (!scan_escape()) {
                return false;
            }
        } else if (c < 0x20) {
            return fail(Error::kControlCharacter, pos_, c);
        } else {
            const std::size_t length = utf8::sequence_length(reinterpret_cast<const unsigned char*>(pos_),
                                                             reinterpret_cast<const unsigned char*>(end_));
            if (length == 0) return fail(Error::kInvalidUtf8, pos_);
            pos_ += length;
        }
    }
    token.raw = std::string_view(start, static_cast<std::size_t>(pos_ - start));
    token.has_escape = has_escape;
    token.close_offset = offset();
    ++pos_;
    return true;
}

bool Reader::read_hex4(const char* at, std::uint32_t& unit) {
    for (int i = 0; i < 4; ++i) {
        if (at + i >= end_) return fail(Error::kUnexpectedEnd, end_);
        if (hex_value(at[i]) < 0) {
            pos_ = at + i;
            return fail_unexpected(Error::kInvalidUnicodeEscape);
        }
    }
    unit = hex4(at);
    return true;
}

bool Reader::scan_escape() {
    const char* const backslash = pos_;
    if (end_ - pos_ < 2) return fail(Error::kUnexpectedEnd, end_);
    const unsigned char c = byte(pos_[1]);
    switch (c) {
        case '"':
        case '\\':
        case '/':
        case 'b':
        case 'f':
        case 'n':
        case 'r':
        case 't': pos_ += 2; return true;
        case 'u': break;
        default:
            if (c >= 0x20 && c <= 0x7E) return fail(Error::kInvalidEscape, pos_ + 1, c);
            return fail(Error::kInvalidEscapeByte, pos_ + 1, c);
    }
    std::uint32_t unit = 0;
    if (!read_hex4(pos_ + 2, unit)) return false;
    pos_ += 6;
    if (unit >= 0xDC00 && unit <= 0xDFFF) return fail(Error::kUnpairedSurrogate, backslash, unit);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        if (pos_ == end_ || (pos_[0] == '\\' && pos_ + 1 == end_)) return fail(Error::kUnexpectedEnd, end_);
        if (pos_[0] != '\\' || pos_[1] != 'u') return fail(Error::kUnpairedSurrogate, backslash, unit);
        std::uint32_t low = 0;
        if (!read_hex4(pos_ + 2, low)) return false;
        if (low < 0xDC00 || low > 0xDFFF) return fail(Error::kUnpairedSurrogate, backslash, unit);
        pos_ += 6;
    }
    return true;
}

void Reader::decode(const StringToken& token, std::string& out) {
    if (!token.has_escape) {
        out.assign(token.raw);
        return;
    }
    // An escape never decodes to more bytes than it takes in the text, so the decoded text is
    // written into room for the raw one, never ahead of the raw text it comes from: plain runs
    // are copied a whole block at a time, the bytes past the run overwritten by what follows.
    out.clear();  // nothing of the old text is kept should the storage grow
    out.resize(token.raw.size());
    char* o = out.data();
    const char* p = token.raw.data();
    const char* const end = p + token.raw.size();
    while (end - p >= 4 * kBlock) p = decode_window(p, o);
    for (;;) {
        if (end - p >= kBlock) {
            std::memcpy(o, p, kBlock);
            const std::uint32_t backslashes = detail::backslash_mask(p);
            if (backslashes == 0) {
                p += kBlock;
                o += kBlock;
                continue;
            }
            const int run = std::countr_zero(backslashes);
            p += run;
            o += run;
        } else {
            while (p < end && *p != '\\') *o++ = *p++;
            if (p == end) break;
        }
        if (const char c = detail::kEscaped[byte(p[1])]; c != 0) [[likely]] {
            *o++ = c;
            p += 2;
        } else {
            p = decode_escape(p, o);
        }
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
}

bool Reader::enter_array_slow() {
    skip_whitespace();
    if (pos_ == end_ || *pos_ != '[') return fail_unexpected(Error::kExpectedValue);
    if (!push()) return false;
    ++pos_;
    return true;
}

// The step shared by arrays and objects: consumes `close` and sets `more` to false, or requires
// the comma before every member but the first and sets `more` to true.
bool Reader::next_member(bool first, bool& more, char close, Error missing_comma) {
    skip_whitespace();
    if (pos_ == end_) return fail(Error::kUnexpectedEnd, end_);
    if (*pos_ == close) {
        close_offset_ = offset();
        ++pos_;
        --depth_;
        more = false;
        return true;
    }
    if (!first) {
        if (*pos_ != ',') return fail_unexpected(missing_comma);
        const char* const comma = pos_++;
        skip_whitespace();
        if (pos_ != end_ && *pos_ == close) return fail(Error::kTrailingComma, comma);
    }
    more = true;
    return true;
}

bool Reader::next_element_slow(bool first, bool& more) {
    return next_member(first, more, ']', Error::kExpectedCommaOrBracket);
}

bool Reader::end_array() {
    skip_whitespace();
    if (pos_ == end_) return fail(Error::kUnexpectedEnd, end_);
    if (*pos_ == ']') {
        close_offset_ = offset();
        ++pos_;
        --depth_;
        return true;
    }
    if (*pos_ == ',') {
        const char* const comma = pos_++;
        skip_whitespace();
        return fail(pos_ != end_ && *pos_ == ']' ? Error::kTrailingComma : Error::kTrailingCharacters, comma);
    }
    return fail(Error::kTrailingCharacters, pos_);
}

bool Reader::enter_object_slow() {
    skip_whitespace();
    if (pos_ == end_ || *pos_ != '{') return fail_unexpected(Error::kExpectedValue);
    if (!push()) return false;
    ++pos_;
    return true;
}

bool Reader::next_key_slow(bool first, bool& more, StringToken& key) {
    if (!next_member(first, more, '}', Error::kExpectedCommaOrBrace)) return false;
    if (!more) return true;
    if (pos_ == end_ || *pos_ != '"') return fail_unexpected(Error::kExpectedKey);
    return scan_string(key);
}

// The containers that a skip has entered and not yet left: one bit for each, set for an object.
struct Reader::SkipStack {
    std::uint64_t is_object[kMaxDepth / 64] = {};
    std::size_t levels = 0;

    void push(bool object) noexcept {
        const std::uint64_t bit = std::uint64_t{1} << (levels % 64);
        is_object[levels / 64] = object ? is_object[levels / 64] | bit : is_object[levels / 64] & ~bit;
        ++levels;
    }
    [[nodiscard]] bool top_is_object() const noexcept {
        return (is_object[(levels - 1) / 64] >> ((levels - 1) % 64)) & 1;
    }
};

inline bool Reader::open_skipped(SkipStack& stack, bool& empty) {
    const bool object = *pos_ == '{';
    if (!push()) return false;
    stack.push(object);
    ++pos_;
    skip_whitespace();
    if (pos_ != end_ && *pos_ == (object ? '}' : ']')) {
        ++pos_;
        --stack.levels;
        --depth_;
        empty = true;  // an empty container is a complete value
        return true;
    }
    if (object) return skipped_key();
    return true;
}

inline bool Reader::skipped_key() {
    if (const char* const close = plain_string_close()) {
        pos_ = close + 1;
        return colon();
    }
    if (pos_ == end_ || *pos_ != '"') return fail_unexpected(Error::kExpectedKey);
    StringToken token;
    return scan_string(token) && colon();
}

inline bool Reader::skip_scalar() {
    StringToken token;
    Number number;
    switch (*pos_) {
        case '"':
            if (const char* const close = plain_string_close()) {
                pos_ = close + 1;
                return true;
            }
            return scan_string(token);
        case 't': return expect_literal("true");
        case 'f': return expect_literal("false");
        case 'n': return expect_literal("null");
        case '-':
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9': {
            std::uint32_t small = 0;  // the usual number: a few digits, passed without scan_number
            const char* const after = end_ - pos_ >= 10 ? detail::small_unsigned_end(pos_, small) : nullptr;
            if (after == nullptr) return scan_number(number);
            pos_ = after;
            return true;
        }
        default: return fail_unexpected(Error::kExpectedValue);
    }
}

inline bool Reader::close_skipped(SkipStack& stack, bool& more) {
    // A value is complete: leave the containers that end here, then go on to the next value.
    for (;;) {
        if (stack.levels == 0) return true;
        const bool object = stack.top_is_object();
        const char close = object ? '}' : ']';
        skip_whitespace();
        if (pos_ == end_) return fail(Error::kUnexpectedEnd, end_);
        if (*pos_ == close) {
            ++pos_;
            --stack.levels;
            --depth_;
            continue;
        }
        if (*pos_ != ',')
            return fail_unexpected(object ? Error::kExpectedCommaOrBrace : Error::kExpectedCommaOrBracket);
        const char* const comma = pos_++;
        skip_whitespace();
        if (pos_ != end_ && *pos_ == close) return fail(Error::kTrailingComma, comma);
        more = true;
        return !object || skipped_key();
    }
}

bool Reader::skip_value_slow() {
    SkipStack stack;
    for (;;) {
        // A value starts here.
        skip_whitespace();
        if (pos_ == end_) return fail(Error::kUnexpectedEnd, end_);
        if (*pos_ == '[' || *pos_ == '{') {
            bool empty = false;
            if (!open_skipped(stack, empty)) return false;
            if (!empty) continue;  // on to the first element or member value
        } else if (!skip_scalar()) {
            return false;
        }
        bool more = false;
        if (!close_skipped(stack, more)) return false;
        if (!more) return true;
    }
}

bool Reader::finish() {
    skip_whitespace();
    if (pos_ != end_) return fail(Error::kTrailingCharacters, pos_);
    return true;
}

}  // namespace admin_cli::json
