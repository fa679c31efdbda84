// Hostile registry documents: deep nesting, huge strings, huge skipped values, every truncation of
// the registry document, invalid UTF-8 of each kind and NUL bytes. Each read ends with a clear
// ReadError (message and position asserted) or with the correct records, within bounded memory;
// memory is measured as the growth of the peak resident size over the read alone, in a copy of the
// test program of its own (no earlier test's peak counts), the peak reset once the text is built.
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json/error.hpp"
#include "json/reader.hpp"
#include "models/restaurant.hpp"
#include "models/restaurant_json.hpp"
#include "support.hpp"

namespace admin_cli::models::restaurant {
namespace {

using json::Error;
using json::SyntaxError;

// How much the peak resident size grows over `work` above the resident size before it.
template <typename Work>
std::size_t peak_growth(Work&& work) {
    if (!testing::reset_peak_resident()) return 0;
    const std::size_t before = testing::status_bytes("VmRSS");
    work();
    const std::size_t peak = testing::status_bytes("VmHWM");
    return peak > before ? peak - before : 0;
}

std::string syntax_message(Error code, std::uint32_t detail = 0) { return json::message(SyntaxError{code, 0, detail}); }

// A read that must fail: "<message> at <line>:<column> (byte <offset>)", or "ok" with the records'
// count, so that one comparison shows the whole outcome.
std::string outcome(std::string_view text) {
    auto result = read_restaurants(text);
    if (result) return "ok, " + std::to_string(result.value().size()) + " records";
    const ReadError& e = result.error();
    return e.message + " at " + std::to_string(e.span.line) + ":" + std::to_string(e.span.column) + " (byte " +
           std::to_string(e.span.offset) + ")";
}

std::string at(std::string_view message, std::size_t line, std::size_t column, std::size_t offset) {
    return std::string(message) + " at " + std::to_string(line) + ":" + std::to_string(column) + " (byte " +
           std::to_string(offset) + ")";
}

// A restaurant with the three required fields and `token` as the value of the undeclared key.
const std::string kHead = R"([{"name":"Pizza Roma","address":"Markt 1","email":"roma","token":)";
std::string with_token(std::string_view token) { return kHead + std::string(token) + "}]"; }

TEST(HostileInput, DeepNesting) {
    constexpr std::size_t kLevels = 100'000;
    constexpr std::size_t kLimit = json::Reader::kMaxDepth;
    const std::string too_deep = syntax_message(Error::kTooDeep, static_cast<std::uint32_t>(kLimit));
    std::string objects;
    for (std::size_t i = 0; i < kLevels; ++i) objects += R"({"a":)";
    objects += "1" + std::string(kLevels, '}');
    const std::string arrays = std::string(kLevels, '[') + std::string(kLevels, ']');
    const std::string rules_prefix = R"([{"name":"a","address":"b","email":"c","schedule":{"Monday":{"rules":)";
    struct Case {
        std::string name;
        std::string text;
        std::string records;      // outcome of read_restaurants
        std::size_t skip_offset;  // where skip_value + finish fail: one level past the limit
    };
    // The outer array and the restaurant object take two levels of the limit. At the top the record
    // readers meet a value of the wrong kind long before the limit; skipping meets the limit.
    const std::vector<Case> cases = {
        {"arrays at the top", arrays, at("invalid type: sequence, expected a string", 1, 3, 2), kLimit},
        {"arrays at the top, unclosed", std::string(kLevels, '['),
         at("invalid type: sequence, expected a string", 1, 3, 2), kLimit},
        {"objects at the top", objects, at("invalid type: map, expected a sequence", 1, 1, 0), 5 * kLimit},
        {"arrays under an undeclared key", with_token(arrays),
         at(too_deep, 1, kHead.size() + kLimit - 1, kHead.size() + kLimit - 2), kHead.size() + kLimit - 2},
        {"objects under an undeclared key", with_token(objects),
         at(too_deep, 1, kHead.size() + 5 * (kLimit - 2) + 1, kHead.size() + 5 * (kLimit - 2)),
         kHead.size() + 5 * (kLimit - 2)},
        // rules > rule (array form) > time (array form) > hours: an array where u32 stands.
        {"arrays in a day's rules", rules_prefix + arrays + "}}}]",
         at("invalid type: sequence, expected u32", 1, rules_prefix.size() + 4, rules_prefix.size() + 3),
         rules_prefix.size() + kLimit - 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outcome(c.text), c.records);
        json::Reader reader(c.text);
        EXPECT_FALSE(reader.skip_value() && reader.finish());
        EXPECT_EQ(reader.error(), (SyntaxError{Error::kTooDeep, c.skip_offset, static_cast<std::uint32_t>(kLimit)}));
    }
    // Up to the limit, nesting under an undeclared key is skipped.
    const std::string at_limit = std::string(kLimit - 2, '[') + std::string(kLimit - 2, ']');
    EXPECT_EQ(outcome(with_token(at_limit)), "ok, 1 records");
}

TEST(HostileInputRun, FiftyMegabyteStrings) {
    if (!testing::running_alone()) return testing::run_alone();
    if (!testing::reset_peak_resident()) GTEST_SKIP() << "no /proc/self/clear_refs to measure the peak with";
    constexpr std::size_t kSize = 50u << 20;
    struct Case {
        std::string_view name;
        std::string (*make)();  // built one at a time, so that only one text is held
        std::size_t name_size;  // of the record's name when the read succeeds; 0: the read fails
    };
    static const auto big = [] { return std::string(kSize, 'x'); };
    const std::vector<Case> cases = {
        {"a name", [] { return R"([{"name":")" + big() + R"(","address":"b","email":"c"}])"; }, kSize},
        {"a name of escapes",
         [] {
             std::string text = R"([{"name":")";
             text.reserve(kSize + 64);
             for (std::size_t i = 0; i < kSize / 6; ++i) text += "\\u00e9";
             return text + R"(","address":"b","email":"c"}])";
         },
         kSize / 6 * 2},
        {"an undeclared key's value", [] { return with_token("\"" + big() + "\""); }, 10},
        {"an undeclared key",
         [] { return R"([{"name":"Pizza Roma","address":"b","email":"c",")" + big() + R"(":1}])"; }, 10},
        {"an unterminated name", [] { return R"([{"name":")" + big(); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name));
        const std::string text = c.make();
        ReadResult<std::vector<JsonRestaurant>> result = ReadError{};
        const std::size_t growth = peak_growth([&] { result = read_restaurants(text); });
        if (c.name_size == 0) {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().message, syntax_message(Error::kUnexpectedEnd));
            EXPECT_EQ(result.error().span.offset, text.size());
            EXPECT_EQ(result.error().span.line, 1u);
            EXPECT_EQ(result.error().span.column, text.size() + 1);
        } else {
            ASSERT_TRUE(result) << result.error().message;
            ASSERT_EQ(result.value().size(), 1u);
            EXPECT_EQ(result.value()[0].name.size(), c.name_size);
        }
        // The record holds at most one copy of the text; allow a little more for the allocator.
        EXPECT_LE(growth, 3 * text.size()) << "peak resident size grew by " << growth << " bytes";
    }
}

