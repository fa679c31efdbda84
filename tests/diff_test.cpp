// Tests of the record-level differences between two documents: a table of single changes with
// their exact lines, the order of the lines, and other texts of the same records.
#include "document/diff.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "models/restaurant.hpp"
#include "models/restaurant_json.hpp"

namespace admin_cli::document {
namespace {

using models::restaurant::DaySchedule;
using models::restaurant::JsonRestaurant;
using models::restaurant::read_restaurants;
using Records = std::vector<JsonRestaurant>;

// A text that does not read records a non-fatal failure and gives no records. The size assertion
// that follows then stops the test, rather than a case indexing into nothing.
Records read(const std::string& text) {
    auto records = read_restaurants(text);
    if (!records) ADD_FAILURE() << "cannot read: " << records.error().message << "\n" << text;
    return records ? std::move(records).value() : Records{};
}

// The changes as their lines, one string.
std::string lines(const Records& old_records, const Records& new_records) {
    // One line per change, in the order `diff_records` returns them, each ended by a newline. No
    // changes gives "".
    std::string out;
    for (const Change& change : diff_records(old_records, new_records)) out += change_line(change) + "\n";
    return out;
}

// Two restaurants of the same name, differing only in their address, after one of another name.
const std::string kOld = R"([
	{"name": "Caf\u00e9 \"Eck\"", "address": "Ecke 2", "email": "eck@example.org", "schedule": {
		"Monday": {"closed": true, "rules": []},
		"Tuesday": {"closed": false, "rules": [{"openingTime": {"hours": 12, "minutes": 0}, "closingTime": {"hours": 20, "minutes": 0}}]}}},
	{"name": "Lindenhof", "address": "Allee 1", "email": "l@example.org", "phone": "+49 1", "googlePlaceId": "ChIJ", "schedule": {}},
	{"name": "Lindenhof", "address": "Allee 2", "email": "l@example.org", "phone": "+49 1", "googlePlaceId": "ChIJ", "schedule": {}}
]
)";

// A consistent closed day; on a side where a day is missing it shows as "unknown -> closed".
const DaySchedule kClosed{true, {}};
// Closed yet holding a 9:00-17:00 rule. The diff shows such a day by its fault text, "closed days
// must not contain rules", instead of its hours.
const DaySchedule kClosedWithRule{true, {{{9, 0}, {17, 0}}}};

