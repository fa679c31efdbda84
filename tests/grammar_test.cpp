// The record grammar: the key tables drive both forms of every record alike, the week's order, and
// schedule signatures, which read back day by day as they were written and refuse every text
// outside their grammar.
#include "models/grammar.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "models/restaurant.hpp"
#include "support.hpp"

namespace {

using namespace admin_cli::models::restaurant;
using admin_cli::testing::rule;

// `values` (JSON texts) under the keys of `keys` at their positions, written last key first so
// that the order of the object says nothing.
std::string object_of(std::span<const std::string_view> keys, const std::vector<std::string>& values) {
    // Each value goes under the key at its own position, but the loop runs from the last value to
    // the first, so values {"9","30"} are written as the second key with 30, then the first key
    // with 9. Only pairs after position 0 get a trailing comma, so the last pair written has none.
    // `keys` must hold at least as many entries as `values`.
    std::string out = "{";
    // The post-decrement test lets the body see size-1 down to 0 without wrapping; no values gives
    // "{}".
    for (std::size_t i = values.size(); i-- > 0;) {
        out += "\"" + std::string(keys[i]) + "\":" + values[i] + (i > 0 ? "," : "");
    }
    return out + "}";
}

// Values keep their order, with a comma before every one but the first; no values gives "[]".
std::string array_of(const std::vector<std::string>& values) {
    std::string out = "[";
    for (std::size_t i = 0; i < values.size(); ++i) out += (i > 0 ? "," : "") + values[i];
    return out + "]";
}

// A restaurant with every field set, each record of it in object or array form.
std::string restaurant_text(bool objects) {
    // The same key table and values feed either form, so any difference between the two reads
    // comes from the reader, not from the text.
    const auto form = [&](std::span<const std::string_view> keys, const std::vector<std::string>& values) {
        return objects ? object_of(keys, values) : array_of(values);
    };
    // These two times with the day's `false` are what `rule(9, 30, 22, 5)` and the DaySchedule
    // below expect.
    const std::string open = form(kTimeKeys, {"9", "30"});
    const std::string close = form(kTimeKeys, {"22", "5"});
    const std::string day = form(kDayKeys, {"false", "[" + form(kRuleKeys, {open, close}) + "]"});
    // Five string fields and a schedule holding only Monday, inside an outer array, so exactly one
    // record is read.
    return "[" + form(kRestaurantKeys, {"\"N\"", "\"A\"", "\"E\"", "\"P\"", "\"G\"", "{\"Monday\":" + day + "}"}) + "]";
}

TEST(Grammar, KeyTablesDriveBothFormsOfEveryRecordAlike) {
    JsonRestaurant expected{"N", "A", "E", "P", "G", {}};
    expected.schedule.insert_or_assign("Monday", DaySchedule{false, {rule(9, 30, 22, 5)}});
    for (const bool objects : {true, false}) {
        SCOPED_TRACE(objects ? "object form" : "array form");
        const auto read = read_restaurants(restaurant_text(objects));
        ASSERT_TRUE(read.ok()) << read.error().message << "\n" << restaurant_text(objects);
        ASSERT_EQ(read.value().size(), 1u);
        EXPECT_EQ(read.value().front(), expected);
    }
    // The required fields of each record are the first ones of its table.
    EXPECT_EQ(read_restaurants("[[\"N\",\"A\"]]").error().message,
              "invalid length 2, expected struct JsonRestaurant with 6 elements");
    // In object form the first missing required key is named; `name` and `address` are present, so
    // it is the email key.
    EXPECT_EQ(read_restaurants("[{\"name\":\"N\",\"address\":\"A\"}]").error().message,
              "missing field `" + std::string(key_of(Field::kEmail)) + "`");
    // The required count equals the phone's position, so every field before the phone is required.
    EXPECT_EQ(kRestaurantRequired, position_of(Field::kPhone));
}

TEST(Grammar, WeekOrderPutsTheWeekDaysFirstThenTheOthers) {
    // Matching is exact: case, trailing spaces and the empty text all fall outside the week.
    EXPECT_EQ(week_index("Monday"), 0u);
    EXPECT_EQ(week_index("Sunday"), 6u);
    for (const std::string_view other : {"", "monday", "Monday ", "Holiday"})
        EXPECT_EQ(week_index(other), kWeek.size());

    DayMap schedule;
    for (const std::string_view key : {"Holiday", "Sunday", "Extra", "Monday", "Wednesday"})
        schedule.insert_or_assign(std::string(key), DaySchedule{});
    std::vector<std::string_view> judged;
    // Each yielded key comes with the same entry that `find` returns for it; week days come first
    // in week order.
    for (const auto& [key, day] : days_in_week_order(schedule)) {
        EXPECT_EQ(day, schedule.find(key)) << key;
        judged.push_back(key);
    }
    // The other keys as the map gives them.
    EXPECT_EQ(judged, (std::vector<std::string_view>{"Monday", "Wednesday", "Sunday", "Holiday", "Extra"}));

    std::vector<std::string_view> shown = {"b", "Sunday", "a", "Monday", "Friday", "Z"};
    // The week days sort first in week order; the other keys follow in byte order, so "Z" comes
    // before "a".
    std::sort(shown.begin(), shown.end(), before_in_week_order);
    EXPECT_EQ(shown, (std::vector<std::string_view>{"Monday", "Friday", "Sunday", "Z", "a", "b"}));
}

TEST(Grammar, TimesAreWrittenWithTwoDigitsAtLeast) {
    const std::pair<Time, std::string_view> cases[] = {
        {{0, 0}, "00:00"},
        {{7, 5}, "07:05"},
        {{24, 0}, "24:00"},
        {{100, 123}, "100:123"},
        {{4294967295u, 9}, "4294967295:09"},
    };
    // Hours and minutes have no upper bound here, and the largest u32 is written in full.
    for (const auto& [time, text] : cases) EXPECT_EQ(time_text(time), text);
}

TEST(Grammar, SignaturesWrittenFromRecordsReadBackDayByDay) {
    // These weeks cover empty schedules, closed days, a rule that ends past midnight, the u32
    // limit and a key outside the week.
    const std::vector<std::vector<std::pair<std::string, DaySchedule>>> weeks = {
        {},
        {{"Monday", {true, {}}}, {"Sunday", {false, {rule(0, 0, 0, 0)}}}},
        {{"Tuesday", {false, {rule(9, 0, 12, 0), rule(13, 30, 4294967295u, 59)}}}, {"Holiday", {true, {}}}},
        {{"Wednesday", {false, {rule(22, 0, 2, 0)}}}, {"Saturday", {false, {rule(100, 5, 24, 0)}}}},
    };
    for (const auto& days : weeks) {
        DayMap schedule;
        for (const auto& [key, day] : days) schedule.insert_or_assign(key, day);
        const SignatureOrFault signature = schedule_signature_or_fault(schedule);
        ASSERT_TRUE(signature.ok()) << signature.fault;
        SCOPED_TRACE(signature.signature);
        EXPECT_EQ(schedule_signature_fault(signature.signature), "");
        // Slicing day `d` out of the whole signature must equal that day's own signature,
        // including days that are missing from the map.
        for (std::size_t d = 0; d < kWeek.size(); ++d) {
            EXPECT_EQ(day_of_signature(signature.signature, d),
                      day_signature_or_fault(schedule.find(kWeek[d])).signature)
                << kWeek[d];
        }
    }
    DayMap faulty;
    // Friday is closed yet has a rule, and Monday is open with none; only Monday's fault is
    // reported.
    faulty.insert_or_assign("Friday", DaySchedule{true, {rule(9, 0, 10, 0)}});
    faulty.insert_or_assign("Monday", DaySchedule{false, {}});
    EXPECT_EQ(schedule_signature_or_fault(faulty).fault, kOpenDayWithoutRules);  // the first day in week order
}

TEST(Grammar, SignatureTextsOutsideTheGrammarAreRefused) {
    // Six more closed days, so one day signature in front of this makes seven.
    const std::string week = "|closed|closed|closed|closed|closed|closed";
    // Hours must have exactly two digits unless they exceed 99, and must fit in a u32. Every time
    // needs an end. A trailing comma, a doubled day and a capitalised "Closed" are all refused.
    const std::pair<std::string, std::string> cases[] = {
        {"closed", "`1` day signatures, expected `7` joined by `|`"},
        {"closed" + week + "|closed", "`8` day signatures, expected `7` joined by `|`"},
        {"" + week, "`Monday` is \"\""},
        {"9:00-10:00" + week, "`Monday` is \"9:00-10:00\""},
        {"009:00-10:00" + week, "`Monday` is \"009:00-10:00\""},
        {"4294967296:00-10:00" + week, "`Monday` is \"4294967296:00-10:00\""},
        {"09:00" + week, "`Monday` is \"09:00\""},
        {"09:00-10:00," + week, "`Monday` is \"09:00-10:00,\""},
        {"closed,closed" + week, "`Monday` is \"closed,closed\""},
        {"unknown|closed|closed|Closed|closed|closed|closed", "`Thursday` is \"Closed\""},
    };
    for (const auto& [text, fault] : cases) {
        // Only the start of the message is fixed, so text may follow the named fault.
        const std::string said = schedule_signature_fault(text);
        EXPECT_TRUE(said.starts_with("invalid schedule signature: " + fault)) << text << "\n" << said;
    }
    // A three-digit hour, the u32 limit, several rules joined by commas and an all-unknown week
    // are each accepted.
    for (const std::string& text : {"4294967295:00-10:00" + week, "100:00-23:59,00:00-00:01" + week,
                                    std::string("unknown|unknown|unknown|unknown|unknown|unknown|unknown")})
        EXPECT_EQ(schedule_signature_fault(text), "") << text;
}

}  // namespace