TEST(HostileInputRun, AMillionEmptyObjectsUnderAnUndeclaredKey) {
    if (!testing::running_alone()) return testing::run_alone();
    if (!testing::reset_peak_resident()) GTEST_SKIP() << "no /proc/self/clear_refs to measure the peak with";
    constexpr std::size_t kCount = 1'000'000;
    std::string token = "[";
    for (std::size_t i = 0; i < kCount; ++i) token += i == 0 ? "{}" : ",{}";
    token += "]";
    const std::string text = with_token(token);
    std::string read;
    // Skipping builds nothing.
    EXPECT_LE(peak_growth([&] { read = outcome(text); }), text.size());
    EXPECT_EQ(read, "ok, 1 records");
    // One more object after the last one, unclosed: the end is found after all of them.
    const std::string cut = kHead + token.substr(0, token.size() - 1) + ",{";
    EXPECT_EQ(outcome(cut), at(syntax_message(Error::kUnexpectedEnd), 1, cut.size() + 1, cut.size()));
}

// Many records, many days and many rules are read in time proportional to their number.
TEST(HostileInput, ManyRecordsDaysAndRules) {
    constexpr std::size_t kCount = 200'000;
    std::string days = R"([{"name":"a","address":"b","email":"c","schedule":{)";
    for (std::size_t i = 0; i < kCount; ++i) days += (i == 0 ? "\"" : ",\"") + std::to_string(i) + "\":{}";
    days += "}}]";
    auto result = read_restaurants(days);
    ASSERT_TRUE(result) << result.error().message;
    ASSERT_EQ(result.value().size(), 1u);
    EXPECT_EQ(result.value()[0].schedule.size(), kCount);
    EXPECT_NE(result.value()[0].schedule.find("199999"), nullptr);

    std::string same_day = R"([{"name":"a","address":"b","email":"c","schedule":{)";
    for (std::size_t i = 0; i < kCount; ++i) same_day += i == 0 ? R"("Monday":[true])" : R"(,"Monday":[false])";
    same_day += "}}]";
    auto replaced = read_restaurants(same_day);
    ASSERT_TRUE(replaced) << replaced.error().message;
    ASSERT_EQ(replaced.value()[0].schedule.size(), 1u);
    EXPECT_FALSE(replaced.value()[0].schedule.find("Monday")->closed);

    std::string rules = R"([{"name":"a","address":"b","email":"c","schedule":{"Monday":{"rules":[)";
    for (std::size_t i = 0; i < kCount; ++i) rules += i == 0 ? "[[9,0],[17,0]]" : ",[[9,0],[17,0]]";
    rules += "]}}}]";
    auto many_rules = read_restaurants(rules);
    ASSERT_TRUE(many_rules) << many_rules.error().message;
    EXPECT_EQ(many_rules.value()[0].schedule.find("Monday")->rules.size(), kCount);

    std::string records = "[";
    for (std::size_t i = 0; i < kCount; ++i) records += i == 0 ? R"(["a","b","c"])" : R"(,["a","b","c"])";
    records += "]";
    auto many_records = read_restaurants(records);
    ASSERT_TRUE(many_records) << many_records.error().message;
    EXPECT_EQ(many_records.value().size(), kCount);
}

