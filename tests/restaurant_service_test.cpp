// Schedule signatures and the three checks, run on small lists of records built for each case.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "models/grammar.hpp"
#include "runner/stop.hpp"
#include "services/restaurant.hpp"
#include "support.hpp"

namespace {

using namespace admin_cli::services::restaurant::tests;
using admin_cli::models::restaurant::kWeek;
using admin_cli::models::restaurant::Time;
using admin_cli::models::restaurant::TimeRule;
using admin_cli::services::restaurant::Roster;
using admin_cli::testing::fixture_roster;
using admin_cli::testing::record_of;
using admin_cli::testing::rule;
using admin_cli::testing::week_from_signature;

// "ok", or the stop message of the call.
std::string outcome(const std::function<void()>& body) {
    // stop_message_of yields a message only when the body stops, so a body that runs to its end
    // reads as "ok". This lets the case tables hold a pass and a failure in one string column.
    return admin_cli::runner::stop_message_of(body).value_or("ok");
}

std::string signature_or_stop(const DayMap& week) {
    std::string result;
    // The lambda writes `result` by reference, so `result` is filled only when schedule_signature
    // returns normally. On a stop it stays empty and the stop message is used instead.
    std::string stopped = outcome([&] { result = schedule_signature(week); });
    // The "stop: " prefix keeps rendered signatures and stop messages apart in the same expected
    // column, e.g. "stop: open days need at least one rule".
    return stopped == "ok" ? result : "stop: " + stopped;
}

// The first DaySchedule member is the closed flag, so open_day builds {false, rules} and
// closed_day builds {true, rules}.
DaySchedule open_day(std::vector<TimeRule> rules) { return DaySchedule{false, std::move(rules)}; }
DaySchedule closed_day(std::vector<TimeRule> rules = {}) { return DaySchedule{true, std::move(rules)}; }
DayMap week_of(std::vector<std::pair<std::string, DaySchedule>> days) {
    DayMap map;
    // insert_or_assign means a key given twice keeps its last day.
    for (auto& [key, day] : days) map.insert_or_assign(key, day);
    return map;
}

// The checks run against the fixtures' roster; the built-in one is only judged by its rules.
const Roster kFixture = fixture_roster();

// A registry that satisfies every roster check: a few records off the roster, then the roster rows.
std::vector<JsonRestaurant> sound_registry() {
    // The first record's name matches no roster row and all seven of its days are closed. The
    // cases below use it to show that records off the roster are not held to the roster's rules.
    std::vector<JsonRestaurant> records;
    records.push_back({"Gasthaus Zur Linde", "Lindenweg 3, 01067 Dresden", "info+linde@example-mail.de", std::nullopt,
                       "ChIJ-off-the-roster-000001",
                       week_from_signature("closed|closed|closed|closed|closed|closed|closed")});
    // One record per fixture row, in roster order, so the registry holds one record more than the
    // roster (25 against 24).
    for (const Expected& row : kFixture) records.push_back(record_of(row));
    return records;
}

// Returns a reference so a mutation edits the registry in place. A name that is absent throws, and
// the case then fails instead of silently mutating nothing.
JsonRestaurant& find(std::vector<JsonRestaurant>& records, std::string_view name) {
    for (auto& record : records) {
        if (record.name == name) return record;
    }
    // Only reached when no record has exactly this name; the comparison is byte-exact.
    throw std::logic_error("no record " + std::string(name));
}

// Copies the name so it can be concatenated into expected messages.
std::string name_of(std::size_t row) { return std::string(kFixture[row].name); }

// The day signatures of the fixture roster's `row`, Monday first.
std::vector<std::string> days_of(std::size_t row) {
    std::vector<std::string> days;
    std::string_view signature = kFixture[row].schedule;
    // Splits exactly kWeek.size() times, once per day. Once no bar is left, substr(0, npos) takes
    // the rest and remove_prefix empties the view, so a short signature gives empty strings for
    // the days after it. For example, "a|b" gives "a", "b" and five "".
    for (std::size_t i = 0; i < kWeek.size(); ++i) {
        const auto bar = signature.find('|');
        days.emplace_back(signature.substr(0, bar));
        signature.remove_prefix(bar == std::string_view::npos ? signature.size() : bar + 1);
    }
    return days;
}

// `days` joined into a signature, quoted.
std::string quoted_signature(const std::vector<std::string>& days) {
    std::string out = "\"";
    // Days are joined with '|', no bar before the first. The result is wrapped in double quotes
    // because the roster check's comparison messages show signatures quoted.
    for (std::size_t i = 0; i < days.size(); ++i) out += (i > 0 ? "|" : "") + days[i];
    return out + "\"";
}

// The roster signature of `row` with day `day` (0 is Monday) replaced by `text`, quoted.
std::string signature_with(std::size_t row, std::size_t day, std::string_view text) {
    // Index 0 is Monday and 6 is Sunday. This follows kWeek's order, which days_of uses to split
    // the signature.
    auto days = days_of(row);
    days[day] = text;
    return quoted_signature(days);
}

// The roster signature of `row`, quoted.
std::string roster_signature(std::size_t row) { return quoted_signature(days_of(row)); }

// The fixture roster's row of the designated restaurant.
std::size_t designated_row() {
    // Linear search by exact name. The throw makes a fixture roster without the designated
    // restaurant fail every case that uses it.
    for (std::size_t row = 0; row < kFixture.size(); ++row) {
        if (kFixture[row].name == kDesignatedRestaurant) return row;
    }
    throw std::logic_error("the fixture roster has no designated row");
}

// `name` with the case of its first lower-case ASCII letter flipped.
std::string other_case(std::string name) {
    // Only a lower-case letter is changed, to upper case, and only the first one. A name with no
    // lower-case ASCII letter comes back unchanged.
    for (char& c : name) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
            break;
        }
    }
    return name;
}