// Each case edits a fresh copy of the three OLD records. An empty line text means no change is
// expected.
TEST(RecordDiff, EachSingleChangeHasItsLine) {
    const struct {
        const char* what;
        std::function<void(Records&)> change;
        std::string lines;
    } cases[] = {
        {"nothing", [](Records&) {}, ""},
        {"address, quoted with escapes", [](Records& r) { r[0].address = R"(Ecke "3" \ 4)"; },
         "Caf\xc3\xa9 \"Eck\": address \"Ecke 2\" -> \"Ecke \\\"3\\\" \\\\ 4\"\n"},
        {"email", [](Records& r) { r[0].email = "eck@example.net"; },
         "Caf\xc3\xa9 \"Eck\": email \"eck@example.org\" -> \"eck@example.net\"\n"},
        {"an empty text is not an absent one", [](Records& r) { r[0].phone = ""; },
         "Caf\xc3\xa9 \"Eck\": phone absent -> \"\"\n"},
        {"phone dropped", [](Records& r) { r[1].phone.reset(); }, "Lindenhof: phone \"+49 1\" -> absent\n"},
        {"place id", [](Records& r) { r[1].google_place_id = "ChIK"; },
         "Lindenhof: googlePlaceId \"ChIJ\" -> \"ChIK\"\n"},
        {"a day's hours",
         [](Records& r) {
             // Only the closing hour moves, 20 to 21. The line shows both sides as hour
             // signatures, "12:00-20:00 -> 12:00-21:00".
             r[0].schedule.insert_or_assign("Tuesday", {false, {{{12, 0}, {21, 0}}}});
         },
         "Caf\xc3\xa9 \"Eck\": Tuesday 12:00-20:00 -> 12:00-21:00\n"},
        {"a day gone",
         [](Records& r) {
             // Rebuilding the schedule from Tuesday alone drops Monday, and a day that is no
             // longer there reads as "unknown".
             models::restaurant::DayMap tuesday_only;
             tuesday_only.insert_or_assign("Tuesday", *r[0].schedule.find("Tuesday"));
             r[0].schedule = tuesday_only;
         },
         "Caf\xc3\xa9 \"Eck\": Monday closed -> unknown\n"},
        {"an inconsistent day shows its fault",
         [](Records& r) { r[0].schedule.insert_or_assign("Monday", kClosedWithRule); },
         "Caf\xc3\xa9 \"Eck\": Monday closed -> closed days must not contain rules\n"},
        {"an open day without rules",
         [](Records& r) {
             // An open day without rules is a fault on NEW's side only, so the line goes from
             // hours to the fault text.
             r[0].schedule.insert_or_assign("Tuesday", {false, {}});
         },
         "Caf\xc3\xa9 \"Eck\": Tuesday 12:00-20:00 -> open days need at least one rule\n"},
        {"days: the week in its order, then other keys in byte order",
         [](Records& r) {
             // The days are inserted out of order. The lines come out Friday, then Sunday in week
             // order, then "Holiday" before "holiday" because 'H' (0x48) sorts below 'h' (0x68) by
             // byte.
             r[1].schedule.insert_or_assign("holiday", kClosed);
             r[1].schedule.insert_or_assign("Sunday", kClosed);
             r[1].schedule.insert_or_assign("Holiday", kClosed);
             r[1].schedule.insert_or_assign("Friday", kClosed);
         },
         "Lindenhof: Friday unknown -> closed\n"
         "Lindenhof: Sunday unknown -> closed\n"
         "Lindenhof: Holiday unknown -> closed\n"
         "Lindenhof: holiday unknown -> closed\n"},
        {"added",
         [](Records& r) {
             // Only name, address and email are given. The whole record is one "added" line, not a
             // line per field.
             r.push_back({"Neu", "Weg 1", "n@example.org", {}, {}, {}});
         },
         "added Neu\n"},
        {"removed", [](Records& r) { r.erase(r.begin()); }, "removed Caf\xc3\xa9 \"Eck\"\n"},
        {"the order of different names is no difference",
         [](Records& r) { std::rotate(r.begin(), r.begin() + 1, r.end()); }, ""},
        {"the order of the same name is", [](Records& r) { std::swap(r[1], r[2]); },
         "Lindenhof: address \"Allee 1\" -> \"Allee 2\"\n"
         "Lindenhof: address \"Allee 2\" -> \"Allee 1\"\n"},
        {"a repeated name: the second is marked", [](Records& r) { r[2].phone = "+49 2"; },
         "Lindenhof: phone \"+49 1\" -> \"+49 2\"\n"},
        {"a repeated name: the n-th of NEW is matched with the n-th of OLD", [](Records& r) { r.erase(r.begin() + 1); },
         "Lindenhof: address \"Allee 1\" -> \"Allee 2\"\n"
         "removed Lindenhof\n"},
        {"a repeated name added", [](Records& r) { r.push_back(r[1]); }, "added Lindenhof\n"},
        {"NEW's order, each restaurant's fields in key order, the removed last",
         [](Records& r) {
             // All at once: Café's fields change, a new record goes first, and `pop_back` drops
             // OLD's second Lindenhof. The expected lines give NEW's order, Café's fields in key
             // order (address, phone, then the day), and the removal last.
             r[0].schedule.insert_or_assign("Monday", kClosedWithRule);
             r[0].phone = "+49 3";
             r[0].address = "Ecke 3";
             r.insert(r.begin(), {"Neu", "Weg 1", "n@example.org", {}, {}, {}});
             r.pop_back();
         },
         "added Neu\n"
         "Caf\xc3\xa9 \"Eck\": address \"Ecke 2\" -> \"Ecke 3\"\n"
         "Caf\xc3\xa9 \"Eck\": phone absent -> \"+49 3\"\n"
         "Caf\xc3\xa9 \"Eck\": Monday closed -> closed days must not contain rules\n"
         "removed Lindenhof\n"},
    };
    // The cases index up to `r[2]`, so the test stops unless all three records were read.
    const Records old_records = read(kOld);
    ASSERT_EQ(old_records.size(), 3u);
    for (const auto& c : cases) {
        Records new_records = old_records;
        c.change(new_records);
        EXPECT_EQ(lines(old_records, new_records), c.lines) << c.what;
        // The changes are empty exactly when no lines are expected. A change whose line came out
        // empty would fail here.
        EXPECT_EQ(diff_records(old_records, new_records).empty(), c.lines.empty()) << c.what;
    }
}

