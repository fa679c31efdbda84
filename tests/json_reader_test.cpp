// Tests of the JSON pull reader: syntax errors with their positions, number classification,
// string decoding, skipping, nesting limits, and the position functions.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <string_view>

#include "json/error.hpp"
#include "json/reader.hpp"

namespace admin_cli::json {
namespace {

using namespace std::string_literals;

// Validates `text` as one JSON text; "ok", or the message with its line and column.
std::string validate(std::string_view text) {
    // skip_value consumes exactly one value and finish then rejects anything after it but
    // whitespace, so the pair checks one whole text. On failure the reader keeps the first error,
    // and its byte offset becomes the position shown.
    Reader reader(text);
    if (reader.skip_value() && reader.finish()) return "ok";
    // locate turns the byte offset into a 1-based line and column. For "[1,]" the trailing comma
    // sits at offset 2, which is shown as 1:3.
    const Position position = locate(text, reader.error().offset);
    return message(reader.error()) + " @" + std::to_string(position.line) + ":" + std::to_string(position.column);
}

TEST(JsonError, MessagesWordForWord) {
    const struct {
        SyntaxError error;
        std::string_view message;
    } cases[] = {
        {{Error::kUnexpectedEnd, 0, 0}, "unexpected end of text"},
        {{Error::kTrailingCharacters, 0, 0}, "trailing characters"},
        {{Error::kTrailingComma, 0, 0}, "trailing comma"},
        {{Error::kExpectedValue, 0, 0}, "expected a value"},
        {{Error::kExpectedKey, 0, 0}, "expected a string key"},
        {{Error::kExpectedColon, 0, 0}, "expected `:`"},
        {{Error::kExpectedCommaOrBracket, 0, 0}, "expected `,` or `]`"},
        {{Error::kExpectedCommaOrBrace, 0, 0}, "expected `,` or `}`"},
        {{Error::kInvalidLiteral, 0, 0}, "invalid literal"},
        {{Error::kLeadingZero, 0, 0}, "leading zero in number"},
        {{Error::kExpectedDigit, 0, 0}, "expected a digit"},
        {{Error::kNumberTooLarge, 0, 0}, "number too large for a double"},
        {{Error::kInvalidEscape, 0, 'q'}, "invalid escape `\\q`"},
        {{Error::kInvalidEscapeByte, 0, 0xE9}, "invalid escape: byte `0xE9` after `\\`"},
        {{Error::kInvalidUnicodeEscape, 0, 0}, "invalid unicode escape: expected four hex digits"},
        {{Error::kUnpairedSurrogate, 0, 0xD800}, "unpaired surrogate `\\uD800`"},
        {{Error::kControlCharacter, 0, 1}, "control character `U+0001` in string"},
        {{Error::kInvalidUtf8, 0, 0}, "invalid UTF-8"},
        {{Error::kTooDeep, 0, 1024}, "nesting deeper than `1024` levels"},
    };
    // Compared whole, so any change of wording in message() fails here.
    for (const auto& c : cases) EXPECT_EQ(message(c.error), c.message);
}

TEST(JsonReader, SyntaxErrorsAtTheOffendingCharacter) {
    const struct {
        std::string text;
        std::string_view expected;
    } cases[] = {
        {"", "unexpected end of text @1:1"},
        {"  \n ", "unexpected end of text @2:2"},
        {"[1,", "unexpected end of text @1:4"},
        {"\"abc", "unexpected end of text @1:5"},
        {"[1,]", "trailing comma @1:3"},
        {"[1 , \n ]", "trailing comma @1:4"},
        {"{\"a\":1,}", "trailing comma @1:7"},
        {"[1] x", "trailing characters @1:5"},
        {"{} {}", "trailing characters @1:4"},
        {"1 2", "trailing characters @1:3"},
        {"[1] \xff", "trailing characters @1:5"},
        {"01", "leading zero in number @1:2"},
        {"-01", "leading zero in number @1:3"},
        {"-", "unexpected end of text @1:2"},
        {"-a", "expected a digit @1:2"},
        {"1.", "unexpected end of text @1:3"},
        {"1.e5", "expected a digit @1:3"},
        {"1e", "unexpected end of text @1:3"},
        {"1e+x", "expected a digit @1:4"},
        {".5", "expected a value @1:1"},
        {"+1", "expected a value @1:1"},
        {"NaN", "expected a value @1:1"},
        {"Infinity", "expected a value @1:1"},
        {"-Infinity", "expected a digit @1:2"},
        {"1e400", "number too large for a double @1:5"},
        {"[-1.5e309]", "number too large for a double @1:9"},
        {"\"\\q\"", "invalid escape `\\q` @1:3"},
        {"\"\\\xc3\xa9\"", "invalid escape: byte `0xC3` after `\\` @1:3"},
        {"\"\\u12g4\"", "invalid unicode escape: expected four hex digits @1:6"},
        {"\"\\u12", "unexpected end of text @1:6"},
        {"\"\\ud800\"", "unpaired surrogate `\\uD800` @1:2"},
        {"\"\\ud800x\"", "unpaired surrogate `\\uD800` @1:2"},
        {"\"\\ud800\\u0041\"", "unpaired surrogate `\\uD800` @1:2"},
        {"\"\\ud800\\ud800\"", "unpaired surrogate `\\uD800` @1:2"},
        {"\"\\udc00\\ud800\"", "unpaired surrogate `\\uDC00` @1:2"},
        {"\"ab\\udfff\"", "unpaired surrogate `\\uDFFF` @1:4"},
        {"\"a\x01\"", "control character `U+0001` in string @1:3"},
        {"\"a\tb\"", "control character `U+0009` in string @1:3"},
        {"\"a\nb\"", "control character `U+000A` in string @1:3"},
        {"\"a"s + '\0' + "\"", "control character `U+0000` in string @1:3"},
        {"\"\xc0\x80\"", "invalid UTF-8 @1:2"},          // overlong NUL
        {"\"\xe0\x80\xaf\"", "invalid UTF-8 @1:2"},      // overlong slash
        {"\"\xf0\x82\x82\xac\"", "invalid UTF-8 @1:2"},  // overlong euro sign
        {"\"\xed\xa0\x80\"", "invalid UTF-8 @1:2"},      // the code point U+D800
        {"\"\xf4\x90\x80\x80\"", "invalid UTF-8 @1:2"},  // beyond U+10FFFF
        {"\"\xf5\x80\x80\x80\"", "invalid UTF-8 @1:2"},
        {"\"\xe2\x82\"", "invalid UTF-8 @1:2"},  // truncated
        {"\"\xe2\x82", "invalid UTF-8 @1:2"},
        {"\"a\x80\"", "invalid UTF-8 @1:3"},  // stray continuation byte
        {"\"\xff\"", "invalid UTF-8 @1:2"},
        {"[\xff]", "invalid UTF-8 @1:2"},
        {"[1,\xc3]", "invalid UTF-8 @1:4"},
        {"[\xc3\xa9]", "expected a value @1:2"},
        {"/* c */ 1", "expected a value @1:1"},
        {"[1] // c", "trailing characters @1:5"},
        {"[1 2]", "expected `,` or `]` @1:4"},
        {"{\"a\":1 \"b\":2}", "expected `,` or `}` @1:8"},
        {"{\"a\" 1}", "expected `:` @1:6"},
        {"{1:2}", "expected a string key @1:2"},
        {"{,}", "expected a string key @1:2"},
        {"[,1]", "expected a value @1:2"},
        {"{\"a\":}", "expected a value @1:6"},
        {"tru", "unexpected end of text @1:4"},
        {"trux", "invalid literal @1:4"},
        {"nulL", "invalid literal @1:4"},
        {"True", "expected a value @1:1"},
        {"\xef\xbb\xbf[]", "expected a value @1:1"},  // a byte order mark is no whitespace
        {"[\n\t\"\xc3\xa9\",\n\t01]", "leading zero in number @3:3"},
        {"\"\xc3\xa9\xe2\x82\xac\\x\"", "invalid escape `\\x` @1:5"},
    };
    // The text is streamed with the result, so a failing case shows its input.
    for (const auto& c : cases) EXPECT_EQ(validate(c.text), c.expected) << c.text;
}

TEST(JsonReader, AcceptsWellFormedText) {
    const std::string cases[] = {
        "[]",
        " \t\r\n{} \t\r\n",
        "0",
        "-0",
        "-0.0e-0",
        "1E+2",
        "[[[]]]",
        "{\"\":{\"\":[]}}",
        "\"\\\"\\\\\\/\\b\\f\\n\\r\\t\\u0000\\uD83D\\uDE00\"",
        "\"\xf4\x8f\xbf\xbf\xef\xbf\xbf\xed\x9f\xbf\"",
        "[1e-400, 123456789012345678901234567890, -0.000001]",
        "{\"a\":1,\"a\":2}",
    };
    for (const auto& text : cases) EXPECT_EQ(validate(text), "ok") << text;
}

// Every byte value at every place within the first words of a string: the word-at-a-time scan
// must stop exactly where a byte-by-byte one would.
TEST(JsonReader, StringScanAgreesWithByteRules) {
    // Every one of the 256 byte values is put at each of the first 19 places of a 24-byte body of
    // 'a'. The string is read as a value and the reader must then finish.
    for (int b = 0; b < 256; ++b) {
        for (std::size_t at = 0; at < 19; ++at) {
            std::string body(24, 'a');
            body[at] = static_cast<char>(b);
            const std::string text = "\"" + body + "\"";
            Reader reader(text);
            std::string out;
            const bool ok = reader.read_string(out) && reader.finish();
            // 0x7F counts as plain. A byte at or above 0x80 is followed here by 'a', so it can
            // never complete a UTF-8 sequence and always fails.
            const bool plain = b >= 0x20 && b < 0x80 && b != '"' && b != '\\';
            EXPECT_EQ(ok, plain) << "byte " << b << " at " << at;
            if (plain) {
                EXPECT_EQ(out, body);
            } else {
                // A quote ends the string early; after a backslash the next byte is the bad one.
                const bool next = b == '"' || b == '\\';
                // Example: a quote at place 0 gives "\"\"aaa...", an empty string, and finish
                // stops at the 'a' at offset 2. A backslash at place 0 makes `\a` an invalid
                // escape, also reported at offset 2.
                EXPECT_EQ(reader.error().offset, next ? at + 2 : at + 1) << "byte " << b << " at " << at;
            }
        }
    }
}

// Strings of every length around the 32-byte window that the inline reads of short strings look
// at, with one odd byte at every place, read as a value, as a key and skipped, with and without
// text after them: each must end, decode or fail exactly as the byte rules say.
TEST(JsonReader, ShortStringWindowAgreesWithByteRules) {
    // A single odd piece is put in bodies of lengths 1 to 39. Each body is read three ways: as a
    // string value, as an object key, and skipped inside an array. The three ways must agree on
    // success, on the decoded bytes and on where they fail.
    const struct {
        std::string_view odd;      // put at one place in the string's body
        std::string_view decoded;  // what it decodes to; empty: the string is invalid there
        std::size_t error_at;      // the error's offset from the odd byte
    } odds[] = {
        {"a", "a", 0},   {"\\n", "\n", 0}, {"\xc3\xa9", "\xc3\xa9", 0}, {"\\u0041", "A", 0}, {"\x01", "", 0},
        {"\xff", "", 0}, {"\\q", "", 1},
    };
    // A tail of 0 or 40 spaces after the string, so the string ends both at the end of the input
    // and with more text behind it.
    for (const std::size_t tail : {0, 40}) {
        for (std::size_t length = 1; length < 40; ++length) {
            for (std::size_t at = 0; at < length; ++at) {
                for (const auto& o : odds) {
                    const std::string body =
                        std::string(at, 'x') + std::string(o.odd) + std::string(length - at - 1, 'y');
                    const std::string decoded =
                        std::string(at, 'x') + std::string(o.decoded) + std::string(length - at - 1, 'y');
                    const std::string string = "\"" + body + "\"";
                    const std::string padding(tail, ' ');
                    const std::string where = string + " tail " + std::to_string(tail);

                    const std::string alone = string + padding;
                    Reader value(alone);
                    std::string out;
                    const bool value_ok = value.read_string(out) && value.finish();

                    const std::string object = "{" + string + ":1}" + padding;
                    Reader key(object);
                    bool more = false;
                    StringToken token;
                    std::string key_text;
                    // next_key with first set to true reads the opening key. more is set only when
                    // a key follows rather than the closing brace, so key_ok demands a real key.
                    const bool key_ok = key.enter_object() && key.next_key(true, more, token) && more;
                    // The token holds the key raw. decode turns it into bytes, escapes included,
                    // and runs only when the key was read.
                    if (key_ok) Reader::decode(token, key_text);

                    const std::string array = "[" + string + "]" + padding;
                    Reader skipped(array);
                    const bool skip_ok = skipped.skip_value() && skipped.finish();

                    // An empty decoded value marks the odd pieces that make the string invalid.
                    if (!o.decoded.empty()) {
                        ASSERT_TRUE(value_ok && key_ok && skip_ok) << where;
                        EXPECT_EQ(out, decoded) << where;
                        EXPECT_EQ(key_text, decoded) << where;
                        // close_offset is the offset of the key's closing quote. It comes after
                        // '{', the opening quote and the body, so for a body of 5 bytes it is 7.
                        EXPECT_EQ(token.close_offset, 1 + body.size() + 1) << where;
                    } else {
                        ASSERT_FALSE(value_ok || key_ok || skip_ok) << where;
                        // The value starts with its quote, so the odd piece begins at offset 1 +
                        // at. The key and the skipped value sit one byte further in, behind '{' or
                        // '['. error_at adds 1 for `\q`, whose error is at the q.
                        EXPECT_EQ(value.error().offset, 1 + at + o.error_at) << where;
                        EXPECT_EQ(key.error().offset, 2 + at + o.error_at) << where;
                        EXPECT_EQ(skipped.error().offset, 2 + at + o.error_at) << where;
                    }
                }
            }
        }
    }
}

// Long strings whose plain runs and escapes fall at every place of the 32-byte windows in which
// long strings are scanned and decoded: `k` plain bytes and `m` escapes `\t` before one odd
// piece, escapes `\n` and a long plain run after it. Read as a value, as a key and
// skipped, each must decode or fail at the place and with the message the byte rules give, and
// without its closing quote end in "unexpected end of text" at the end of the input.
TEST(JsonReader, LongStringsWithEscapesAgreeWithByteRules) {
    // The loops give 40 plain prefixes times 20 escape counts times 12 odd pieces, 9600 strings.
    // Each is read four ways: as a value, as a key, skipped, and with its closing quote cut off.
    const struct {
        std::string_view odd;
        std::string_view decoded;  // empty: the string is invalid there
        std::size_t error_at;      // the error's offset from the odd piece
        std::string_view message;
    } odds[] = {
        {"\\\"", "\"", 0, ""},
        {"\\\\", "\\", 0, ""},
        {"\\/", "/", 0, ""},
        {"\\u00e9", "\xc3\xa9", 0, ""},
        {"\\ud83d\\ude00", "\xf0\x9f\x98\x80", 0, ""},
        {"\xc3\xa9", "\xc3\xa9", 0, ""},
        {"\x01", "", 0, "control character `U+0001` in string"},
        {"\xff", "", 0, "invalid UTF-8"},
        {"\xe2\x82", "", 0, "invalid UTF-8"},
        {"\\q", "", 1, "invalid escape `\\q`"},
        {"\\\x01", "", 1, "invalid escape: byte `0x01` after `\\`"},
        {"\\u00g0", "", 4, "invalid unicode escape: expected four hex digits"},
    };
    std::size_t strings = 0;
    for (std::size_t k = 0; k < 40; ++k) {
        for (std::size_t m = 0; m < 20; ++m) {
            for (const auto& o : odds) {
                std::string prefix(k, 'x');
                for (std::size_t i = 0; i < m; ++i) prefix += "\\t";
                // The suffix puts escapes and a 64-byte plain run after the odd piece. Decoding
                // must therefore go on correctly after the piece, whatever window it landed in.
                const std::string suffix = "\\n\\n\\nyy\\n" + std::string(64, 'z') + "\\t";
                const std::string body = prefix + std::string(o.odd) + suffix;
                const std::string decoded = std::string(k, 'x') + std::string(m, '\t') + std::string(o.decoded) +
                                            "\n\n\nyy\n" + std::string(64, 'z') + "\t";
                const std::string string = "\"" + body + "\"";
                const std::string where = "k " + std::to_string(k) + " m " + std::to_string(m) + " " + body;
                ++strings;

                Reader value(string);
                std::string out;
                const bool value_ok = value.read_string(out) && value.finish();

                const std::string object = "{" + string + ":1}";
                Reader key(object);
                bool more = false;
                StringToken token;
                std::string key_text;
                const bool key_ok = key.enter_object() && key.next_key(true, more, token) && more;
                if (key_ok) Reader::decode(token, key_text);

                const std::string array = "[" + string + "]";
                Reader skipped(array);
                const bool skip_ok = skipped.skip_value() && skipped.finish();

                // Without its closing quote, a valid string can only fail at the end of the input.
                // An invalid one must still fail first at its odd piece.
                const std::string open = "\"" + body;
                Reader truncated(open);
                EXPECT_FALSE(truncated.read_string(out)) << where;

                if (!o.decoded.empty()) {
                    ASSERT_TRUE(value_ok && key_ok && skip_ok) << where;
                    EXPECT_EQ(out, decoded) << where;
                    EXPECT_EQ(key_text, decoded) << where;
                    EXPECT_EQ(token.close_offset, 1 + body.size() + 1) << where;
                    // For a well-formed body, the cut string fails only because the text stops.
                    EXPECT_EQ(message(truncated.error()), "unexpected end of text") << where;
                    EXPECT_EQ(truncated.error().offset, open.size()) << where;
                } else {
                    ASSERT_FALSE(value_ok || key_ok || skip_ok) << where;
                    // Each `\t` escape is two bytes, so the prefix is k + 2m bytes. Example: k 3,
                    // m 2 and `\q` give at = 7 + 1 = 8. The value then fails at offset 9, and the
                    // key and the skipped string at offset 10.
                    const std::size_t at = prefix.size() + o.error_at;
                    EXPECT_EQ(message(value.error()), o.message) << where;
                    EXPECT_EQ(value.error().offset, 1 + at) << where;
                    EXPECT_EQ(key.error().offset, 2 + at) << where;
                    EXPECT_EQ(skipped.error().offset, 2 + at) << where;
                    EXPECT_EQ(truncated.error().offset, 1 + at) << where;
                }
            }
        }
    }
    // Guards against the loops above running no case at all.
    ASSERT_GT(strings, 0u);
}

// Runs of whitespace of every length, with a byte that only looks like whitespace (vertical
// tab, form feed, NUL, 0xA0) at every place: the word-at-a-time skip must stop exactly there.
TEST(JsonReader, WhitespaceSkipStopsAtTheFirstOtherByte) {
    // The run mixes the four whitespace bytes. The mix is chosen from i * 7 + length modulo 4, so
    // runs of different lengths differ in their order.
    const std::string kinds = " \t\n\r";
    for (std::size_t length = 0; length < 20; ++length) {
        std::string run;
        for (std::size_t i = 0; i < length; ++i) run += kinds[(i * 7 + length) % kinds.size()];
        // A baseline: the run put into every place where whitespace is allowed must validate.
        EXPECT_EQ(validate("[" + run + "1" + run + "," + run + "2" + run + "]" + run), "ok") << length;
        // Vertical tab, form feed, NUL and 0xA0 are not JSON whitespace, so each must stop the
        // skip where it stands.
        for (const char odd : {'\v', '\f', '\0', '\xa0'}) {
            for (std::size_t at = 0; at < length; ++at) {
                std::string text = "[" + run + "1]";
                // Place 0 of the run is at offset 1, behind the '['. The expected error offset is
                // therefore 1 + at.
                text[1 + at] = odd;
                Reader reader(text);
                EXPECT_FALSE(reader.skip_value() && reader.finish());
                EXPECT_EQ(reader.error().offset, 1 + at) << length << " " << at << " " << int(odd);
            }
        }
    }
}

TEST(JsonReader, DecodesStrings) {
    const struct {
        std::string text;
        std::string decoded;
    } cases[] = {
        {"\"\"", ""},
        {"\"plain text that is longer than a word\"", "plain text that is longer than a word"},
        {"\"a\\nb\\tc\\\"d\\\\e\\/f\\b\\f\\r\"", "a\nb\tc\"d\\e/f\b\f\r"},
        {"\"\\u0041\\u00e9\\u20AC\\uD83D\\uDE00\"", "A\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"},
        {"\"\\u0000x\"", "\0x"s},
        {"\"D\xc3\xb6ner \\u0026 Pizza\"", "D\xc3\xb6ner & Pizza"},
    };
    for (const auto& c : cases) {
        Reader reader(c.text);
        // out starts non-empty, so read_string must replace its content, not append to it. The
        // empty string case checks this.
        std::string out = "stale";
        ASSERT_TRUE(reader.read_string(out)) << c.text << ": " << message(reader.error());
        EXPECT_EQ(out, c.decoded) << c.text;
    }
}

// Integers without '.', 'e' or 'E' are classed by value. They are unsigned when they fit in 64
// bits, negative when they fit in int64, and float beyond that. Any fraction or exponent makes a
// float even when the value is whole ("9.0", "9e0"). "-0" is a float holding minus zero, and
// underflow reads as 0.0.
TEST(JsonReader, ClassifiesNumbersByHowTheyAreWritten) {
    const struct {
        std::string_view text;
        NumberKind kind;
        std::uint64_t unsigned_value;
        std::int64_t negative_value;
        double float_value;
    } cases[] = {
        {"0", NumberKind::kUnsigned, 0, 0, 0},
        {"7", NumberKind::kUnsigned, 7, 0, 0},
        {"18446744073709551615", NumberKind::kUnsigned, UINT64_MAX, 0, 0},
        {"18446744073709551616", NumberKind::kFloat, 0, 0, 18446744073709551616.0},
        {"-1", NumberKind::kNegative, 0, -1, 0},
        {"-9223372036854775808", NumberKind::kNegative, 0, INT64_MIN, 0},
        {"-9223372036854775809", NumberKind::kFloat, 0, 0, -9223372036854775809.0},
        {"-0", NumberKind::kFloat, 0, 0, -0.0},
        {"9.0", NumberKind::kFloat, 0, 0, 9.0},
        {"9e0", NumberKind::kFloat, 0, 0, 9.0},
        {"3E1", NumberKind::kFloat, 0, 0, 30.0},
        {"1.5e-3", NumberKind::kFloat, 0, 0, 0.0015},
        {"1e-400", NumberKind::kFloat, 0, 0, 0.0},
        {"5e-324", NumberKind::kFloat, 0, 0, 5e-324},
        {"1.7976931348623157e308", NumberKind::kFloat, 0, 0, 1.7976931348623157e308},
    };
    for (const auto& c : cases) {
        Reader reader(c.text);
        Number number;
        ASSERT_TRUE(reader.read_number(number)) << c.text << ": " << message(reader.error());
        EXPECT_EQ(number.kind, c.kind) << c.text;
        // number.text keeps the number exactly as written.
        EXPECT_EQ(number.text, c.text);
        if (c.kind == NumberKind::kUnsigned) {
            EXPECT_EQ(number.unsigned_value, c.unsigned_value) << c.text;
        } else if (c.kind == NumberKind::kNegative) {
            EXPECT_EQ(number.negative_value, c.negative_value) << c.text;
        } else {
            EXPECT_EQ(number.float_value, c.float_value) << c.text;
            // EXPECT_EQ treats -0.0 and 0.0 as equal, so the sign is checked on its own.
            EXPECT_EQ(std::signbit(number.float_value), std::signbit(c.float_value)) << c.text;
        }
    }
    // The range check looks at the magnitude, not at the exponent alone.
    EXPECT_EQ(validate("0.00000000000000000000000000000000000001e340"), "ok");
    // An exponent of twenty digits that drives the value towards zero underflows and is accepted.
    EXPECT_EQ(validate("-1e-99999999999999999999"), "ok");
    // 0.1e310 is 1e309, beyond the largest double. It is reported at its last byte, offset 6,
    // which is column 7.
    EXPECT_EQ(validate("0.1e310"), "number too large for a double @1:7");
    // The exponent alone is huge. The error sits at the last digit: "1e" plus 20 nines is 22
    // bytes, so column 22.
    EXPECT_EQ(validate("1e99999999999999999999"), "number too large for a double @1:22");
}

// The caller reads two elements and then calls end_array. A comma followed by another value is
// reported as trailing characters at the comma ("[1,2,3]" gives offset 4, column 5). A comma
// before the bracket is a trailing comma, and any other byte is trailing characters where it
// stands.
TEST(JsonReader, EndArrayReportsWhatFollowsTheWantedElements) {
    const struct {
        std::string_view text;
        std::string_view expected;
    } cases[] = {
        {"[1,2]", "ok"},
        {"[1,2 ]", "ok"},
        {"[1,2,3]", "trailing characters @1:5"},
        {"[1,2,]", "trailing comma @1:5"},
        {"[1,2 , \n]", "trailing comma @1:6"},
        {"[1,2 x]", "trailing characters @1:6"},
        {"[1,2", "unexpected end of text @1:5"},
    };
    for (const auto& c : cases) {
        Reader reader(c.text);
        Number number;
        bool more = false;
        // The second next_element, with first false, is the one that must consume the comma
        // between the elements.
        const bool ok = reader.enter_array() && reader.next_element(true, more) && reader.read_number(number) &&
                        reader.next_element(false, more) && reader.read_number(number) && reader.end_array() &&
                        reader.finish();
        std::string got = "ok";
        if (!ok) {
            const Position position = locate(c.text, reader.error().offset);
            got =
                message(reader.error()) + " @" + std::to_string(position.line) + ":" + std::to_string(position.column);
        }
        EXPECT_EQ(got, c.expected) << c.text;
    }
}

TEST(JsonReader, SkipLeavesTheReaderAfterTheValue) {
    // The string value "]}" holds closing brackets. skip_value must treat them as string content,
    // not as structure.
    const std::string text = "[{\"a\":[1,{\"b\":null}],\"c\":\"]}\"}, true]";
    Reader reader(text);
    bool more = false, value = false;
    // The first element is the whole object, skipped in one call.
    ASSERT_TRUE(reader.enter_array() && reader.next_element(true, more) && reader.skip_value());
    ASSERT_TRUE(reader.next_element(false, more) && more && reader.read_bool(value));
    EXPECT_TRUE(value);
    ASSERT_TRUE(reader.next_element(false, more) && reader.finish());
    EXPECT_FALSE(more);
    // After the last next_element reports no more elements, close_offset is the offset of the
    // array's closing ']', here the last byte.
    EXPECT_EQ(reader.close_offset(), text.size() - 1);
}

// Numbers skipped inside an array, with and without room after them for the inline read of a
// few digits: each passes or fails exactly as read_number says of it alone.
TEST(JsonReader, SkippedNumbersAgreeWithReadNumber) {
    // Each number is tried with no room after it and with 12 spaces after it. Read alone and
    // skipped inside an array, it must pass or fail the same way.
    const std::string_view numbers[] = {
        "0",           "7",    "10",         "123456789", "1234567890", "18446744073709551616", "01", "00",  "0.5",
        "1.",          "1.e5", "12e3",       "12E-1",     "9e",         "123456789.",           "-0", "-12", "-",
        "123456789e1", "0e0",  "4294967296",
    };
    for (const std::string_view number : numbers) {
        for (const std::size_t room : {0, 12}) {
            const std::string padding(room, ' ');
            const std::string by_itself = std::string(number) + padding;
            Reader alone(by_itself);
            Number read;
            const bool read_ok = alone.read_number(read) && alone.finish();
            const std::string text = "[" + std::string(number) + padding + "]";
            Reader skipped(text);
            const bool skip_ok = skipped.skip_value() && skipped.finish();
            ASSERT_EQ(skip_ok, read_ok) << text;
            if (read_ok) continue;
            // With no room, a number that ends too soon ("1.", "-") meets the end of the text when
            // alone but meets ']' in the array. The messages then differ, and only the offsets are
            // compared.
            const bool ended = alone.error().code == Error::kUnexpectedEnd;
            // Alone, a number that ends too soon meets the end of the text; in the array, the `]`.
            if (!ended) {
                EXPECT_EQ(message(skipped.error()), message(alone.error())) << text;
            }
            // The '[' shifts every offset by one. "01" fails alone at offset 1 and in "[01]" at
            // offset 2.
            EXPECT_EQ(skipped.error().offset, alone.error().offset + 1) << text;
        }
    }
}

TEST(JsonReader, ObjectWalkDeliversRepeatedKeys) {
    // The same key three times, the last spelled with an escape. Every repeat must be delivered,
    // with the raw close offset of each key's quote: 3, 10 and 22.
    const std::string text = "{\"k\":1, \"k\" :2,\"\\u006b\":3}";
    Reader reader(text);
    std::string keys;
    StringToken key;
    bool more = false;
    ASSERT_TRUE(reader.enter_object());
    for (bool first = true; reader.next_key(first, more, key) && more; first = false) {
        std::string decoded;
        Reader::decode(key, decoded);
        keys += decoded + "@" + std::to_string(key.close_offset) + " ";
        // colon must be called between the key and its value. skip_value then moves on to the next
        // key.
        ASSERT_TRUE(reader.colon() && reader.skip_value());
    }
    EXPECT_EQ(keys, "k@3 k@10 k@22 ");
    EXPECT_TRUE(reader.finish());
}

// kMaxDepth levels pass and one more fails at the opening bracket that goes too deep. Texts of
// 100000 levels fail at that same place, long before their end.
TEST(JsonReader, DeepNestingIsACleanErrorWithoutRecursion) {
    const std::size_t limit = Reader::kMaxDepth;
    EXPECT_EQ(validate(std::string(limit, '[') + std::string(limit, ']')), "ok");
    EXPECT_EQ(validate(std::string(limit + 1, '[') + std::string(limit + 1, ']')),
              "nesting deeper than `1024` levels @1:" + std::to_string(limit + 1));
    EXPECT_EQ(validate(std::string(100000, '[')), "nesting deeper than `1024` levels @1:1025");
    std::string objects;
    for (int i = 0; i < 100000; ++i) objects += "{\"a\":";
    // Each `{"a":` is 5 bytes. The 1025th brace is at offset 1024 * 5 = 5120, which is column
    // 5121.
    EXPECT_EQ(validate(objects), "nesting deeper than `1024` levels @1:5121");
    std::string mixed;
    // 512 pairs of '[' and '{' reach exactly kMaxDepth levels. Arrays and objects therefore count
    // toward the same depth.
    for (std::size_t i = 0; i < limit / 2; ++i) mixed += "[{\"k\":";
    mixed += "0";
    for (std::size_t i = 0; i < limit / 2; ++i) mixed += "}]";
    EXPECT_EQ(validate(mixed), "ok");
    // The outermost array is now closed by '}'. That is reported at the last byte.
    mixed.back() = '}';
    EXPECT_EQ(validate(mixed), "expected `,` or `]` @1:" + std::to_string(mixed.size()));
}

// Every proper prefix fails, from the empty text up to one byte short. The cuts fall inside
// literals, numbers, escapes and the two-byte é.
TEST(JsonReader, EveryTruncationIsAnError) {
    const std::string text = "{\"a\":[1,-2.5e+3,true,false,null,\"x\\u00e9\\n\xc3\xa9\"],\"b\":{}}";
    ASSERT_EQ(validate(text), "ok");
    for (std::size_t n = 0; n < text.size(); ++n) {
        EXPECT_NE(validate(text.substr(0, n)), "ok") << n;
    }
}

// Columns count characters. A UTF-8 sequence is one column, each byte that is not UTF-8 is one
// column, and a tab is one column. An offset past the end stays at the end ("abc" at 99 gives
// 1:4). The offset of a newline stays on its own line. In the four-byte emoji, then the euro sign,
// then x, the x is at column 3.
TEST(JsonPosition, LinesAndCharacterColumns) {
    const struct {
        std::string_view text;
        std::size_t offset;
        Position expected;
    } cases[] = {
        {"abc", 0, {1, 1}},       {"abc", 2, {1, 3}},
        {"abc", 3, {1, 4}},       {"abc", 99, {1, 4}},
        {"a\nb", 1, {1, 2}},      {"a\nb", 2, {2, 1}},
        {"a\n", 2, {2, 1}},       {"\t\tx", 2, {1, 3}},
        {"\xc3\xa9x", 2, {1, 2}}, {"\xf0\x9f\x98\x80\xe2\x82\xacx", 7, {1, 3}},
        {"\xff\x80x", 2, {1, 3}},  // bytes that are not UTF-8 count one each
        {"a\r\nb", 3, {2, 1}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(locate(c.text, c.offset), c.expected) << c.text << " @" << c.offset;
    }
}

// One locator walked over every offset of a text in turn, into multi-byte characters and past
// the end, gives what locate gives for each.
TEST(JsonPosition, LocatorAgreesWithLocateAtIncreasingOffsets) {
    // Offsets include the middles of multi-byte characters, one past the end, and the empty text.
    for (std::string_view text :
         {"abc", "a\nb\n\nc", "\t\xc3\xa9x\n\xf0\x9f\x98\x80\xe2\x82\xacx", "\xff\x80\xe2\x82\n\xc3", ""}) {
        // One locator serves all offsets of a text, in increasing order.
        Locator locator(text);
        for (std::size_t offset = 0; offset <= text.size() + 1; ++offset) {
            EXPECT_EQ(locator.at(offset), locate(text, offset)) << text << " @" << offset;
        }
    }
}

TEST(JsonPosition, FormatShowsTheLineAndACaretUnderTheColumn) {
    const struct {
        std::string_view text;
        std::size_t offset;
        std::string_view expected;
    } cases[] = {
        {"[1,]", 2, "trailing comma at line 1 column 3\n[1,]\n  ^\n"},
        {"[\n\t\t\"x\": 1\n]", 7, "m at line 2 column 6\n\t\t\"x\": 1\n\t\t   ^\n"},
        {"[\r\n \"\xc3\xa9\" x]\r\n", 9, "m at line 2 column 6\n \"\xc3\xa9\" x]\n     ^\n"},
        {"[\n", 2, "m at line 2 column 1\n\n^\n"},
        {"[1,\r", 4, "m at line 1 column 5\n[1,\n   ^\n"},  // a carriage return that ends the text
        {"", 0, "m at line 1 column 1\n\n^\n"},
        {"\"\x1b[31m\xff\" x", 9, "m at line 1 column 10\n\"\xef\xbf\xbd[31m\xef\xbf\xbd\" x\n         ^\n"},
        // A character that would display the line reversed is escaped, and the caret follows.
        {"\"\xe2\x80\xae\" x", 6, "m at line 1 column 5\n\"\\u{202e}\" x\n           ^\n"},
    };
    for (const auto& c : cases) {
        // The short message "m" keeps the expected strings small. It is used for every case but
        // the first.
        const std::string message = c.expected.starts_with("trailing") ? "trailing comma" : "m";
        EXPECT_EQ(format_error(c.text, message, c.offset), c.expected) << c.text;
    }
}

// A line of any length shows a window of at most kErrorWindow characters around the column, with
// `...` where it is cut, and the caret under the same character.
TEST(JsonPosition, FormatShowsAWindowOfALongLine) {
    // A line of 10001 characters, tried with the error in the middle, near the start and near the
    // end.
    const std::string line = std::string(5000, 'a') + "X" + std::string(5000, 'b');
    const struct {
        std::size_t offset;
        std::string_view before, after;
    } cases[] = {{5000, "...", "..."}, {3, "", "..."}, {9998, "...", ""}};
    for (const auto& c : cases) {
        const std::string shown = format_error(line, "m", c.offset);
        const auto first = shown.find('\n'), second = shown.find('\n', first + 1);
        const std::string source = shown.substr(first + 1, second - first - 1);
        // The caret line without its final newline. Its last index is the caret's column, so the
        // shown character above it must be the offending one.
        const std::string caret = shown.substr(second + 1, shown.size() - second - 2);
        // The 6 extra characters allow the two `...` marks.
        EXPECT_LE(source.size(), kErrorWindow + 6) << c.offset;
        EXPECT_TRUE(source.starts_with(c.before) && source.ends_with(c.after)) << source;
        ASSERT_LT(caret.size() - 1, source.size());
        EXPECT_EQ(source[caret.size() - 1], line[c.offset]) << "the caret stands under the offending character";
    }
    // Multi-byte characters count as one column each in the window.
    std::string wide;
    // 500 é are 1000 bytes. The window must cut at a character boundary, so `...` is followed by a
    // whole é.
    for (int i = 0; i < 500; ++i) wide += "\xc3\xa9";
    const std::string shown = format_error(wide + "!", "m", wide.size());
    EXPECT_NE(shown.find("...\xc3\xa9"), std::string::npos);
    EXPECT_NE(shown.find("!\n"), std::string::npos);
}

TEST(JsonDisplay, ShowsControlsReplacedAndHidingCharactersEscaped) {
    const struct {
        std::string_view text;
        Tabs tabs;
        std::string_view shown;
    } cases[] = {
        {"a\tb", Tabs::kKeep, "a\tb"},
        {"a\tb", Tabs::kEscape, "a\\tb"},
        {"a\\tb", Tabs::kEscape, "a\\\\tb"},
        {"a\\tb", Tabs::kKeep, "a\\tb"},
        {"\\\t\\u{202e}\xe2\x80\xae", Tabs::kEscape, "\\\\\\t\\\\u{202e}\\u{202e}"},
        {"\x1b[2J\x7f\xc2\x9b", Tabs::kKeep, "\xef\xbf\xbd[2J\xef\xbf\xbd\xef\xbf\xbd"},
        {"abc\xe2\x80\xae"
         "cba",
         Tabs::kKeep, "abc\\u{202e}cba"},
        {"\xe2\x81\xa6x\xe2\x81\xa9 \xe2\x80\x8b\xe2\x81\xa0\xef\xbb\xbf \xe2\x80\xa8\xe2\x80\xa9", Tabs::kKeep,
         "\\u{2066}x\\u{2069} \\u{200b}\\u{2060}\\u{feff} \\u{2028}\\u{2029}"},
        {"D\xc3\xb6ner \xe2\x82\xac", Tabs::kKeep, "D\xc3\xb6ner \xe2\x82\xac"},
        {"\xff", Tabs::kKeep, "\xef\xbf\xbd"},
    };
    for (const auto& c : cases) EXPECT_EQ(displayable(c.text, c.tabs), c.shown) << c.text;
}

}  // namespace
}  // namespace admin_cli::json