// The cases show the following rules. Output always runs Monday to Sunday whatever the map's
// insertion order, and missing or wrongly cased keys render "unknown". Intervals keep list order
// and are joined with ','. Numbers are shown with at least two digits and never clamped (9:05
// becomes "09:05", 100:75 stays "100:75"). A stop comes from the first inconsistent day in week
// order, so Monday's missing rules win over Tuesday's closed rules. Keys that are not days are
// never inspected.
TEST(ScheduleSignature, RendersWeeksAndStopsOnInconsistentDays) {
    const DaySchedule weekday = open_day({rule(11, 0, 22, 0)});
    const struct {
        const char* what;
        DayMap week;
        std::string expected;
    } cases[] = {
        {"empty week", {}, "unknown|unknown|unknown|unknown|unknown|unknown|unknown"},
        {"lower-case key is not a day", week_of({{"monday", weekday}}),
         "unknown|unknown|unknown|unknown|unknown|unknown|unknown"},
        {"closed Sunday",
         week_of({{"Monday", weekday},
                  {"Tuesday", weekday},
                  {"Wednesday", weekday},
                  {"Thursday", weekday},
                  {"Friday", weekday},
                  {"Saturday", open_day({rule(12, 0, 23, 30)})},
                  {"Sunday", closed_day()}}),
         "11:00-22:00|11:00-22:00|11:00-22:00|11:00-22:00|11:00-22:00|12:00-23:30|closed"},
        {"no Sunday entry, keys in another order",
         week_of({{"Saturday", open_day({rule(12, 0, 23, 30)})},
                  {"Friday", weekday},
                  {"Thursday", weekday},
                  {"Wednesday", weekday},
                  {"Tuesday", weekday},
                  {"Monday", weekday}}),
         "11:00-22:00|11:00-22:00|11:00-22:00|11:00-22:00|11:00-22:00|12:00-23:30|unknown"},
        {"two intervals keep their list order, past midnight, wide numbers",
         week_of({{"Monday", open_day({rule(17, 0, 22, 0), rule(11, 0, 14, 0)})},
                  {"Tuesday", open_day({rule(18, 0, 2, 0)})},
                  {"Wednesday", open_day({rule(0, 0, 0, 0)})},
                  {"Thursday", open_day({rule(9, 5, 17, 30)})},
                  {"Friday", open_day({rule(100, 75, 24, 4294967295u)})}}),
         "17:00-22:00,11:00-14:00|18:00-02:00|00:00-00:00|09:05-17:30|100:75-24:4294967295|unknown|unknown"},
        {"closed day with rules", week_of({{"Wednesday", closed_day({rule(9, 0, 17, 0)})}}),
         "stop: closed days must not contain rules"},
        {"open day without rules", week_of({{"Sunday", open_day({})}}), "stop: open days need at least one rule"},
        {"first inconsistent day in week order wins",
         week_of({{"Tuesday", closed_day({rule(9, 0, 17, 0)})}, {"Monday", open_day({})}}),
         "stop: open days need at least one rule"},
        {"inconsistent day under a key that is not a day is ignored",
         week_of({{"Sonntag", open_day({})}, {"Monday", weekday}}),
         "11:00-22:00|unknown|unknown|unknown|unknown|unknown|unknown"},
    };
    for (const auto& c : cases) {
        // Streaming `c.what` names the failing case in the gtest output.
        EXPECT_EQ(signature_or_stop(c.week), c.expected) << c.what;
    }
}