// Both Mondays are faulty but hold different rules (9-17 against 10-18). The change is still
// reported although both sides show the same fault text, so sameness is judged on the days, not on
// the texts shown.
TEST(RecordDiff, InconsistentDaysThatDifferShowTheirFaultOnBothSides) {
    Records old_records = read(kOld);
    Records new_records = old_records;
    old_records[0].schedule.insert_or_assign("Monday", kClosedWithRule);
    new_records[0].schedule.insert_or_assign("Monday", {true, {{{10, 0}, {18, 0}}}});
    EXPECT_EQ(lines(old_records, new_records),
              "Caf\xc3\xa9 \"Eck\": Monday closed days must not contain rules -> closed days must not contain rules\n");
}

// The changes as values: kind, name, a position, the field key and both sides with their form.
// Position 1 for the first Lindenhof and 2 for the one removed match their places in OLD here.
TEST(RecordDiff, ChangesCarryTheirValuesAsRecords) {
    Records new_records = read(kOld);
    new_records[1].phone.reset();
    new_records[1].schedule.insert_or_assign("Monday", kClosedWithRule);
    // An absent phone carries an empty text. A missing day is the signature "unknown", and the
    // faulty day its fault text.
    const std::vector<Change> expected = {
        {Change::Kind::kChanged,
         "Lindenhof",
         1,
         "phone",
         {FieldValue::Form::kText, "+49 1"},
         {FieldValue::Form::kAbsent, ""}},
        {Change::Kind::kChanged,
         "Lindenhof",
         1,
         "Monday",
         {FieldValue::Form::kSignature, "unknown"},
         {FieldValue::Form::kFault, "closed days must not contain rules"}},
        {Change::Kind::kRemoved, "Lindenhof", 2, "", {}, {}},
    };
    // The last record is dropped only after the expected list is built, giving the `kRemoved`
    // change at OLD's position 2.
    new_records.pop_back();
    EXPECT_EQ(diff_records(read(kOld), new_records), expected);
}

TEST(RecordDiff, AnotherTextOfTheSameRecordsIsNoDifference) {
    // Each text differs from `kOld` only in how it is written. So any line produced would be a
    // false difference.
    const std::string texts[] = {
        // minified, with the é written as it stands and a token the records do not hold
        R"([{"name":"Café \"Eck\"","address":"Ecke 2","email":"eck@example.org","token":"t","schedule":{"Tuesday":{"closed":false,"rules":[{"openingTime":{"hours":12,"minutes":0},"closingTime":{"hours":20,"minutes":0}}]},"Monday":{"closed":true,"rules":[]}}},)"
        R"({"name":"Lindenhof","address":"Allee 1","email":"l@example.org","phone":"+49 1","googlePlaceId":"ChIJ","schedule":{}},)"
        R"({"name":"Lindenhof","address":"Allee 2","email":"l@example.org","phone":"+49 1","googlePlaceId":"ChIJ","schedule":{}}])",
        // keys in another order, spaces, array forms, a day key given twice (the later one wins)
        "[\n  {\"schedule\": {\"Monday\": [false, []], \"Tuesday\": [false, [[[12, 0], [20, 0]]]], \"Monday\": [true, []]},\n"
        "   \"email\": \"eck@example.org\", \"address\": \"Ecke 2\", \"name\": \"Caf\xc3\xa9 \\\"Eck\\\"\"},\n"
        "  [\"Lindenhof\", \"Allee 1\", \"l@example.org\", \"+49 1\", \"ChIJ\", {}],\n"
        "  [\"Lindenhof\", \"Allee 2\", \"l@example.org\", \"+49 1\", \"ChIJ\", {}]\n"
        "]\n",
    };
    // Each text is compared with the records of `kOld`, so an empty result means it read to the
    // same records.
    const Records old_records = read(kOld);
    for (const std::string& text : texts) {
        EXPECT_EQ(lines(old_records, read(text)), "") << text;
    }
}

