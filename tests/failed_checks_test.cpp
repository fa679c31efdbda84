// Where a failed check stands, on small documents of the fixtures' roster: each case breaks the
// roster's compact block once and names the span that the check's failure is said to be about.
#include "document/failed_checks.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "document/conventions.hpp"
#include "models/restaurant.hpp"
#include "services/restaurant.hpp"
#include "support.hpp"

namespace {

using admin_cli::document::CheckBody;
using admin_cli::document::failed_check_span;
using admin_cli::document::Span;
using admin_cli::models::restaurant::JsonRestaurant;
using admin_cli::testing::compact_entry;
namespace checks = admin_cli::services::restaurant::tests;

const admin_cli::services::restaurant::Roster kFixture = admin_cli::testing::fixture_roster();

const CheckBody kDuplicates = static_cast<CheckBody>(&checks::registry_has_no_duplicate_restaurant_names);
const CheckBody kRosterCheck =
    static_cast<CheckBody>(&checks::registry_contains_exactly_the_24_phase_1_restaurants_with_supplied_data);
const CheckBody kUnknownDay = static_cast<CheckBody>(&checks::only_alibaba_has_an_unknown_day_in_the_phase_1_schedule);

// The compact block of the roster's rows, one entry a line.
std::vector<std::string> roster_lines() {
    std::vector<std::string> lines;
    for (const checks::Expected& row : kFixture) lines.push_back(compact_entry(row));
    return lines;
}

std::string document_of(const std::vector<std::string>& lines) {
    std::string text = "[\n";
    for (std::size_t i = 0; i < lines.size(); ++i) text += lines[i] + (i + 1 < lines.size() ? ",\n" : "\n");
    return text + "]\n";
}

void replace_once(std::string& text, std::string_view from, std::string_view to) {
    const auto at = text.find(from);
    ASSERT_NE(at, std::string::npos) << "fixture lacks " << from;
    text.replace(at, from.size(), to);
}

// "L:C-L:C `text`" of a span.
std::string shown(std::string_view text, const Span& span) {
    return std::to_string(span.line) + ":" + std::to_string(span.column) + "-" + std::to_string(span.end_line) + ":" +
           std::to_string(span.end_column) + " `" +
           std::string(text.substr(span.offset, span.end_offset - span.offset)) + "`";
}

std::size_t row_named(std::string_view name) {
    for (std::size_t i = 0; i < kFixture.size(); ++i) {
        if (kFixture[i].name == name) return i;
    }
    return kFixture.size();
}

constexpr std::size_t kNoEntry = static_cast<std::size_t>(-1);

// A failed check stands at the record that its failure is about (a name given twice at its second
// entry), at the field whose value it compared when it compared one, and at the start of the text
// when it is about no record of its own; the records lent come back as they were.
TEST(FailedChecks, StandAtTheEntryOrFieldTheyAreAbout) {
    const std::size_t designated = row_named(checks::kDesignatedRestaurant);
    ASSERT_LT(designated, kFixture.size()) << "the fixtures' roster lacks its designated row";
    const std::size_t other = designated == 3 ? 4 : 3;  // a row with all seven days
    const struct {
        std::string_view label;
        CheckBody body;
        std::function<void(std::vector<std::string>&)> change;
        std::size_t entry;  // the index in the lines of the entry named, or kNoEntry
        std::string value;  // the value named in it, as written; empty: the entry
    } cases[] = {
        {"a name given twice, and again: its second entry", kDuplicates,
         [&](std::vector<std::string>& lines) {
             lines.insert(lines.begin(), compact_entry(kFixture[other]));
             lines.push_back(compact_entry(kFixture[other]));
         },
         other + 1, ""},
        {"an address that differs from the roster: the address", kRosterCheck,
         [&](std::vector<std::string>& lines) {
             replace_once(lines[other], "\"address\":\"", "\"address\":\"Hof 2, ");
         },
         other, "\"Hof 2, " + std::string(kFixture[other].address) + "\""},
        {"a phone that the roster does not have: the phone", kRosterCheck,
         [&](std::vector<std::string>& lines) {
             std::string& line = lines[other];
             const auto at = line.find(",\"phone\":");
             if (at != std::string::npos) line.erase(at, line.find(",\"schedule\":") - at);
             replace_once(line, ",\"schedule\":", ",\"phone\":\"+49 151 1234567\",\"schedule\":");
         },
         other, "\"+49 151 1234567\""},
        {"a roster restaurant missing: a count, about no entry", kRosterCheck,
         [&](std::vector<std::string>& lines) { lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(other)); },
         kNoEntry, ""},
        {"a Sunday for the designated restaurant: a day count, at its entry", kUnknownDay,
         [&](std::vector<std::string>& lines) {
             replace_once(lines[designated], "}}}", "},\"Sunday\":{\"closed\":true,\"rules\":[]}}}");
         },
         designated, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.label));
        std::vector<std::string> lines = roster_lines();
        c.change(lines);
        const std::string text = document_of(lines);
        auto read = admin_cli::models::restaurant::read_restaurants(text);
        ASSERT_TRUE(read.ok()) << read.error().message;
        std::vector<JsonRestaurant> records = std::move(read).value();
        const std::vector<JsonRestaurant> before = records;
        const auto failure = admin_cli::runner::failure_of([&] { c.body(records, kFixture); });
        ASSERT_TRUE(failure.has_value());
        const Span span = failed_check_span(text, records, kFixture, c.body, *failure);
        EXPECT_TRUE(records == before) << "the records are given back as they were lent";
        if (c.entry == kNoEntry) {
            EXPECT_EQ(span, admin_cli::document::kStartOfText) << shown(text, span);
            continue;
        }
        const std::string value = c.value.empty() ? lines[c.entry].substr(1) : c.value;
        EXPECT_EQ(span.line, c.entry + 2) << shown(text, span);
        EXPECT_EQ(text.substr(span.offset, span.end_offset - span.offset), value) << failure->message;
    }
}

}  // namespace