// Whether the first `length` bytes of `text` end with a complete character (ASCII, or the last
// byte of a multi-byte sequence).
bool ends_a_character(std::string_view text, std::size_t length) {
    if (length == 0) return true;
    const auto last = static_cast<unsigned char>(text[length - 1]);
    if (last < 0x80) return true;
    std::size_t lead = length - 1;
    while (lead > 0 && (static_cast<unsigned char>(text[lead]) & 0xC0) == 0x80) --lead;
    const auto first = static_cast<unsigned char>(text[lead]);
    const std::size_t size = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : 2;
    return length - lead == size;
}

TEST(HostileInput, EveryTruncationOfTheRegistryDocumentFails) {
    const std::string document = testing::read_file(testing::kSourceDir + "/tests/fixtures/registry/registry.json");
    ASSERT_TRUE(read_restaurants(document));
    // Every prefix that cuts into the top-level array must fail; one that leaves out only the
    // line breaks after it reads the whole registry.
    const std::size_t array_end = document.rfind(']') + 1;
    ASSERT_GT(array_end, 1u);
    for (std::size_t length = array_end; length < document.size(); ++length) {
        auto result = read_restaurants(std::string_view(document.data(), length));
        ASSERT_TRUE(result) << "at length " << length << ": " << result.error().message;
    }
    // Under AddressSanitizer every 16th length and the first and last 2000; all of them otherwise.
    // The position is held against locate() for every 64th, as reading locates it anyway.
#ifdef ADMIN_CLI_TESTS_UNDER_ASAN
    constexpr std::size_t kStep = 16;
#else
    constexpr std::size_t kStep = 1;
#endif
    const std::string unexpected_end = syntax_message(Error::kUnexpectedEnd);
    const std::string invalid_utf8 = syntax_message(Error::kInvalidUtf8);
    std::size_t checked = 0;
    for (std::size_t length = 0; length < array_end; ++length) {
        if (length % kStep != 0 && length > 2000 && array_end - length > 2000) continue;
        ++checked;
        const std::string_view prefix(document.data(), length);
        auto result = read_restaurants(prefix);
        ASSERT_FALSE(result) << "the first " << length << " bytes read as a registry";
        const ReadError& e = result.error();
        // A cut inside a multi-byte character leaves bytes that are not UTF-8 at the end.
        if (ends_a_character(document, length)) {
            ASSERT_EQ(e.message, unexpected_end) << "at length " << length;
            ASSERT_EQ(e.span.offset, length);
        } else {
            ASSERT_EQ(e.message, invalid_utf8) << "at length " << length;
            ASSERT_LT(e.span.offset, length);
            ASSERT_GE(e.span.offset + 3, length);
        }
        if (length % 64 == 0) {
            ASSERT_EQ(json::locate(prefix, e.span.offset), (json::Position{e.span.line, e.span.column}))
                << "at length " << length;
        }
    }
    EXPECT_GE(checked, array_end / kStep);
}