// The changes between two texts as diff_entries finds them, from OLD's index and NEW's text.
std::vector<Change> entry_changes(const std::string& old_text, const std::string& new_text) {
    // `read` answers with an error only when OLD does not read. A failure is recorded and an empty
    // list returned, so the comparison in the caller still runs.
    EntriesByName old_entries;
    const auto error = old_entries.read(old_text);
    EXPECT_FALSE(error) << error->message;
    auto changes = diff_entries(old_entries, new_text);
    EXPECT_TRUE(changes) << changes.error().message;
    return changes ? std::move(changes).value() : std::vector<Change>{};
}

// Entries matched by name without their records give the changes that the records give: where the
// entries are written alike, where they are written otherwise, and for names written with escapes.
TEST(RecordDiff, EntriesMatchedByNameGiveTheChangesOfTheirRecords) {
    // The same kinds of change as the record cases, checked here on entries found by name in the
    // text.
    const struct {
        const char* what;
        std::function<void(Records&)> change;
    } cases[] = {
        {"nothing", [](Records&) {}},
        {"an address", [](Records& r) { r[0].address = "Ecke 3"; }},
        {"a day", [](Records& r) { r[2].schedule.insert_or_assign("Monday", kClosedWithRule); }},
        {"removed", [](Records& r) { r.erase(r.begin()); }},
        {"the order of different names", [](Records& r) { std::rotate(r.begin(), r.begin() + 1, r.end()); }},
        {"the order of the same name", [](Records& r) { std::swap(r[1], r[2]); }},
        {"the second of a name", [](Records& r) { r[2].phone = "+49 2"; }},
        {"the first of a name removed", [](Records& r) { r.erase(r.begin() + 1); }},
        {"a name given again", [](Records& r) { r.push_back(r[1]); }},
        {"added, changed and removed",
         [](Records& r) {
             // Two new records share a name that needs escapes ("Neu \"2\""), so matching by name
             // must handle both an escaped name and a repeated one.
             r[0].phone = "+49 3";
             r.insert(r.begin(), {"Neu \"2\"", "Weg 1", "n@example.org", {}, {}, {}});
             r.insert(r.begin(), {"Neu \"2\"", "Weg 2", "n@example.org", {}, {}, {}});
             r.pop_back();
         }},
    };
    // `write_restaurants` gives one writing of the records. Set against the hand-written `kOld`,
    // it shows that the matching does not depend on how an entry is written.
    const Records old_records = read(kOld);
    const std::string written_old = models::restaurant::write_restaurants(old_records);
    for (const auto& c : cases) {
        Records new_records = old_records;
        c.change(new_records);
        const std::string written_new = models::restaurant::write_restaurants(new_records);
        const std::vector<Change> expected = diff_records(old_records, new_records);
        EXPECT_EQ(entry_changes(written_old, written_new), expected) << c.what << ", written alike";
        EXPECT_EQ(entry_changes(kOld, written_new), expected) << c.what << ", written otherwise";
        // Swapping the texts must give exactly the changes of the records swapped.
        EXPECT_EQ(entry_changes(written_new, kOld), diff_records(new_records, old_records)) << c.what << ", reversed";
    }
}

// OLD must read: `read` returns no error on success.
TEST(RecordDiff, EntriesOfATextThatDoesNotReadGiveItsReadError) {
    EntriesByName old_entries;
    ASSERT_FALSE(old_entries.read(kOld));
    // The texts: an entry missing its email and schedule, an array ending in a comma, and an
    // object where an array belongs.
    const std::string texts[] = {R"([{"name":"N","address":"A"}])", R"([["N","A","e"],])", "{}"};
    for (const std::string& text : texts) {
        const auto changes = diff_entries(old_entries, text);
        ASSERT_FALSE(changes) << text;
        // `diff_entries` and `EntriesByName::read` each give exactly the error that
        // `read_restaurants` gives for the same text.
        EXPECT_EQ(changes.error(), read_restaurants(text).error()) << text;
        EntriesByName entries;
        EXPECT_EQ(entries.read(text), read_restaurants(text).error()) << text;
    }
}

}  // namespace
}  // namespace admin_cli::document