// day_signature takes a pointer, and a null one stands for a day with no entry.
TEST(ScheduleSignature, DaySignatureOfAnAbsentDayIsUnknown) { EXPECT_EQ(day_signature(nullptr), "unknown"); }

// The built-in roster and the fixtures' keep what every roster keeps.
TEST(Roster, KeepsTheRulesOfEveryRoster) {
    // Each roster is copied, the built-in one through Roster(kRoster). The same rules are checked
    // on both: distinct names, and a single row containing "unknown", which must be the designated
    // restaurant's with Sunday unknown.
    for (const Roster roster : {Roster(kRoster), kFixture}) {
        std::unordered_set<std::string_view> names;
        std::size_t unknown_rows = 0;
        for (const Expected& row : roster) {
            names.insert(row.name);
            if (row.schedule.find("unknown") != std::string_view::npos) {
                ++unknown_rows;
                EXPECT_EQ(row.name, kDesignatedRestaurant);
                EXPECT_TRUE(row.schedule.ends_with("|unknown"));
            }
            // Every roster signature round-trips through the renderer.
            EXPECT_EQ(signature_or_stop(week_from_signature(row.schedule)), row.schedule) << row.name;
        }
        // Names go into a set, so this equality also proves the roster has kRosterSize distinct
        // names, not just that many rows.
        EXPECT_EQ(names.size(), kRosterSize);
        // Exactly one row may mention "unknown"; a second such row anywhere makes this fail.
        EXPECT_EQ(unknown_rows, 1u);
    }
}