// Each kind of byte sequence that is not UTF-8, in each place where it can stand.
TEST(HostileInput, InvalidUtf8) {
    struct Kind {
        std::string_view name;
        std::string_view bytes;
    };
    const std::vector<Kind> kinds = {
        {"overlong two bytes (C0 80)", "\xC0\x80"},
        {"overlong two bytes (C1 BF)", "\xC1\xBF"},
        {"overlong three bytes (E0 80 AF)", "\xE0\x80\xAF"},
        {"overlong four bytes (F0 80 80 AF)", "\xF0\x80\x80\xAF"},
        {"surrogate U+D800 (ED A0 80)", "\xED\xA0\x80"},
        {"surrogate U+DFFF (ED BF BF)", "\xED\xBF\xBF"},
        {"beyond U+10FFFF (F4 90 80 80)", "\xF4\x90\x80\x80"},
        {"beyond U+10FFFF (F5 80 80 80)", "\xF5\x80\x80\x80"},
        {"byte FF", "\xFF"},
        {"truncated two bytes (C3)", "\xC3"},
        {"truncated three bytes (E2 82)", "\xE2\x82"},
        {"truncated four bytes (F0 9F 98)", "\xF0\x9F\x98"},
        {"stray continuation (80)", "\x80"},
        {"stray continuation (BF BF)", "\xBF\xBF"},
    };
    // Places: the second line starts with a name of three characters (one of them é) before the bytes.
    struct Place {
        std::string_view name;
        std::string before;
        std::string after;
    };
    const std::vector<Place> places = {
        {"a name", "[\n{\"name\":\"r\xC3\xA9x", "\",\"address\":\"b\",\"email\":\"c\"}]"},
        {"a declared key", "[\n{\"name\":\"a\",\"addr", "ess\":\"b\",\"email\":\"c\"}]"},
        {"an undeclared key", "[\n{\"name\":\"a\",\"tok", "en\":1,\"address\":\"b\",\"email\":\"c\"}]"},
        {"an undeclared key's value", "[\n{\"name\":\"a\",\"token\":[\"", "\"],\"address\":\"b\",\"email\":\"c\"}]"},
        {"a day key", "[\n{\"name\":\"a\",\"address\":\"b\",\"email\":\"c\",\"schedule\":{\"Mon", "\":{}}}]"},
        {"between tokens", "[\n{\"name\":\"a\",", "\"address\":\"b\",\"email\":\"c\"}]"},
        {"after the text", "[\n]", ""},
        {"before the text", "", "[]"},
    };
    ASSERT_FALSE(kinds.empty());
    for (const Place& place : places) {
        for (const Kind& kind : kinds) {
            SCOPED_TRACE(std::string(kind.name) + " in " + std::string(place.name));
            const std::string text = place.before + std::string(kind.bytes) + place.after;
            const std::size_t offset = place.before.size();
            const std::size_t line_start =
                place.before.rfind('\n') == std::string::npos ? 0 : place.before.rfind('\n') + 1;
            const std::size_t line = line_start == 0 ? 1 : 2;
            // é is two bytes and one character.
            const std::size_t column =
                offset - line_start + 1 - (place.before.find("\xC3\xA9") != std::string::npos ? 1 : 0);
            // After the value anything but whitespace is "trailing characters".
            const Error expected =
                place.after.empty() && !place.before.empty() ? Error::kTrailingCharacters : Error::kInvalidUtf8;
            EXPECT_EQ(outcome(text), at(syntax_message(expected), line, column, offset));
            json::Reader reader(text);
            EXPECT_FALSE(reader.skip_value() && reader.finish());
            EXPECT_EQ(reader.error(), (SyntaxError{expected, offset, 0}));
        }
    }
    // Well-formed UTF-8 at each limit is read unchanged.
    for (std::string_view good : {"\xC2\x80", "\xDF\xBF", "\xE0\xA0\x80", "\xED\x9F\xBF", "\xEE\x80\x80",
                                  "\xEF\xBF\xBF", "\xF0\x90\x80\x80", "\xF4\x8F\xBF\xBF"}) {
        auto result = read_restaurants("[[\"" + std::string(good) + "\",\"b\",\"c\"]]");
        ASSERT_TRUE(result) << result.error().message;
        EXPECT_EQ(result.value()[0].name, good);
    }
}

