// Tests of the record readers and the record writer: both forms of every record, every message
// template and found-value phrase, the order in which errors are found, and their positions.
#include "models/restaurant.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "json/reader.hpp"
#include "models/grammar.hpp"
#include "models/restaurant_json.hpp"

namespace admin_cli::models::restaurant {
namespace {

using namespace std::string_literals;

// Renders records compactly, so that one comparison shows a whole result.
std::string show(const Time& time) { return std::to_string(time.hours) + ":" + std::to_string(time.minutes); }

// Times are shown as unpadded "hours:minutes", e.g. {9, 5} as "9:5". The reader tests can then
// show out-of-range values such as "24:75" exactly.
std::string show(const TimeRule& rule) { return show(rule.opening_time) + "-" + show(rule.closing_time); }

std::string show(const DaySchedule& day) {
    // The closed flag and rule list are both shown, so a closed day with rules is distinguishable
    // from an open one.
    std::string out = day.closed ? "closed[" : "open[";
    for (std::size_t i = 0; i < day.rules.size(); ++i) out += (i == 0 ? "" : ",") + show(day.rules[i]);
    return out + "]";
}

// "-" marks an absent optional, so an empty string ("") and no value show differently.
std::string show_text(const std::optional<std::string>& text) { return text ? "\"" + *text + "\"" : "-"; }

std::string show(const JsonRestaurant& r) {
    std::vector<std::string> days;
    for (const auto& [key, day] : r.schedule) days.push_back(key + "=" + show(day));
    // Sorting the "key=day" entries makes the output independent of the schedule map's iteration
    // order.
    std::sort(days.begin(), days.end());
    std::string schedule;
    for (const auto& day : days) schedule += (schedule.empty() ? "" : " ") + day;
    return show_text(r.name) + " " + show_text(r.address) + " " + show_text(r.email) + " " + show_text(r.phone) + " " +
           show_text(r.google_place_id) + " {" + schedule + "}";
}

std::string show(const ReadError& error) {
    // Only the start line and column are shown; the offsets and end positions are tested
    // separately below.
    return error.message + " @" + std::to_string(error.span.line) + ":" + std::to_string(error.span.column);
}

std::string show(const ReadResult<std::vector<JsonRestaurant>>& result) {
    // An error replaces the whole output. An empty list shows as "", one record per line
    // otherwise.
    if (!result) return show(result.error());
    std::string out;
    for (const auto& r : result.value()) out += (out.empty() ? "" : "\n") + show(r);
    return out;
}

// The reader takes its inline fast paths only where enough text follows (a short string's whole
// window, a number's digits, a literal), so the tests' short texts mostly take the general ones.
// Read again with whitespace after them, the same texts take the fast paths and must read alike:
// the same result, or the same error at the same place (an unexpected end moves with the end).
std::string agreeing_when_padded(std::string_view text, const std::function<std::string(std::string_view)>& read) {
    const std::string as_is = read(text);
    // Forty trailing spaces give every short form's inline path enough text after it to be taken.
    const std::string padded = read(std::string(text) + std::string(40, ' '));
    constexpr std::string_view kEnd = "unexpected end of text @";
    // An "unexpected end" moves with the end of the text, so only the message is compared when
    // padded. Every other result must match exactly, position included.
    if (as_is.starts_with(kEnd)) {
        EXPECT_TRUE(padded.starts_with(kEnd)) << text << " padded: " << padded;
    } else {
        EXPECT_EQ(padded, as_is) << text << " (padded)";
    }
    return as_is;
}

// Reads `text` as one record of type R with its record reader and requires nothing after it.
template <class R>
std::string read_one(std::string_view text, ReadResult<R> (*reader)(json::Reader&)) {
    // The reader's result must be followed only by whitespace. If finish() fails, its byte offset
    // is turned into a line and column by make_read_error, the same way the record readers' errors
    // are.
    return agreeing_when_padded(text, [reader](std::string_view text) {
        json::Reader json_reader(text);
        ReadResult<R> result = reader(json_reader);
        if (!result) return show(result.error());
        if (!json_reader.finish()) {
            return show(make_read_error(text, json::message(json_reader.error()), json_reader.error().offset));
        }
        return show(result.value());
    });
}

// read_restaurants on `text`, shown, checked against the same text with whitespace after it.
std::string read_all(std::string_view text) {
    // read_restaurants already requires the whole text to be one array, so no finish() call is
    // needed here.
    return agreeing_when_padded(text, [](std::string_view text) { return show(read_restaurants(text)); });
}

struct Case {
    std::string text;
    std::string expected;
};

// The cases show the following rules. Values range from 0 to 4294967295. A larger integer that
// fits 64 bits is an "integer" error, and beyond that it becomes a float. Any fraction, exponent
// or -0 is a float error. A scalar's error points at its last character (`4294967296` after
// `{"hours":` spans columns 10 to 19, so column 19), while a sequence or map is reported at its
// opening bracket without being entered. A missing field is reported at the closing brace, and a
// duplicate at the closing quote of the repeated key, before its value is looked at. Keys are
// matched after escapes are decoded and case-sensitively, and undeclared keys are skipped, repeats
// included.
TEST(TimeReader, BothFormsAndEveryError) {
    const Case cases[] = {
        {R"({"hours":9,"minutes":30})", "9:30"},
        {R"({"minutes":30,"hours":9})", "9:30"},
        {"[9,30]", "9:30"},
        {" [ 9 , 30 ] ", "9:30"},
        {R"({"hours":24,"minutes":75})", "24:75"},
        {R"({"hours":4294967295,"minutes":0})", "4294967295:0"},
        {R"({"hours":4294967296,"minutes":0})", "invalid value: integer `4294967296`, expected u32 @1:19"},
        {R"({"hours":18446744073709551615,"minutes":0})",
         "invalid value: integer `18446744073709551615`, expected u32 @1:29"},
        {R"({"hours":18446744073709551616,"minutes":0})",
         "invalid type: floating point `18446744073709551616.0`, expected u32 @1:29"},
        {R"({"hours":-1,"minutes":0})", "invalid value: integer `-1`, expected u32 @1:11"},
        {R"({"hours":-9223372036854775808,"minutes":0})",
         "invalid value: integer `-9223372036854775808`, expected u32 @1:29"},
        {R"({"hours":-0,"minutes":0})", "invalid type: floating point `-0.0`, expected u32 @1:11"},
        {R"({"hours":9.5,"minutes":0})", "invalid type: floating point `9.5`, expected u32 @1:12"},
        {R"({"hours":9,"minutes":30.0})", "invalid type: floating point `30.0`, expected u32 @1:25"},
        {R"({"hours":9,"minutes":3e1})", "invalid type: floating point `30.0`, expected u32 @1:24"},
        {R"({"hours":9,"minutes":1e-400})", "invalid type: floating point `0.0`, expected u32 @1:27"},
        {R"({"hours":"9","minutes":0})", "invalid type: string \"9\", expected u32 @1:12"},
        {R"({"hours":null})", "invalid type: null, expected u32 @1:13"},
        {R"({"hours":true})", "invalid type: boolean `true`, expected u32 @1:13"},
        {R"({"hours":false})", "invalid type: boolean `false`, expected u32 @1:14"},
        {R"({"hours":[9]})", "invalid type: sequence, expected u32 @1:10"},
        {R"({"hours":{"x":1}})", "invalid type: map, expected u32 @1:10"},
        {R"({"hours":[9})", "invalid type: sequence, expected u32 @1:10"},  // not entered
        {R"({"hours":9})", "missing field `minutes` @1:11"},
        {R"({})", "missing field `hours` @1:2"},
        {R"({"minutes":1})", "missing field `hours` @1:13"},
        {R"({"minutes":-1})", "invalid value: integer `-1`, expected u32 @1:13"},
        {"[9]", "invalid length 1, expected struct Time with 2 elements @1:3"},
        {"[]", "invalid length 0, expected struct Time with 2 elements @1:2"},
        {"[9,30,1]", "trailing characters @1:6"},
        {"[9,30,]", "trailing comma @1:6"},
        {"[9,\"x\"]", "invalid type: string \"x\", expected u32 @1:6"},
        {"\"09:30\"", "invalid type: string \"09:30\", expected struct Time @1:7"},
        {"null", "invalid type: null, expected struct Time @1:4"},
        {"930", "invalid type: integer `930`, expected struct Time @1:3"},
        {R"({"hours":1,"hours":2,"minutes":3})", "duplicate field `hours` @1:18"},
        {R"({"hours":1,"hours":x})", "duplicate field `hours` @1:18"},
        {R"({"hours":1,"hours" x})", "duplicate field `hours` @1:18"},
        {R"({"ho\u0075rs":9,"minutes":1})", "9:1"},
        {R"({"hours":9,"ho\u0075rs":9})", "duplicate field `hours` @1:23"},
        {R"({"Hours":"x","hours":1,"minutes":2})", "1:2"},
        {R"({"hours":9,"minutes":1,"x":[1,2,{"y":null}],"x":"again"})", "9:1"},
        {R"({"hours":9,"minutes":1,"x":[1,2,]})", "trailing comma @1:32"},
        {R"({"hours":9,"minutes":1)", "unexpected end of text @1:23"},
        {R"({"hours":9,"minutes":1} 5)", "trailing characters @1:25"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_one(c.text, read_time), c.expected) << c.text;
}

// Where the inline reads of small integers, literals and members stop and hand over.
TEST(TimeReader, EdgesOfTheShortForms) {
    // Nine- and ten-digit integers both read, so the inline path's hand-over is invisible. A
    // leading zero is reported at the digit after the zero, e.g. column 23 in `"minutes":00`.
    const Case cases[] = {
        {R"({"hours":999999999,"minutes":0})", "999999999:0"},
        {R"({"hours":1000000000,"minutes":0})", "1000000000:0"},
        {R"({"hours":0,"minutes":0})", "0:0"},
        {R"({"hours":0,"minutes":00})", "leading zero in number @1:23"},
        {R"({"hours":01,"minutes":0})", "leading zero in number @1:11"},
        {R"({"hours":7E0,"minutes":0})", "invalid type: floating point `7.0`, expected u32 @1:12"},
        {R"({"hours":123456789.5,"minutes":0})", "invalid type: floating point `123456789.5`, expected u32 @1:20"},
        {R"({"hours":0.5,"minutes":0})", "invalid type: floating point `0.5`, expected u32 @1:12"},
        {R"({"hours":5x,"minutes":0})", "expected `,` or `}` @1:11"},
        {R"({"hours" : 1 , "minutes" : 2 })", "1:2"},
        {R"({"hours":1 "minutes":2})", "expected `,` or `}` @1:12"},
        {R"({"hours":1,,"minutes":2})", "expected a string key @1:12"},
        {R"({,"hours":1,"minutes":2})", "expected a string key @1:2"},
        {R"({"hours":1,"minutes":2,})", "trailing comma @1:23"},
        {R"({"hours":1,"minutes":2 , })", "trailing comma @1:24"},
        {R"({"hours":1,"minutes":2,"closed":truex})", "expected `,` or `}` @1:37"},
        {R"({"hours":1,"minutes":2,"closed":fals})", "invalid literal @1:37"},
        {R"([1 , 2])", "1:2"},
        {R"([1,, 2])", "expected a value @1:4"},
        {R"([1 ,])", "trailing comma @1:4"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_one(c.text, read_time), c.expected) << c.text;
}

// The keys are openingTime and closingTime, and the array form is [opening, closing]. Each Time
// inside may independently use either form.
TEST(TimeRuleReader, BothFormsAndEveryError) {
    const Case cases[] = {
        {R"({"openingTime":{"hours":18,"minutes":0},"closingTime":[2,0]})", "18:0-2:0"},
        {"[[9,0],[14,0]]", "9:0-14:0"},
        {R"([{"hours":9,"minutes":0},[14,0]])", "9:0-14:0"},
        {"[[9,0]]", "invalid length 1, expected struct TimeRule with 2 elements @1:7"},
        {"[]", "invalid length 0, expected struct TimeRule with 2 elements @1:2"},
        {"[[9,0],[14,0],[1,1]]", "trailing characters @1:14"},
        {R"({"openingTime":[9,0]})", "missing field `closingTime` @1:21"},
        {R"({})", "missing field `openingTime` @1:2"},
        {R"({"closingTime":[1,2]})", "missing field `openingTime` @1:21"},
        {R"({"closingTime":[1]})", "invalid length 1, expected struct Time with 2 elements @1:18"},
        {R"({"openingTime":null,"closingTime":[1,2]})", "invalid type: null, expected struct Time @1:19"},
        {"\"9-14\"", "invalid type: string \"9-14\", expected struct TimeRule @1:6"},
        {R"({"openingTime":[9,0],"openingTime":[9,0],"closingTime":[1,2]})", "duplicate field `openingTime` @1:34"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_one(c.text, read_time_rule), c.expected) << c.text;
}

// Both fields are optional and default to open with no rules, so "{}" and "[]" read alike. An open
// day without rules is accepted here; it is the schedule signature that stops on it.
TEST(DayScheduleReader, BothFormsAndEveryError) {
    const Case cases[] = {
        {"{}", "open[]"},
        {"[]", "open[]"},
        {"[true]", "closed[]"},
        {"[false,[[[9,0],[14,0]]]]", "open[9:0-14:0]"},
        {"[true,[],5]", "trailing characters @1:9"},
        {"[true,[],]", "trailing comma @1:9"},
        {R"({"closed":true,"rules":[[[9,0],[14,0]]]})", "closed[9:0-14:0]"},
        {R"({"rules":[[[9,0],[14,0]],{"openingTime":[9,0],"closingTime":[14,0]}]})", "open[9:0-14:0,9:0-14:0]"},
        {R"({"closed":false})", "open[]"},
        {R"({"closed":null})", "invalid type: null, expected a boolean @1:14"},
        {R"({"closed":0})", "invalid type: integer `0`, expected a boolean @1:11"},
        {R"({"closed":"true"})", "invalid type: string \"true\", expected a boolean @1:16"},
        {R"({"closed":"a\"b\\c\n\t\r\u0001\u007f\u00e9"})",
         "invalid type: string \"a\\\"b\\\\c\\n\\t\\r\\u{1}\\u{7f}\xc3\xa9\", expected a boolean @1:43"},
        {R"({"closed":"x\q"})", "invalid escape `\\q` @1:14"},  // a string of the wrong kind is validated first
        {R"({"rules":null})", "invalid type: null, expected a sequence @1:13"},
        {R"({"rules":{}})", "invalid type: map, expected a sequence @1:10"},
        {R"({"rules":[[[9,0],[14,0]],]})", "trailing comma @1:25"},
        {R"({"rules":[5]})", "invalid type: integer `5`, expected struct TimeRule @1:11"},
        {R"({"closed":true,"closed":false})", "duplicate field `closed` @1:23"},
        {R"({"rules":[],"rules":[]})", "duplicate field `rules` @1:19"},
        {"7", "invalid type: integer `7`, expected struct DaySchedule @1:1"},
        {"-7", "invalid type: integer `-7`, expected struct DaySchedule @1:2"},
        {"7.5", "invalid type: floating point `7.5`, expected struct DaySchedule @1:3"},
        {"true", "invalid type: boolean `true`, expected struct DaySchedule @1:4"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_one(c.text, read_day_schedule), c.expected) << c.text;
}

// name, address and email are required and may be empty. phone and googlePlaceId accept null as
// absent. In the array form the first three elements are required and the rest optional, though
// the length message always names 6. A null schedule is rejected where a null phone is not.
TEST(RestaurantReader, ObjectAndArrayForm) {
    const Case cases[] = {
        {R"({"name":"n","address":"a","email":"e"})", R"("n" "a" "e" - - {})"},
        {R"({"name":"","address":"","email":""})", R"("" "" "" - - {})"},
        {R"({"name":"n","address":"a","email":"e","phone":null,"googlePlaceId":null})", R"("n" "a" "e" - - {})"},
        {R"({"name":"n","address":"a","email":"e","phone":"","googlePlaceId":"g"})", R"("n" "a" "e" "" "g" {})"},
        {R"({"name":"n","address":"a","email":"e","schedule":{}})", R"("n" "a" "e" - - {})"},
        {R"({"n\u0061me":"n","address":"a","email":"e"})", R"("n" "a" "e" - - {})"},
        {R"(["n","a","e"])", R"("n" "a" "e" - - {})"},
        {R"(["n","a","e",null,"g"])", R"("n" "a" "e" - "g" {})"},
        {R"(["n","a","e","p","g",{"Monday":[true]}])", R"("n" "a" "e" "p" "g" {Monday=closed[]})"},
        {R"(["n","a"])", "invalid length 2, expected struct JsonRestaurant with 6 elements @1:9"},
        {R"([])", "invalid length 0, expected struct JsonRestaurant with 6 elements @1:2"},
        {R"(["n","a","e",null,null,{},1])", "trailing characters @1:26"},
        {R"(["n","a","e",5])", "invalid type: integer `5`, expected a string @1:14"},
        {R"(["n","a","e",null,null,null])", "invalid type: null, expected a map @1:27"},
        {R"("n")", "invalid type: string \"n\", expected struct JsonRestaurant @1:3"},
        // The forms mix at any depth.
        {R"(["n","a","e",null,null,{"Mon":{"rules":[[{"hours":9,"minutes":0},[14,0]]]},"Tue":[false,[{"openingTime":[1,2],"closingTime":{"hours":3,"minutes":4}}]]}])",
         R"("n" "a" "e" - - {Mon=open[9:0-14:0] Tue=open[1:2-3:4]})"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_one(c.text, read_restaurant), c.expected) << c.text;
}

TEST(RestaurantReader, FieldsAndTheOrderOfErrors) {
    // Type and duplicate errors appear as soon as their value is reached. Missing fields are
    // judged only at the closing brace, in the order name, address, email; for example,
    // `{"email":"e","address":"a"}` reports name at column 27, the closing brace.
    const Case cases[] = {
        {R"({})", "missing field `name` @1:2"},
        {R"({"name":"n"})", "missing field `address` @1:12"},
        {R"({"name":"n","address":"a"})", "missing field `email` @1:26"},
        {R"({"email":"e","address":"a"})", "missing field `name` @1:27"},
        {R"({"Name":"n","address":"a","email":"e"})", "missing field `name` @1:38"},
        {R"({"address":5})", "invalid type: integer `5`, expected a string @1:12"},
        {R"({"name":"a","name":5})", "duplicate field `name` @1:18"},
        {R"({"phone":null,"phone":"x"})", "duplicate field `phone` @1:21"},
        {R"({"googlePlaceId":null,"googlePlaceId":null})", "duplicate field `googlePlaceId` @1:37"},
        {R"({"schedule":{},"schedule":5})", "duplicate field `schedule` @1:25"},
        {R"({"email":"e","schedule":{"Monday":{"closed":"x"}}})",
         "invalid type: string \"x\", expected a boolean @1:47"},
        {R"({"email":"e","schedule":{"Monday":{"rules":[{"openingTime":[9,0]}]}}})",
         "missing field `closingTime` @1:65"},
        {R"({"name":null})", "invalid type: null, expected a string @1:12"},
        {R"({"phone":5})", "invalid type: integer `5`, expected a string @1:10"},
        {R"({"phone":{}})", "invalid type: map, expected a string @1:10"},
        {R"({"schedule":null})", "invalid type: null, expected a map @1:16"},
        {R"({"schedule":[]})", "invalid type: sequence, expected a map @1:13"},
        // Undeclared keys: skipped whatever their value, repeats allowed, still well-formed.
        {R"({"token":"t","name":"n","token":5,"address":"a","token":null,"email":"e","token":{"a":[1,{"b":[]}]},"token":[true,false,-1.5e3]})",
         R"("n" "a" "e" - - {})"},
        {R"({"token":[1,}]})", "expected a value @1:13"},
        {R"({"token":{"a" 1}})", "expected `:` @1:15"},
        {R"({"token":"\x"})", "invalid escape `\\x` @1:12"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_one(c.text, read_restaurant), c.expected) << c.text;
}

TEST(RestaurantReader, ScheduleMap) {
    // Each case is placed inside a record's schedule value and closed with "}". Columns therefore
    // count from the start of `head`, whose 49 characters put the schedule's `{` at column 50.
    const std::string head = R"({"name":"n","address":"a","email":"e","schedule":)";
    const Case cases[] = {
        {R"({"Monday":[true],"Monday":{}})", R"("n" "a" "e" - - {Monday=open[]})"},
        {R"({"monday":{},"Funday":[],"":[true]})", R"("n" "a" "e" - - {=closed[] Funday=open[] monday=open[]})"},
        {R"({"Mo\u006eday":{},"Monday":[true]})", R"("n" "a" "e" - - {Monday=closed[]})"},
        // The replaced day is still read in full.
        {R"({"Monday":{"closed":1},"Monday":{}})", "invalid type: integer `1`, expected a boolean @1:70"},
        {R"({"Monday":{},"Monday":{"closed":true,"closed":true}})", "duplicate field `closed` @1:94"},
        {R"({"Monday":5})", "invalid type: integer `5`, expected struct DaySchedule @1:60"},
        {R"({"Monday":{},})", "trailing comma @1:62"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_one(head + c.text + "}", read_restaurant), c.expected) << c.text;
}

TEST(ReadRestaurants, WholeDocument) {
    // The document must be one array, and empty text fails at 1:1. Columns count characters, not
    // bytes: the two-character name of five bytes ends at column 12, putting the 5 at column 25.
    const Case cases[] = {
        {"[]", ""},
        {" \n[ ]\n ", ""},
        {"{}", "invalid type: map, expected a sequence @1:1"},
        {"null", "invalid type: null, expected a sequence @1:4"},
        {"\"[]\"", "invalid type: string \"[]\", expected a sequence @1:4"},
        {"", "unexpected end of text @1:1"},
        {R"([{"name":"x","address":"y","email":"z"},["n","a","e"]])",
         "\"x\" \"y\" \"z\" - - {}\n\"n\" \"a\" \"e\" - - {}"},
        {R"([{"name":"n","address":"a","email":"e"},])", "trailing comma @1:40"},
        {R"([{"name":"n","address":"a","email":"e"}] x)", "trailing characters @1:42"},
        {R"([{"name":"n","address":"a","email":"e"}],)", "trailing characters @1:41"},
        {R"([] [])", "trailing characters @1:4"},
        // Text after the array is found only once the whole list has been read.
        {R"([{"name":"n"}] x)", "missing field `address` @1:13"},
        {R"([5])", "invalid type: integer `5`, expected struct JsonRestaurant @1:2"},
        {"[\n\t{\n\t\t\"name\": 5\n\t}\n]", "invalid type: integer `5`, expected a string @3:11"},
        {"[{\"name\":\"\xc3\xa9\xe2\x82\xac\",\"address\":5}]", "invalid type: integer `5`, expected a string @1:25"},
        {"[{\"name\":\"\xc3\x28\"}]", "invalid UTF-8 @1:11"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_all(c.text), c.expected) << c.text;
}

TEST(ReadRestaurants, ErrorCarriesMessageLineColumnAndOffset) {
    const auto result = read_restaurants("[\n  {\"name\": \"D\xc3\xb6ner\", \"address\": true}\n]");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), (ReadError{"invalid type: boolean `true`, expected a string", {37, 38, 2, 35, 2, 36}}));
}

// The end of an error's span is one character past its start, whatever that character's bytes,
// and the start itself where the text ended.
TEST(ReadRestaurants, ErrorSpansOneCharacter) {
    const struct {
        std::string_view text;
        std::size_t offset, end_offset;
        std::uint32_t line, column, end_line, end_column;
    } cases[] = {
        {"[\n\xc3\xa9]", 2, 4, 2, 1, 2, 2},                   // a two-byte character
        {"[\n\t\xe2\x82\xac]", 3, 6, 2, 2, 2, 3},             // a three-byte one after a tab
        {"[{\"name\":\"\xc3\x28\"}]", 10, 11, 1, 11, 1, 12},  // a byte that starts no character
        {"[\n", 2, 2, 2, 1, 2, 1},                            // the end of the text
        {"[1\n,]", 1, 2, 1, 2, 1, 3},                         // a value before a line feed
    };
    for (const auto& c : cases) {
        const auto result = read_restaurants(c.text);
        ASSERT_FALSE(result) << c.text;
        const json::Span& e = result.error().span;
        // The six values are compared as one array, so a failure prints them all together.
        EXPECT_EQ((std::array<std::size_t, 6>{e.offset, e.end_offset, e.line, e.column, e.end_line, e.end_column}),
                  (std::array<std::size_t, 6>{c.offset, c.end_offset, c.line, c.column, c.end_line, c.end_column}))
            << c.text << ": " << result.error().message;
    }
}

TEST(ReadRestaurants, EveryTruncationFails) {
    // Every proper prefix lacks at least the final `]`, so any prefix that reads successfully
    // would mean an unclosed document was accepted. The cuts fall inside escapes, numbers,
    // literals, keys and both record forms.
    const std::string text =
        R"([{"name":"A\u00e9","address":"b","email":"c","phone":null,"token":[1,{"k":"v"}],)"
        R"("schedule":{"Monday":{"closed":false,"rules":[{"openingTime":{"hours":9,"minutes":30},"closingTime":[14,0]}]}}},)"
        R"(["n","a","e","p","g",{"Sunday":[true]}]])";
    ASSERT_TRUE(read_restaurants(text)) << show(read_restaurants(text));
    for (std::size_t n = 0; n < text.size(); ++n) {
        EXPECT_FALSE(read_restaurants(text.substr(0, n))) << n << ": " << text.substr(0, n);
    }
}

TEST(ReadRestaurants, DeepNestingUnderAnUndeclaredKeyIsACleanError) {
    const std::string head = R"([{"name":"n","address":"a","email":"e","token":)";
    // The outer array and the record already take 2 levels, so the 1023rd `[` after `head` opens
    // level 1025, the first beyond 1024. Its column is head.size() + 1023.
    EXPECT_EQ(show(read_restaurants(head + std::string(100000, '['))),
              "nesting deeper than `1024` levels @1:" + std::to_string(head.size() + 1023));
    // 1000 levels under the key plus the 2 around it stay below the limit, so the value is skipped
    // and the record reads.
    const std::string nested = std::string(1000, '[') + std::string(1000, ']');
    EXPECT_EQ(show(read_restaurants(head + nested + "}]")), R"("n" "a" "e" - - {})");
    // At the top, the first element is a restaurant in array form whose name is no string.
    EXPECT_EQ(show(read_restaurants(std::string(100000, '['))), "invalid type: sequence, expected a string @1:3");
}

// Reads share nothing that changes: threads reading one text at once all get the same records.
TEST(ReadRestaurants, ConcurrentReadsOfOneText) {
    const std::string text =
        R"([{"name":"n\u00e9","address":"a","email":"e","x":[{"y":1}],"schedule":{"Monday":[false,[[[9,0],[14,0]]]]}}])";
    const auto expected = read_restaurants(text);
    ASSERT_TRUE(expected);
    std::vector<std::thread> threads;
    std::atomic<int> mismatches = 0;
    // Four threads make 200 reads each. The atomic counter gathers mismatches without a race, and
    // join() comes before the check.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                const auto result = read_restaurants(text);
                if (!result || !(result.value() == expected.value())) ++mismatches;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(mismatches, 0);
}

TEST(WriteRestaurants, PinnedLayout) {
    // Fields are set out of order and Tuesday is inserted before Monday, so the layout below
    // proves the writer's own ordering.
    JsonRestaurant r;
    r.name = "N";
    r.address = "A";
    r.email = "E";
    r.google_place_id = "G";
    r.schedule.insert_or_assign("Tuesday", DaySchedule{true, {}});
    r.schedule.insert_or_assign("Monday", DaySchedule{false, {TimeRule{{9, 30}, {14, 0}}, TimeRule{{17, 0}, {2, 0}}}});
    JsonRestaurant bare;
    // An empty list is written as "[]" followed by a newline.
    EXPECT_EQ(write_restaurants(std::vector<JsonRestaurant>{}), "[]\n");
    // Records and days are indented by two spaces per level, and fields are written in a fixed
    // order. An absent optional becomes null, the days are sorted by key, and each rule fits on
    // one line in object form. A default record is written with empty strings and an empty
    // schedule.
    EXPECT_EQ(
        write_restaurants(std::vector<JsonRestaurant>{r, bare}),
        "[\n"
        "  {\n"
        "    \"name\": \"N\",\n"
        "    \"address\": \"A\",\n"
        "    \"email\": \"E\",\n"
        "    \"phone\": null,\n"
        "    \"googlePlaceId\": \"G\",\n"
        "    \"schedule\": {\n"
        "      \"Monday\": {\n"
        "        \"closed\": false,\n"
        "        \"rules\": [\n"
        "          {\"openingTime\": {\"hours\": 9, \"minutes\": 30}, \"closingTime\": {\"hours\": 14, \"minutes\": 0}},\n"
        "          {\"openingTime\": {\"hours\": 17, \"minutes\": 0}, \"closingTime\": {\"hours\": 2, \"minutes\": 0}}\n"
        "        ]\n"
        "      },\n"
        "      \"Tuesday\": {\n"
        "        \"closed\": true,\n"
        "        \"rules\": []\n"
        "      }\n"
        "    }\n"
        "  },\n"
        "  {\n"
        "    \"name\": \"\",\n"
        "    \"address\": \"\",\n"
        "    \"email\": \"\",\n"
        "    \"phone\": null,\n"
        "    \"googlePlaceId\": null,\n"
        "    \"schedule\": {}\n"
        "  }\n"
        "]\n");
}

TEST(WriteRestaurants, ReadingTheOutputBackGivesEqualRecords) {
    JsonRestaurant r;
    // The name holds characters that must be escaped (quote, backslash, control characters and
    // NUL) next to ones that may not be ('/', DEL and multibyte UTF-8). The std::string
    // concatenation keeps the NUL, which a plain literal would end at.
    r.name = "quote \" backslash \\ slash / tab \t nl \n nul "s + '\0' + " \x01\x1f\x7f D\xc3\xb6ner \xf0\x9f\x8d\x95";
    r.address = "\\u0041 is not an escape here";
    r.email = "";
    r.phone = "";
    // A key that itself needs escaping, an empty day, and the largest u32 values must all survive.
    // The empty phone must stay present, not become null.
    r.schedule.insert_or_assign("\"}", DaySchedule{});
    r.schedule.insert_or_assign("Sunday", DaySchedule{true, {TimeRule{{4294967295u, 0}, {0, 4294967295u}}}});
    const std::vector<JsonRestaurant> records = {r, JsonRestaurant{}};
    const auto back = read_restaurants(write_restaurants(records));
    ASSERT_TRUE(back) << show(back.error());
    EXPECT_EQ(back.value(), records);
}

TEST(WriteRestaurants, TextThatIsNotUtf8StillGivesJson) {
    JsonRestaurant r;
    // The writer replaces invalid bytes with U+FFFD, so its output is valid JSON. The expected
    // value shows one replacement each for \xff and the lone \xc3, and three for the three-byte
    // sequence.
    r.name = "a\xff\xc3(b\xed\xa0\x80";
    const auto back = read_restaurants(write_restaurants(std::vector<JsonRestaurant>{r}));
    ASSERT_TRUE(back) << show(back.error());
    EXPECT_EQ(back.value().at(0).name, "a\xef\xbf\xbd\xef\xbf\xbd(b\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd");
}

// The written schedule holds its days in byte order of their keys, however many there are, and
// reads back as the same records.
TEST(RestaurantWriter, DaysStandInByteOrderOfTheirKeysHoweverMany) {
    for (const std::size_t extra : {0u, 3u, 9u, 30u}) {
        SCOPED_TRACE(extra);
        JsonRestaurant record{"N", "A", "e", {}, {}, {}};
        // Keys "Day1" to "Day30" go in descending order, so the written order cannot come from
        // insertion. Byte order also puts "Day10" before "Day2".
        for (std::size_t i = extra; i > 0; --i) record.schedule.insert_or_assign("Day" + std::to_string(i), {true, {}});
        for (const std::string_view day : kWeek) record.schedule.insert_or_assign(std::string(day), {false, {}});
        const std::string written = write_restaurants(std::vector<JsonRestaurant>{record});
        json::Reader reader(written);
        std::vector<std::string> keys;
        bool more = false;
        // Enters the outer array, requires one element, and enters that record.
        ASSERT_TRUE(reader.enter_array() && reader.next_element(true, more) && more && reader.enter_object());
        for (bool first = true;; first = false) {
            json::StringToken key;
            // A `first` flag is passed for the first key, and `more` turns false at the closing
            // brace.
            ASSERT_TRUE(reader.next_key(first, more, key));
            if (!more) break;
            ASSERT_TRUE(reader.colon());
            // Only the schedule's keys are collected; every other member's value is skipped.
            if (key.raw != "schedule") {
                ASSERT_TRUE(reader.skip_value());
                continue;
            }
            ASSERT_TRUE(reader.enter_object());
            for (bool first_day = true;; first_day = false) {
                ASSERT_TRUE(reader.next_key(first_day, more, key));
                if (!more) break;
                // The raw key text is kept; none of these keys holds an escape.
                keys.emplace_back(key.raw);
                ASSERT_TRUE(reader.colon() && reader.skip_value());
            }
        }
        // The count proves no key was dropped, and is_sorted proves byte order.
        EXPECT_EQ(keys.size(), kWeek.size() + extra);
        EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
        const auto again = read_restaurants(written);
        ASSERT_TRUE(again);
        // Reading the written text back must give the record unchanged, whatever the number of
        // days.
        EXPECT_EQ(again.value(), std::vector<JsonRestaurant>{record});
    }
}

}  // namespace
}  // namespace admin_cli::models::restaurant