TEST(DuplicateNameCheck, ReportsTheFirstRepetitionInDocumentOrder) {
    // Only the name varies; the other fields are fixed placeholders so they cannot affect the
    // check.
    auto named = [](std::vector<std::string> names) {
        std::vector<JsonRestaurant> records;
        for (auto& name : names) records.push_back(JsonRestaurant{name, "a", "e", {}, {}, {}});
        return records;
    };
    const struct {
        std::vector<std::string> names;
        std::string expected;
    } cases[] = {
        {{}, "ok"},
        {{"A", "B", "C"}, "ok"},
        {{"A", "B", "A", "B"}, "duplicate restaurant name: A"},
        {{"A", "B", "B", "A"}, "duplicate restaurant name: B"},
        {{"X", "A", "A", "A"}, "duplicate restaurant name: A"},
        {{"", ""}, "duplicate restaurant name: "},
        {{"Linde", "linde", "Linde ", " Linde"}, "ok"},
        {{"M\xc3\xb6we", "Mo\xcc\x88we"}, "ok"},  // precomposed against combining diaeresis
        {{std::string(kDesignatedRestaurant), "B", std::string(kDesignatedRestaurant)},
         "duplicate restaurant name: " + std::string(kDesignatedRestaurant)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(outcome([&] { registry_has_no_duplicate_restaurant_names(named(c.names), kFixture); }), c.expected);
    }
}

TEST(DuplicateNameCheck, CatchesANameSharedOnAndOffTheRoster) {
    auto records = sound_registry();
    // An off-roster record takes row 3's name. The check therefore spans every record, not only
    // roster rows or only others.
    records.front().name = name_of(3);
    EXPECT_EQ(outcome([&] { registry_has_no_duplicate_restaurant_names(records, kFixture); }),
              "duplicate restaurant name: " + name_of(3));
}

using Mutation = std::function<void(std::vector<JsonRestaurant>&)>;

// Each case mutates a fresh registry once. The same records are then given to both checks, each
// with its own expected outcome.
struct CheckCase {
    const char* what;
    Mutation mutate;
    std::string unknown_day;  // outcome of the unknown-day check
    std::string roster;       // outcome of the roster check
};

// `left` is the value found in the registry and `right` the roster's value. For example, a
// designated record with seven day entries gives left "7", right "6".
std::string values(std::string_view message, std::string_view left, std::string_view right) {
    return admin_cli::runner::comparison_message(message, left, right);
}

TEST(RosterChecks, HoldTheRegistryAgainstTheRoster) {
    const std::string alibaba(kDesignatedRestaurant);
    // Count mismatches are reported with an empty message, so the comparison text carries only the
    // two counts.
    const std::string count_message;  // the count of roster records has no message of its own
    const CheckCase cases[] = {
        {"sound registry", [](auto&) {}, "ok", "ok"},
        {"records off the roster may hold anything",
         [](auto& r) {
             // An off-roster record gets an inconsistent day and is then duplicated. Both checks
             // stay "ok", so neither renders nor counts records whose names are not on the roster.
             r.front().schedule = week_of({{"Monday", open_day({})}});
             r.push_back(r.front());
         },
         "ok", "ok"},
        {"designated restaurant with a Sunday: count comes first",
         [&](auto& r) { find(r, alibaba).schedule.insert_or_assign("Sunday", closed_day()); },
         values(alibaba + " day count", "7", "6"),
         values(alibaba + " schedule", signature_with(designated_row(), 6, "closed"),
                roster_signature(designated_row()))},
        {"designated restaurant with six days, Sunday instead of Monday",
         [&](auto& r) {
             // Renaming Monday to Sunday keeps six entries, so the count passes and the Sunday
             // assertion fires instead. Its message is the asserted expression. The roster check
             // then sees Monday "unknown" and Monday's hours under Sunday.
             auto& week = find(r, alibaba).schedule;
             DayMap moved;
             for (const auto& [key, day] : week) moved.insert_or_assign(key == "Monday" ? "Sunday" : key, day);
             week = moved;
         },
         "assertion failed: !restaurant.schedule.contains_key(\"Sunday\")",
         values(
             alibaba + " schedule",
             [] {
                 auto days = days_of(designated_row());
                 days[6] = days[0];
                 days[0] = "unknown";
                 return quoted_signature(days);
             }(),
             roster_signature(designated_row()))},
        {"designated restaurant with a misspelled Saturday",
         [&](auto& r) {
             auto& week = find(r, alibaba).schedule;
             DayMap renamed;
             // The misspelled key still counts as an entry and no Sunday exists, so the
             // unknown-day check passes. The renderer ignores the key, so Saturday (day 5) renders
             // "unknown".
             for (const auto& [key, day] : week) renamed.insert_or_assign(key == "Saturday" ? "Saturdya" : key, day);
             week = renamed;
         },
         "ok",
         values(alibaba + " schedule", signature_with(designated_row(), 5, "unknown"),
                roster_signature(designated_row()))},
        {"another roster restaurant with eight day entries",
         [&](auto& r) { find(r, name_of(0)).schedule.insert_or_assign("Feiertag", closed_day()); },
         values(name_of(0) + " day count", "8", "7"), "ok"},
        {"another roster restaurant with six day entries",
         [&](auto& r) {
             auto& week = find(r, name_of(1)).schedule;
             DayMap fewer;
             for (const auto& [key, day] : week) {
                 // Dropping Wednesday fails the count (6 against 7) and renders day 2 as
                 // "unknown".
                 if (key != "Wednesday") fewer.insert_or_assign(key, day);
             }
             week = fewer;
         },
         values(name_of(1) + " day count", "6", "7"),
         values(name_of(1) + " schedule", signature_with(1, 2, "unknown"), roster_signature(1))},
        {"name differing in case is off the roster",
         [&](auto& r) {
             auto& name = find(r, name_of(4)).name;
             // After the case change the record no longer matches row 4 by exact name, so only 23
             // records match the 24 roster names.
             name = other_case(name);
         },
         "ok", values(count_message, "23", "24")},
        {"designated restaurant missing",
         [&](auto& r) { std::erase_if(r, [&](auto& x) { return x.name == alibaba; }); }, "ok",
         values(count_message, "23", "24")},
        {"a roster restaurant twice", [&](auto& r) { r.push_back(find(r, name_of(5))); }, "ok",
         values(count_message, "25", "24")},
        {"one missing, another twice: the first of the two in roster order",
         [&](auto& r) { find(r, name_of(7)).name = name_of(2); }, "ok",
         values(name_of(2) + " must occur exactly once", "2", "1")},
        {"one twice, an earlier one missing", [&](auto& r) { find(r, name_of(1)).name = name_of(9); }, "ok",
         values(name_of(1) + " must occur exactly once", "0", "1")},
        {"trailing space in an address", [&](auto& r) { find(r, name_of(3)).address += " "; }, "ok",
         values(name_of(3) + " address", "\"" + std::string(kFixture[3].address) + " \"",
                "\"" + std::string(kFixture[3].address) + "\"")},
        {"other alias", [&](auto& r) { find(r, name_of(6)).email = "info+x@example-mail.de"; }, "ok",
         values(name_of(6) + " alias", "\"info+x@example-mail.de\"", "\"" + std::string(kFixture[6].email) + "\"")},
        {"empty phone against no phone", [&](auto& r) { find(r, name_of(0)).phone = ""; }, "ok",
         values(name_of(0) + " phone", "present(\"\")", "absent")},
        {"no phone against a phone", [&](auto& r) { find(r, name_of(2)).phone.reset(); }, "ok",
         values(name_of(2) + " phone", "absent", "present(\"" + std::string(*kFixture[2].phone) + "\")")},
        {"empty place id", [&](auto& r) { find(r, name_of(8)).google_place_id = ""; }, "ok",
         values(name_of(8) + " place id", "present(\"\")", "absent")},
        {"inconsistent day on the roster",
         [&](auto& r) { find(r, name_of(12)).schedule.insert_or_assign("Wednesday", closed_day({rule(9, 0, 17, 0)})); },
         "ok", "closed days must not contain rules"},
        {"several faulty rows: only the first, and its first failing step",
         [&](auto& r) {
             // Row 20's fault is never reported because row 10, the designated restaurant, comes
             // first in roster order. Within row 10 the email ("alias") step fails before the
             // place id step is reached.
             find(r, name_of(20)).address = "";
             find(r, name_of(10)).email = "x";
             find(r, name_of(10)).google_place_id = "p";
         },
         "ok", values(alibaba + " alias", "\"x\"", "\"" + std::string(kFixture[10].email) + "\"")},
        {"roster row order does not depend on document order", [](auto& r) { std::reverse(r.begin(), r.end()); }, "ok",
         "ok"},
        {"empty registry", [](auto& r) { r.clear(); }, "ok", values(count_message, "0", "24")},
    };
    for (const auto& c : cases) {
        // A fresh registry per case keeps one case's mutation out of the next.
        auto records = sound_registry();
        c.mutate(records);
        EXPECT_EQ(outcome([&] { only_alibaba_has_an_unknown_day_in_the_phase_1_schedule(records, kFixture); }),
                  c.unknown_day)
            << c.what;
        EXPECT_EQ(outcome([&] {
                      registry_contains_exactly_the_24_phase_1_restaurants_with_supplied_data(records, kFixture);
                  }),
                  c.roster)
            << c.what;
    }
}

}  // namespace