TEST(HostileInput, NulBytes) {
    using namespace std::string_literals;
    struct Case {
        std::string_view name;
        std::string text;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"in a name", "[[\"a\0b\",\"b\",\"c\"]]"s, at("control character `U+0000` in string", 1, 5, 4)},
        {"in an undeclared key", "[{\"to\0ken\":1}]"s, at("control character `U+0000` in string", 1, 6, 5)},
        {"in an undeclared key's value", with_token("\"\0\""s),
         at("control character `U+0000` in string", 1, kHead.size() + 2, kHead.size() + 1)},
        {"between tokens", "[\0]"s, at(syntax_message(Error::kExpectedValue), 1, 2, 1)},
        {"right after the text", "[]\0"s, at(syntax_message(Error::kTrailingCharacters), 1, 3, 2)},
        {"after the text and a line break", "[]\n\0\0\0"s, at(syntax_message(Error::kTrailingCharacters), 2, 1, 3)},
        {"before the text", "\0[]"s, at(syntax_message(Error::kExpectedValue), 1, 1, 0)},
        {"the whole text", "\0"s, at(syntax_message(Error::kExpectedValue), 1, 1, 0)},
        {"as an escape in a name", R"([["a\u0000b","b","c"]])", "ok, 1 records"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outcome(c.text), c.expected);
    }
    // The escaped NUL is kept, and written back as an escape.
    auto result = read_restaurants(R"([["a\u0000b","b","c"]])");
    ASSERT_TRUE(result);
    EXPECT_EQ(result.value()[0].name, "a\0b"s);
    auto again = read_restaurants(write_restaurants(result.value()));
    ASSERT_TRUE(again);
    EXPECT_EQ(again.value(), result.value());
}

}  // namespace
}  // namespace admin_cli::models::restaurant
