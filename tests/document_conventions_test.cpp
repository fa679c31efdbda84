// The document conventions on small documents: one sound expanded entry, then either one compact
// entry (which the roster rule always rejects) or the whole roster written as the compact block.
// Each case breaks one convention in the text and, where the break changes what the reader would
// decode, in the records as well, and holds the findings word for word; every case that is still
// readable is also decoded to confirm that its records are the ones the case supplies.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "document/conventions.hpp"
#include "models/restaurant.hpp"
#include "services/restaurant.hpp"
#include "support.hpp"

namespace {

using admin_cli::document::convention_findings;
using admin_cli::document::Finding;
using admin_cli::document::kFindingsPerRule;
using admin_cli::document::kRuleCount;
using admin_cli::document::Rule;
using admin_cli::document::rule_description;
using admin_cli::document::rule_id;
using admin_cli::document::rule_severity;
using admin_cli::document::severity_name;
using admin_cli::models::restaurant::DayMap;
using admin_cli::models::restaurant::DaySchedule;
using admin_cli::models::restaurant::JsonRestaurant;
using admin_cli::models::restaurant::kWeek;
using admin_cli::models::restaurant::read_restaurants;
using admin_cli::models::restaurant::Time;
using admin_cli::models::restaurant::TimeRule;
using admin_cli::services::restaurant::Roster;
using admin_cli::services::restaurant::tests::Expected;
using admin_cli::testing::compact_entry;
using admin_cli::testing::record_of;
using admin_cli::testing::rule;

// Builds a token-shaped string of three segments joined by dots, with the given lengths. The first
// two segments begin "eyJ" and the last ends in "_", and filler letters make up the rest. The
// subtractions are unsigned, so header and payload must be at least 3 and signature at least 1.
// Example: token(36, 100, 43) is 36 + 1 + 100 + 1 + 43 = 181 characters long.
std::string token(std::size_t header, std::size_t payload, std::size_t signature) {
    // Neither segment counts the dot that joins header and payload. So for a payload of 100, "eyJ"
    // plus 97 filler letters gives exactly 100 characters.
    return "eyJ" + std::string(header - 3, 'h') + ".eyJ" + std::string(payload - 3, 'p') + "." +
           std::string(signature - 1, 's') + "_";
}

// Every expanded entry carries this token. Its lengths 36, 100 and 43 lie inside the 36, 90 to 115
// and 43 that the token rule accepts, as the FieldFormFaults boundaries show.
const std::string kToken = token(36, 100, 43);
// The documents here hold the fixtures' roster.
const Roster kFixture = admin_cli::testing::fixture_roster();
// The operator's mail domain, the roster's.
const std::string kDomain(kFixture[0].email.substr(kFixture[0].email.find('@') + 1));
// Both ids are exactly 27 characters, the length the place-id rule demands. They differ only in
// the last character, so both are well formed but distinct for the repeated-place-id rule.
constexpr std::string_view kPlaceId = "ChIJAbCdEfGhIjKlMnOpQrStUvW";
const std::string kOtherPlaceId = "ChIJAbCdEfGhIjKlMnOpQrStUvX";

// Entry 1 of every document here: an expanded entry with a closed Monday and a Tuesday of two
// rules, the second past midnight.
std::string expanded_entry() {
    return "\t{\n"
           "\t\t\"name\": \"Gasthaus Zur Linde\",\n"
           "\t\t\"address\": \"Lindenweg 3, 01067 Dresden\",\n"
           "\t\t\"token\": \"" +
           kToken +
           "\",\n"
           "\t\t\"email\": \"info+linde@" +
           kDomain +
           "\",\n"
           "\t\t\"googlePlaceId\": \"" +
           std::string(kPlaceId) +
           "\",\n"
           "\t\t\"schedule\": {\n"
           "\t\t\t\"Monday\": {\n"
           "\t\t\t\t\"closed\": true,\n"
           "\t\t\t\t\"rules\": []\n"
           "\t\t\t},\n"
           "\t\t\t\"Tuesday\": {\n"
           "\t\t\t\t\"closed\": false,\n"
           "\t\t\t\t\"rules\": [\n"
           "\t\t\t\t\t{\n"
           "\t\t\t\t\t\t\"openingTime\": { \"hours\": 11, \"minutes\": 30 },\n"
           "\t\t\t\t\t\t\"closingTime\": { \"hours\": 14, \"minutes\": 0 }\n"
           "\t\t\t\t\t},\n"
           "\t\t\t\t\t{\n"
           "\t\t\t\t\t\t\"openingTime\": { \"hours\": 17, \"minutes\": 30 },\n"
           "\t\t\t\t\t\t\"closingTime\": { \"hours\": 1, \"minutes\": 0 }\n"
           "\t\t\t\t\t}\n"
           "\t\t\t\t]\n"
           "\t\t\t}\n"
           "\t\t}\n"
           "\t}";
}

// The aggregate takes name, address, email, phone, place id and schedule in that order. The
// records hold no token: the token cases change only the text, yet the decode check still finds
// the records equal.
JsonRestaurant expanded_record() {
    JsonRestaurant record{"Gasthaus Zur Linde", "Lindenweg 3, 01067 Dresden", "info+linde@" + kDomain,
                          std::nullopt,         std::string(kPlaceId),        {}};
    record.schedule.insert_or_assign("Monday", DaySchedule{true, {}});
    // The second rule closes at 1:00, before it opens at 17:30, so it runs past midnight. The
    // record keeps the rule exactly as the text writes it, and the decode check confirms that the
    // reader does the same.
    record.schedule.insert_or_assign("Tuesday", DaySchedule{false, {rule(11, 30, 14, 0), rule(17, 30, 1, 0)}});
    return record;
}

// The one compact entry of the small document, and its record.
const std::string kCompactEntry =
    "\t{\"name\":\"Kleine M\xc3\xb6we & S\xc3\xb6hne Grill\",\"address\":\"Am Hafen 12a, 24937 Flensburg\","
    "\"email\":\"info+KleineMoeweSoehneGrill@" +
    kDomain +
    "\",\"phone\":\"+49 151 2345678\",\"schedule\":{"
    "\"Monday\":{\"closed\":false,\"rules\":[{\"openingTime\":{\"hours\":9,\"minutes\":0},"
    "\"closingTime\":{\"hours\":18,\"minutes\":0}}]},\"Sunday\":{\"closed\":true,\"rules\":[]}}}";

// This is the record the reader decodes from kCompactEntry. It has a phone and no place id, the
// reverse of the expanded record, in line with the compact block's key set.
JsonRestaurant compact_record() {
    JsonRestaurant record{"Kleine M\xc3\xb6we & S\xc3\xb6hne Grill",
                          "Am Hafen 12a, 24937 Flensburg",
                          "info+KleineMoeweSoehneGrill@" + kDomain,
                          "+49 151 2345678",
                          std::nullopt,
                          {}};
    record.schedule.insert_or_assign("Monday", DaySchedule{false, {rule(9, 0, 18, 0)}});
    record.schedule.insert_or_assign("Sunday", DaySchedule{true, {}});
    return record;
}

// Puts "[\n" first, then each entry followed by ",\n", except the last, which gets "\n", then
// "]\n". Example: {A, B} gives "[\nA,\nB\n]\n", and an empty list gives "[\n]\n".
std::string document_of(const std::vector<std::string>& entries) {
    std::string text = "[\n";
    for (std::size_t i = 0; i < entries.size(); ++i) text += entries[i] + (i + 1 < entries.size() ? ",\n" : "\n");
    return text + "]\n";
}

// A document's text paired with the records the reader is expected to decode from it.
// convention_findings receives both, so every change must keep them in step, or the decode check
// in check_cases fails.
struct Document {
    std::string text;
    std::vector<JsonRestaurant> records;
};

// One expanded entry and one compact entry that is not the roster.
Document small_document() {
    // The one compact entry is judged against roster row 1, and the block's count against all 24
    // rows. So this document always yields the roster findings that kOffRoster begins.
    return {document_of({expanded_entry(), kCompactEntry}), {expanded_record(), compact_record()}};
}

// One expanded entry, then the roster as the compact block.
Document roster_document() {
    // The expanded entry and its record come first in both lists, so record i always belongs to
    // entry i + 1 in the messages.
    std::vector<std::string> entries = {expanded_entry()};
    std::vector<JsonRestaurant> records = {expanded_record()};
    // The compact entries follow the fixture's row order, which is the order in which the roster
    // rule compares them. That is why this document yields no findings at all.
    for (const Expected& row : kFixture) {
        entries.push_back(compact_entry(row));
        records.push_back(record_of(row));
    }
    return {document_of(entries), std::move(records)};
}

// Only the first occurrence is replaced. The fatal assertion returns only from this helper, so a
// missing fragment records a failure, leaves the text unchanged and lets the caller go on. Such a
// case then also fails on its findings.
void replace_once(std::string& text, std::string_view from, std::string_view to) {
    // The search starts at the beginning of the text, so fragments that occur several times must
    // be made unique by their surroundings. The fragment "[\n", for example, first matches the
    // opening bracket.
    const auto at = text.find(from);
    ASSERT_NE(at, std::string::npos) << "fixture lacks " << from;
    text.replace(at, from.size(), to);
}

// One line per finding, "[rule] message"; empty when there is none.
std::string render(const std::vector<Finding>& findings) {
    // Findings come out in the order the checker returned them, one line each, so an expected
    // string also fixes their order.
    std::string out;
    for (const auto& finding : findings)
        out += "[" + std::string(rule_id(finding.rule)) + "] " + finding.message + "\n";
    return out;
}

// The roster findings on the small document's compact entry, which is not roster row 1, up to
// its address; the email, phone and the count of the rest follow.
const std::string kOffRoster =
    "[roster] the compact block holds `1` entries, the roster `24` rows\n"
    "[roster] entry `2` at line `28`, roster row `1`: name \"Kleine M\xc3\xb6we & S\xc3\xb6hne Grill\", the roster has "
    "\"Zum Goldenen Hirsch\"\n"
    "[roster] entry `2` at line `28`, roster row `1`: address \"Am Hafen 12a, 24937 Flensburg\", the roster has "
    "\"Lindenweg 3, 04109 Leipzig\"\n";

// A test case that breaks one convention. The base is a plain function pointer, so each case
// builds its own fresh document and cases never leak edits into each other.
struct Case {
    std::string_view label;
    Document (*base)();
    std::function<void(Document&)> change;  // breaks one convention, in the text and in the records
    std::string expected;                   // the findings, rendered
    bool readable = true;                   // false: the record readers reject the changed text
};

// Runs every case in list order, and each runs the conventions on the case's own records, not on
// decoded ones. For readable cases it then proves that those records are what the reader decodes,
// so the findings rest on the text's true content.
void check_cases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.label));
        Document document = c.base();
        // The change edits both the text and the records before any checking. A change that
        // forgets the records shows up as a decode mismatch, not as a wrong finding.
        c.change(document);
        // The fixture roster is the third argument, so the roster and alias rules see the same 24
        // rows in every case.
        const auto findings = convention_findings(document.text, document.records, kFixture);
        EXPECT_EQ(render(findings), c.expected);
        if (c.readable) {
            // Unreadable cases skip this step, because there the reader rejects the text, as with
            // a byte-order mark or a byte that is not UTF-8.
            auto decoded = read_restaurants(document.text);
            // A fatal assertion inside the loop returns from check_cases itself. A failed decode
            // therefore also stops every case listed after it.
            ASSERT_TRUE(decoded.ok()) << decoded.error().message << " at line " << decoded.error().span.line;
            EXPECT_TRUE(decoded.value() == document.records) << "the case's records differ from the decoded ones";
        }
    }
}

// The no-op change, for cases whose base document is already what is to be checked.
void unchanged(Document&) {}

// The ids that every output form shows, word for word, in the order findings come in, each with
// its severity: the format's conventions and what `check` reports besides are errors, the
// plausibility rules warnings.
TEST(DocumentConventions, RuleIdsAndSeverities) {
    // Casting each index below kRuleCount to Rule relies on the enumerators running from 0 with no
    // gaps, in the order findings come in. The expected string holds 26 ids, 18 errors and then 8
    // warnings. Adding, removing or reordering a rule must update it.
    std::string ids;
    for (std::size_t i = 0; i < kRuleCount; ++i) {
        const auto rule = static_cast<Rule>(i);
        ids += std::string(rule_id(rule)) + " " + std::string(severity_name(rule_severity(rule))) + ";";
        // Every rule must also carry a non-empty description. The streamed id names the rule that
        // lacks one.
        EXPECT_FALSE(rule_description(rule).empty()) << rule_id(rule);
    }
    EXPECT_EQ(ids,
              "encoding error;layout error;blocks error;repeated-day-key error;roster error;alias error;"
              "repeated-alias error;address error;phone error;token error;place-id error;repeated-place-id error;"
              "day-rules error;failed-check error;read-error error;not-formatted error;hours-above-23 error;"
              "minutes-above-59 error;empty-interval warning;overlapping-intervals warning;empty-name warning;"
              "name-spaces warning;name-hidden-characters warning;name-not-nfc warning;similar-names warning;"
              "repeated-address warning;");
}

// Documents that keep every convention, except the small one, whose single compact entry is off
// the roster. Five of its roster findings are shown and the sixth is counted.
TEST(DocumentConventions, SoundDocumentsKeepEveryConvention) {
    check_cases({
        {"expanded entry and the roster", roster_document, unchanged, ""},
        {"expanded entry and one compact entry off the roster", small_document, unchanged,
         kOffRoster +
             "[roster] entry `2` at line `28`, roster row `1`: email \"info+KleineMoeweSoehneGrill@tischgast.de\", the roster has \"info+ZumGoldenenHirsch@tischgast.de\"\n"
             "[roster] entry `2` at line `28`, roster row `1`: phone \"+49 151 2345678\", the roster has no phone\n"
             "[roster] `1` more findings of this rule\n"},
        {"expanded entry without its token", roster_document,
         [](Document& d) { replace_once(d.text, "\t\t\"token\": \"" + kToken + "\",\n", ""); }, ""},
        {"several expanded entries", roster_document,
         [](Document& d) {
             // The second entry gets its own name, alias, place id and address. This keeps the
             // repeated-alias, repeated-place-id and repeated-address rules from firing, so this
             // case expects no findings.
             std::string second = expanded_entry();
             replace_once(second, "Gasthaus Zur Linde", "Zum Anker");
             replace_once(second, "info+linde@", "info+anker@");
             replace_once(second, std::string(kPlaceId), kOtherPlaceId);
             replace_once(second, "Lindenweg 3", "Lindenweg 5");
             // "[\n" first matches the opening bracket, so the copy becomes entry 1. Its record is
             // therefore inserted at the front.
             replace_once(d.text, "[\n", "[\n" + second + ",\n");
             // The record starts as a copy of expanded_record and then takes the same four edits
             // as the text. Fields left alone, such as the schedule, stay equal on both sides.
             d.records.insert(d.records.begin(), expanded_record());
             d.records.front().name = "Zum Anker";
             d.records.front().email = "info+anker@" + kDomain;
             d.records.front().google_place_id = kOtherPlaceId;
             d.records.front().address = "Lindenweg 5, 01067 Dresden";
         },
         ""},
    });
}

// The byte-order-mark and non-UTF-8 cases are unreadable, so only their findings are compared. The
// other cases also pass the decode check.
TEST(DocumentConventions, EncodingFaults) {
    check_cases({
        {"byte-order mark", roster_document, [](Document& d) { d.text.insert(0, "\xEF\xBB\xBF"); },
         "[encoding] line `1`: the document starts with a byte-order mark\n"
         "[layout] line `1`: expected the opening bracket `[` alone\n",
         false},
        // One finding for the line ends, the first line that has one named; the rest is judged with
        // line feeds alone. A carriage return elsewhere stays a layout fault of its own.
        {"carriage return", roster_document, [](Document& d) { replace_once(d.text, "[\n", "[\r\n"); },
         "[encoding] line `1` column `2`: a carriage return\n"},
        {"every line end a carriage return and a line feed", roster_document,
         [](Document& d) {
             // Every line feed becomes CR LF, the closing one included. Only one encoding finding
             // is expected: the first line end with a CR is named, and the rest of the document is
             // judged as if it had line feeds alone.
             std::string crlf;
             for (char c : d.text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
             d.text = crlf;
         },
         "[encoding] line `1` column `2`: a carriage return\n"},
        {"line feeds as well as carriage returns", roster_document,
         [](Document& d) {
             replace_once(d.text, "\t\t\"token\"", "\t\t\"token\"\r");
             replace_once(d.text, "\t\t\t\"Monday\": {\n", "\t\t\t\"Monday\": {\r\n");
             replace_once(d.text, "\t\t\t\"Tuesday\": {\n", "\t\t\t\"Tuesday\": {\r\n");
         },
         "[encoding] line `5` column `10`: a carriage return\n"
         "[layout] line `5` column `10`: expected a colon and one space after the key\n"},
        {"escape in a string", roster_document,
         [](Document& d) { replace_once(d.text, "Lindenweg", "Linden\\u0077eg"); },
         "[encoding] line `4` column `21`: a backslash\n"
         "[layout] line `4` column `14`: expected a string without escapes\n"},
        {"byte that is not UTF-8", roster_document,
         [](Document& d) {
             // The inserted byte cannot start a UTF-8 sequence here, so the reader rejects the
             // text. The record edit only mirrors the text edit. Column 22 follows the seven
             // letters of "Lindenw", which begin at column 15.
             replace_once(d.text, "Lindenweg", "Lindenw\xE4g");
             d.records[0].address = "Lindenw\xE4g 3, 01067 Dresden";
         },
         "[encoding] line `4` column `22`: a byte that is not UTF-8\n", false},
    });
}

TEST(DocumentConventions, LayoutFaults) {
    check_cases({
        {"space indentation", roster_document,
         [](Document& d) { replace_once(d.text, "\t\t\"address\"", "\t  \"address\""); },
         "[layout] line `4`: indented with a space\n"},
        {"trailing space", roster_document,
         [](Document& d) { replace_once(d.text, "\"rules\": []\n", "\"rules\": [] \n"); },
         "[layout] line `11`: ends in a space or tab\n"},
        {"trailing tab after the opening bracket", roster_document,
         [](Document& d) { replace_once(d.text, "[\n", "[\t\n"); },
         "[layout] line `1`: ends in a space or tab\n"
         "[layout] line `1`: expected the opening bracket `[` alone\n"},
        {"no final newline", roster_document, [](Document& d) { d.text.pop_back(); },
         "[layout] line `52`: the closing bracket lacks the final newline\n"},
        {"blank line after the closing bracket", roster_document, [](Document& d) { d.text += "\n"; },
         "[layout] line `53`: nothing may follow the closing bracket\n"},
        {"first entry on the line of the opening bracket", small_document,
         [](Document& d) { replace_once(d.text, "[\n\t{\n", "[\t{\n"); },
         "[layout] line `1`: expected the opening bracket `[` alone\n"
         "[layout] line `2`: expected an entry or the closing bracket `]` alone\n"
         "[layout] line `3`: expected an entry or the closing bracket `]` alone\n"
         "[layout] line `4`: expected an entry or the closing bracket `]` alone\n"
         "[layout] line `5`: expected an entry or the closing bracket `]` alone\n"
         "[layout] `22` more findings of this rule\n"},
        {"time without its inner spaces", roster_document,
         [](Document& d) {
             // Column 22 is the time's opening brace: six tabs, the 13-character key and ": " come
             // before it. The message quotes the one accepted spelling of a time.
             replace_once(d.text, "{ \"hours\": 11, \"minutes\": 30 }", "{\"hours\": 11, \"minutes\": 30}");
         },
         "[layout] line `17` column `22`: expected a time written `{ \"hours\": 9, \"minutes\": 30 }`\n"},
        {"time over two lines", roster_document,
         [](Document& d) {
             replace_once(d.text, "{ \"hours\": 14, \"minutes\": 0 }",
                          "{ \"hours\": 14,\n\t\t\t\t\t\t\t\"minutes\": 0 }");
         },
         "[layout] line `18` column `35`: expected a comma and a space, or a space and the closing brace of the time\n"},
        {"empty rules over two lines", roster_document,
         [](Document& d) { replace_once(d.text, "\"rules\": []\n", "\"rules\": [\n\t\t\t\t]\n"); },
         "[layout] line `12` column `1`: expected `5` tabs before a rule's opening brace, found `4`\n"},
        {"closing brace of a day with too few tabs", roster_document,
         [](Document& d) { replace_once(d.text, "\t\t\t},\n\t\t\t\"Tuesday\"", "\t\t},\n\t\t\t\"Tuesday\""); },
         "[layout] line `12` column `1`: expected `3` tabs and a closing brace after the member without a comma on line `11`\n"},
        {"two members on one line", roster_document,
         [](Document& d) {
             // Two tabs, the key, ": " and the 20-character quoted name end at column 30. The
             // comma takes column 31, so column 32 is where the line should have ended.
             replace_once(d.text, "\"Gasthaus Zur Linde\",\n\t\t\"address\"", "\"Gasthaus Zur Linde\", \"address\"");
         },
         "[layout] line `3` column `32`: expected the end of the line after the value\n"},
        {"compact entry with a space after a colon", roster_document,
         [](Document& d) { replace_once(d.text, "\t{\"name\":\"", "\t{\"name\": \""); },
         "[layout] line `28` column `10`: expected no whitespace outside strings in a compact entry\n"},
        {"compact entry over two lines", small_document,
         [](Document& d) { replace_once(d.text, ",\"schedule\":{\"Monday\"", ",\n\t\"schedule\":{\"Monday\""); },
         "[layout] line `28` column `157`: expected a key as a string without escapes\n"
         "[layout] line `29`: expected an entry or the closing bracket `]` alone\n" +
             kOffRoster +
             "[roster] entry `2` at line `28`, roster row `1`: email \"info+KleineMoeweSoehneGrill@tischgast.de\", the roster has \"info+ZumGoldenenHirsch@tischgast.de\"\n"
             "[roster] entry `2` at line `28`, roster row `1`: phone \"+49 151 2345678\", the roster has no phone\n"
             "[roster] `1` more findings of this rule\n"},
        {"deeply nested value in a compact entry", roster_document,
         [](Document& d) {
             // Nests 100 arrays under an unknown key "x" in the first compact entry. The reader
             // still decodes the entry to the unchanged records. The one expected finding names
             // column 15, inside the run of brackets that starts at column 7, and no blocks
             // finding for the unknown key is expected.
             const std::size_t depth = 100;
             replace_once(d.text, "\t{\"name\":",
                          "\t{\"x\":" + std::string(depth, '[') + std::string(depth, ']') + ",\"name\":");
         },
         "[layout] line `28` column `15`: expected no deeper nesting\n"},
        {"two compact entries on one line", small_document,
         [](Document& d) {
             // Appends a second copy of the compact entry to the last line. substr(1) drops its
             // leading tab, since the copy follows a comma instead of starting a line. The layout
             // then sees 2 entries while the reader decodes 3. The repeated-alias and
             // repeated-address messages then name entries without a line, since entry 3 has no
             // line of its own.
             replace_once(d.text, "\n]\n", "," + kCompactEntry.substr(1) + "\n]\n");
             d.records.push_back(compact_record());
         },
         "[layout] line `28` column `322`: expected the end of the line after the entry\n"
         "[layout] the layout shows `2` entries, the reader decoded `3` records\n"
         "[repeated-alias] entry `3`: e-mail alias \"info+KleineMoeweSoehneGrill@tischgast.de\" is also that of entry "
         "`2`, \"Kleine M\xc3\xb6we & S\xc3\xb6hne Grill\"\n"
         "[repeated-address] entry `3`: address \"Am Hafen 12a, 24937 Flensburg\" is also that of entry `2`, \"Kleine "
         "M\xc3\xb6we & S\xc3\xb6hne Grill\"\n"},
    });
}

TEST(DocumentConventions, BlockFaults) {
    check_cases({
        {"name after address", roster_document,
         [](Document& d) {
             // The same two lines in the other order. The records keep their fields, so only the
             // key order of entry 1 is at fault.
             replace_once(d.text,
                          "\t\t\"name\": \"Gasthaus Zur Linde\",\n\t\t\"address\": \"Lindenweg 3, 01067 Dresden\",\n",
                          "\t\t\"address\": \"Lindenweg 3, 01067 Dresden\",\n\t\t\"name\": \"Gasthaus Zur Linde\",\n");
         },
         "[blocks] entry `1` at line `2`: keys `address`, `name`, `token`, `email`, `googlePlaceId`, `schedule`, expected `name`, `address`, `token` (optional), `email`, `googlePlaceId`, `schedule` in this order\n"},
        {"expanded entry without a place id", roster_document,
         [](Document& d) {
             // Removing the place id changes the record as well. The key list in the message then
             // lacks `googlePlaceId`.
             replace_once(d.text, "\t\t\"googlePlaceId\": \"" + std::string(kPlaceId) + "\",\n", "");
             d.records[0].google_place_id.reset();
         },
         "[blocks] entry `1` at line `2`: keys `name`, `address`, `token`, `email`, `schedule`, expected `name`, `address`, `token` (optional), `email`, `googlePlaceId`, `schedule` in this order\n"},
        {"compact entry with a place id", roster_document,
         [](Document& d) {
             // The first "\",\"schedule\":{" in the text belongs to roster row 1, because the
             // expanded entry writes a space after its colons. The first compact entry therefore
             // gains a place id, and the records take it too.
             replace_once(d.text, "\",\"schedule\":{", "\",\"googlePlaceId\":\"" + kOtherPlaceId + "\",\"schedule\":{");
             d.records[1].google_place_id = kOtherPlaceId;
         },
         "[blocks] entry `2` at line `28`: keys `name`, `address`, `email`, `googlePlaceId`, `schedule`, expected `name`, `address`, `email`, `phone` (optional), `schedule` in this order\n"},
        {"compact entry with a token", roster_document,
         [](Document& d) { replace_once(d.text, "\t{\"name\":", "\t{\"token\":\"" + kToken + "\",\"name\":"); },
         "[blocks] entry `2` at line `28`: keys `token`, `name`, `address`, `email`, `schedule`, expected `name`, `address`, `email`, `phone` (optional), `schedule` in this order\n"},
        {"key the records do not know", roster_document,
         [](Document& d) { replace_once(d.text, "\t\t\"schedule\": {", "\t\t\"note\": \"x\",\n\t\t\"schedule\": {"); },
         "[blocks] entry `1` at line `2`: keys `name`, `address`, `token`, `email`, `googlePlaceId`, `note`, `schedule`, expected `name`, `address`, `token` (optional), `email`, `googlePlaceId`, `schedule` in this order\n"},
        {"day keys out of week order", roster_document,
         [](Document& d) {
             // Monday's whole block, including its trailing ",\n". It is removed and then appended
             // after Tuesday.
             const std::string monday =
                 "\t\t\t\"Monday\": {\n\t\t\t\t\"closed\": true,\n\t\t\t\t\"rules\": []\n\t\t\t},\n";
             replace_once(d.text, monday, "");
             replace_once(d.text, "\t\t\t\t]\n\t\t\t}\n\t\t}\n",
                          "\t\t\t\t]\n\t\t\t},\n" + monday.substr(0, monday.size() - 2) + "\n\t\t}\n");
         },
         "[blocks] entry `1` at line `2`, line `22`, `Monday`: day keys out of week order\n"},
        {"day key in lower case", roster_document,
         [](Document& d) {
             // The reader keeps the key as written. The record's schedule is therefore rebuilt
             // under "monday", with Tuesday copied over, instead of being edited in place.
             replace_once(d.text, "\"Monday\": {", "\"monday\": {");
             const DaySchedule monday = *d.records[0].schedule.find("Monday");
             DayMap week;
             week.insert_or_assign("monday", monday);
             week.insert_or_assign("Tuesday", *d.records[0].schedule.find("Tuesday"));
             d.records[0].schedule = week;
         },
         "[blocks] entry `1` at line `2`, line `9`, `monday`: not a day key\n"},
        {"rules before closed", roster_document,
         [](Document& d) {
             // Both the key order and the trailing comma are swapped, so the day stays valid JSON
             // and decodes to the same record.
             replace_once(d.text, "\t\t\t\t\"closed\": true,\n\t\t\t\t\"rules\": []\n",
                          "\t\t\t\t\"rules\": [],\n\t\t\t\t\"closed\": true\n");
         },
         "[blocks] entry `1` at line `2`, line `9`, `Monday`: keys `rules`, `closed`, expected `closed`, `rules`\n"},
        {"day without its closed flag", roster_document,
         [](Document& d) { replace_once(d.text, "\"Sunday\":{\"closed\":false,", "\"Sunday\":{"); },
         "[blocks] entry `2` at line `28`, line `28`, `Sunday`: keys `rules`, expected `closed`, `rules`\n"},
        {"minutes before hours", roster_document,
         [](Document& d) {
             // Only the key order within the time changes, and the reader reads the keys by name.
             // The records stay as they are, and only the blocks rule objects.
             replace_once(d.text, "{ \"hours\": 11, \"minutes\": 30 }", "{ \"minutes\": 30, \"hours\": 11 }");
         },
         "[blocks] entry `1` at line `2`, line `13`, `Tuesday`, rule `1`, `openingTime`: expected the integer keys `hours`, `minutes` in this order\n"},
        {"closing time before opening time", roster_document,
         [](Document& d) {
             // The two times of Tuesday's first rule swap places, with their commas adjusted, so
             // the same rule decodes and only the key order is faulty.
             replace_once(d.text,
                          "\t\t\t\t\t\t\"openingTime\": { \"hours\": 11, \"minutes\": 30 },\n"
                          "\t\t\t\t\t\t\"closingTime\": { \"hours\": 14, \"minutes\": 0 }\n",
                          "\t\t\t\t\t\t\"closingTime\": { \"hours\": 14, \"minutes\": 0 },\n"
                          "\t\t\t\t\t\t\"openingTime\": { \"hours\": 11, \"minutes\": 30 }\n");
         },
         "[blocks] entry `1` at line `2`, line `13`, `Tuesday`, rule `1`: keys `closingTime`, `openingTime`, expected `openingTime`, `closingTime`\n"},
        {"expanded entry after the compact block", small_document,
         [](Document& d) {
             d.text = document_of({kCompactEntry, expanded_entry()});
             std::swap(d.records[0], d.records[1]);
         },
         "[blocks] entry `2` at line `3`: an expanded entry after the compact block has begun\n"
         "[roster] the compact block holds `1` entries, the roster `24` rows\n"
         "[roster] entry `1` at line `2`, roster row `1`: name \"Kleine M\xc3\xb6we & S\xc3\xb6hne Grill\", the roster has \"Zum Goldenen Hirsch\"\n"
         "[roster] entry `1` at line `2`, roster row `1`: address \"Am Hafen 12a, 24937 Flensburg\", the roster has \"Lindenweg 3, 04109 Leipzig\"\n"
         "[roster] entry `1` at line `2`, roster row `1`: email \"info+KleineMoeweSoehneGrill@tischgast.de\", the roster has \"info+ZumGoldenenHirsch@tischgast.de\"\n"
         "[roster] entry `1` at line `2`, roster row `1`: phone \"+49 151 2345678\", the roster has no phone\n"
         "[roster] `1` more findings of this rule\n"},
        {"no compact block", small_document,
         [](Document& d) {
             // Only the expanded entry is left. The compact block is then empty, which both the
             // blocks rule and the roster count report.
             d.text = document_of({expanded_entry()});
             d.records.pop_back();
         },
         "[blocks] the document has no compact entry\n"
         "[roster] the compact block holds `0` entries, the roster `24` rows\n"},
    });
}

// Row `i` (from 0) of the roster as it stands in the roster document.
std::string roster_line(std::size_t i) { return compact_entry(kFixture[i]); }

// Returns the index of the first roster row that has a phone, or 0 when none has one.
std::size_t row_with_phone() {
    for (std::size_t i = 0; i < kFixture.size(); ++i) {
        if (kFixture[i].phone) return i;
    }
    return 0;
}

TEST(DocumentConventions, RosterFaults) {
    check_cases({
        {"two rows swapped", roster_document,
         [](Document& d) {
             // Swaps the first two rows in the text. Their records sit at indices 1 and 2, because
             // the expanded record is first. Each moved row now differs from its roster row in
             // name, address, email, phone and schedule: 10 findings, of which five are shown and
             // 5 counted.
             replace_once(d.text, roster_line(0) + ",\n" + roster_line(1), roster_line(1) + ",\n" + roster_line(0));
             std::swap(d.records[1], d.records[2]);
         },
         "[roster] entry `2` at line `28`, roster row `1`: name \"Nudelbar Fuchs\", the roster has \"Zum Goldenen Hirsch\"\n"
         "[roster] entry `2` at line `28`, roster row `1`: address \"Hauptstra\xc3\x9f"
         "e 4, 01067 Dresden\", the roster has \"Lindenweg 3, 04109 Leipzig\"\n"
         "[roster] entry `2` at line `28`, roster row `1`: email \"info+NudelbarFuchs@tischgast.de\", the roster has \"info+ZumGoldenenHirsch@tischgast.de\"\n"
         "[roster] entry `2` at line `28`, roster row `1`: phone \"+49 151 1007919\", the roster has no phone\n"
         "[roster] entry `2` at line `28`, roster row `1`: schedule \"17:00-23:00|17:00-23:00|17:00-23:00|17:00-23:00|17:00-23:00|17:00-23:00|17:00-23:00\", the roster has \"12:00-21:30|closed|12:00-21:30|12:00-21:30|12:00-21:30|12:00-21:30|12:00-21:30\"\n"
         "[roster] `5` more findings of this rule\n"},
        {"last row missing", roster_document,
         [](Document& d) {
             // Removing ",\n" before the last row leaves the row before it as the final entry with
             // a bare line feed, so the layout stays sound and only the count differs: 23 against
             // 24.
             replace_once(d.text, ",\n" + roster_line(kFixture.size() - 1) + "\n", "\n");
             d.records.pop_back();
         },
         "[roster] the compact block holds `23` entries, the roster `24` rows\n"},
        // The rows judge the first entries; those after them are counted.
        {"a row twice, after the last", roster_document,
         [](Document& d) {
             // The last row appears twice. The 24 rows judge the first 24 entries, which match, so
             // the extra entry 26 is only counted. It also repeats the alias and the address of
             // entry 25.
             const std::string last = roster_line(kFixture.size() - 1);
             replace_once(d.text, ",\n" + last + "\n", ",\n" + last + ",\n" + last + "\n");
             d.records.push_back(d.records.back());
         },
         "[roster] the compact block holds `25` entries, the roster `24` rows\n"
         "[repeated-alias] entry `26` at line `52`: e-mail alias \"info+EiscafVenezia@tischgast.de\" is also that of "
         "entry `25` at line `51`, \"Eiscaf\xc3\xa9 Venezia\"\n"
         "[repeated-address] entry `26` at line `52`: address \"Ringstra\xc3\x9f"
         "e 26, 07743 Jena\" is also that of entry `25` at line `51`, \"Eiscaf\xc3\xa9 Venezia\"\n"},
        {"phone dropped", roster_document,
         [](Document& d) {
             const std::size_t row = row_with_phone();
             replace_once(d.text, ",\"phone\":\"" + std::string(*kFixture[row].phone) + "\"", "");
             // Record index 1 + row, because the expanded record comes first. The expected message
             // names roster row 2, the first row with a phone.
             d.records[1 + row].phone.reset();
         },
         "[roster] entry `3` at line `29`, roster row `2`: phone no phone, the roster has \"+49 151 1007919\"\n"},
        {"empty phone on a row without one", roster_document,
         [](Document& d) {
             // The first row without a phone; in the fixture that is row 1. An empty phone is
             // reported twice: it differs from the roster, and it fails the phone form.
             std::size_t row = 0;
             while (kFixture[row].phone) ++row;
             std::string line = roster_line(row);
             std::string changed = line;
             replace_once(changed, "\",\"schedule\":{", "\",\"phone\":\"\",\"schedule\":{");
             replace_once(d.text, line, changed);
             d.records[1 + row].phone = "";
         },
         "[roster] entry `2` at line `28`, roster row `1`: phone \"\", the roster has no phone\n"
         "[phone] entry `2` at line `28`: \"\" is not `+49`, a space, a prefix of `3` or `4` digits beginning with `1`, a space and `7` or `8` digits\n"},
        {"another address", roster_document,
         [](Document& d) {
             replace_once(d.text, "\"address\":\"" + std::string(kFixture[0].address),
                          "\"address\":\"Am Markt 1, 99423 Weimar");
             d.records[1].address = "Am Markt 1, 99423 Weimar";
         },
         "[roster] entry `2` at line `28`, roster row `1`: address \"Am Markt 1, 99423 Weimar\", the roster has \"Lindenweg 3, 04109 Leipzig\"\n"},
        {"other opening hours", roster_document,
         [](Document& d) {
             // Row 1's first open day opens one hour later.
             std::string line = roster_line(0);
             std::string changed = line;
             // Finds the first opening hour in row 1's compact line. Its digits run up to the next
             // comma. Example: 12 is read and 13 written back, which gives the "13:00-21:30" the
             // message expects.
             const auto at = changed.find("\"openingTime\":{\"hours\":");
             ASSERT_NE(at, std::string::npos);
             const std::size_t digits = at + std::string_view("\"openingTime\":{\"hours\":").size();
             const auto end = changed.find(',', digits);
             const std::uint32_t hours = static_cast<std::uint32_t>(std::stoul(changed.substr(digits, end - digits)));
             changed.replace(digits, end - digits, std::to_string(hours + 1));
             replace_once(d.text, line, changed);
             // Rebuilds the record from the roster row and then bumps the first rule of the first
             // open day in kWeek order. The text edit and the record edit must land on the same
             // rule, or the decode check fails.
             d.records[1] = record_of(kFixture[0]);
             for (std::string_view key : kWeek) {
                 if (const DaySchedule* day = d.records[1].schedule.find(key); day && !day->closed) {
                     DaySchedule later = *day;
                     later.rules[0].opening_time.hours = hours + 1;
                     d.records[1].schedule.insert_or_assign(std::string(key), later);
                     break;
                 }
             }
         },
         "[roster] entry `2` at line `28`, roster row `1`: schedule \"13:00-21:30|closed|12:00-21:30|12:00-21:30|12:00-21:30|12:00-21:30|12:00-21:30\", the roster has \"12:00-21:30|closed|12:00-21:30|12:00-21:30|12:00-21:30|12:00-21:30|12:00-21:30\"\n"},
        {"inconsistent day in a roster entry", roster_document,
         [](Document& d) {
             std::string line = roster_line(0);
             std::string changed = line;
             // Opens the row's first closed day in text and record while keeping its empty rules.
             // Two rules report it: roster cannot form a schedule signature, and day-rules flags
             // an open day with no rules.
             replace_once(changed, "\"closed\":true,\"rules\":[]", "\"closed\":false,\"rules\":[]");
             replace_once(d.text, line, changed);
             d.records[1] = record_of(kFixture[0]);
             for (std::string_view key : kWeek) {
                 if (const DaySchedule* day = d.records[1].schedule.find(key); day && day->closed) {
                     d.records[1].schedule.insert_or_assign(std::string(key), DaySchedule{false, {}});
                     break;
                 }
             }
         },
         "[roster] entry `2` at line `28`, roster row `1`: the schedule has no signature: open days need at least one rule\n"
         "[day-rules] entry `2` at line `28` (Zum Goldenen Hirsch), `Tuesday`: an open day without rules\n"},
        {"roster restaurant in the expanded block", roster_document,
         [](Document& d) {
             // Gives the expanded entry the name of roster row 6. The roster rule then reports a
             // roster restaurant standing outside the compact block.
             replace_once(d.text, "\"Gasthaus Zur Linde\"", "\"" + std::string(kFixture[5].name) + "\"");
             d.records[0].name = std::string(kFixture[5].name);
         },
         "[roster] entry `1` at line `2`: \"Trattoria Sole Mio\" of the roster stands in the expanded block\n"},
    });
}

TEST(DocumentConventions, AliasFaults) {
    // Builds a change for the expanded entry's alias. The inner lambda captures the alias by
    // value, so it outlives the call. The expected findings show what the checker accepts in an
    // expanded entry: a tag of the entry's own choosing, capitals included. They also show what it
    // rejects: digits, an empty or missing tag, another local part or an extra at sign.
    const auto expanded_alias = [](std::string alias) {
        return [alias](Document& d) {
            // The alias appears once in the document, in the expanded entry, so text and record
            // change together.
            replace_once(d.text, "info+linde@" + kDomain, alias);
            d.records[0].email = alias;
        };
    };
    check_cases({
        {"expanded tag chosen by hand", roster_document, expanded_alias("info+gasthaus@" + kDomain), ""},
        {"expanded tag with a capital", roster_document, expanded_alias("info+Linde@" + kDomain), ""},
        {"digit in the tag", roster_document, expanded_alias("info+linde2@" + kDomain),
         "[alias] entry `1` at line `2`: \"info+linde2@tischgast.de\" is not `info+<tag>@<domain>` with a tag without digits\n"},
        {"empty tag", roster_document, expanded_alias("info+@" + kDomain),
         "[alias] entry `1` at line `2`: \"info+@tischgast.de\" is not `info+<tag>@<domain>` with a tag without digits\n"},
        {"no tag", roster_document, expanded_alias("info@" + kDomain),
         "[alias] entry `1` at line `2`: \"info@tischgast.de\" is not `info+<tag>@<domain>` with a tag without digits\n"},
        {"another local part", roster_document, expanded_alias("kontakt+linde@" + kDomain),
         "[alias] entry `1` at line `2`: \"kontakt+linde@tischgast.de\" is not `info+<tag>@<domain>` with a tag without digits\n"},
        {"another domain in the first entry: it is the odd one", roster_document,
         expanded_alias("info+linde@example-post.de"),
         "[alias] entry `1` at line `2`: domain \"example-post.de\" differs from \"tischgast.de\", the domain of `24` of "
         "`25` aliases\n"},
        {"two at signs", roster_document, expanded_alias("info+linde@example@mail.de"),
         "[alias] entry `1` at line `2`: \"info+linde@example@mail.de\" is not `info+<tag>@<domain>` with a tag without digits\n"},
        {"compact tag in lower case", small_document,
         [](Document& d) {
             // A compact tag must equal the tag derived from the name, compared with case. A
             // lower-case spelling is reported together with the expected tag, on top of the
             // roster findings of the off-roster entry.
             replace_once(d.text, "info+KleineMoeweSoehneGrill@", "info+kleinemoewesoehnegrill@");
             d.records[1].email = "info+kleinemoewesoehnegrill@" + kDomain;
         },
         kOffRoster +
             "[roster] entry `2` at line `28`, roster row `1`: email \"info+kleinemoewesoehnegrill@tischgast.de\", the roster has \"info+ZumGoldenenHirsch@tischgast.de\"\n"
             "[roster] entry `2` at line `28`, roster row `1`: phone \"+49 151 2345678\", the roster has no phone\n"
             "[roster] `1` more findings of this rule\n"
             "[alias] entry `2` at line `28`: tag \"kleinemoewesoehnegrill\" of \"Kleine M\xc3\xb6we & S\xc3\xb6hne Grill\", expected \"KleineMoeweSoehneGrill\"\n"},
        {"compact tag with a plain o for the o with diaeresis", small_document,
         [](Document& d) {
             // A tag spelt otherwise than the derived one is reported the same way, even though it
             // differs from it only in letters.
             replace_once(d.text, "info+KleineMoeweSoehneGrill@", "info+KleineMoweSohneGrill@");
             d.records[1].email = "info+KleineMoweSohneGrill@" + kDomain;
         },
         kOffRoster +
             "[roster] entry `2` at line `28`, roster row `1`: email \"info+KleineMoweSohneGrill@tischgast.de\", the roster has \"info+ZumGoldenenHirsch@tischgast.de\"\n"
             "[roster] entry `2` at line `28`, roster row `1`: phone \"+49 151 2345678\", the roster has no phone\n"
             "[roster] `1` more findings of this rule\n"
             "[alias] entry `2` at line `28`: tag \"KleineMoweSohneGrill\" of \"Kleine M\xc3\xb6we & S\xc3\xb6hne Grill\", expected \"KleineMoeweSoehneGrill\"\n"},
    });
}

// The findings of `rules` alone, rendered.
std::string render_of(const std::vector<Finding>& findings, std::initializer_list<Rule> rules) {
    // Keeps only the findings of the given rules, in the order they came, so one rule can be
    // checked without repeating the others' findings.
    std::vector<Finding> kept;
    for (const Finding& finding : findings) {
        if (std::find(rules.begin(), rules.end(), finding.rule) != rules.end()) kept.push_back(finding);
    }
    return render(kept);
}

// The roster document with the mail domain of the compact entries of the rows given changed to
// `domain`, in the text and in the records.
void move_to_domain(Document& d, std::initializer_list<std::size_t> rows, const std::string& domain) {
    // Moves each listed row's alias to the other domain in both its compact line and its record.
    // The record sits at row + 1 because of the expanded entry.
    for (const std::size_t row : rows) {
        std::string line = roster_line(row);
        replace_once(line, "@" + kDomain, "@" + domain);
        // roster_line(row) recomputes the line as roster_document wrote it. Each row may therefore
        // be moved only once per document; a second move of the same row would find no match.
        replace_once(d.text, roster_line(row), line);
        std::string& email = d.records[row + 1].email;
        // The local part up to and including the "@" stays, and everything after it becomes the
        // new domain.
        email = email.substr(0, email.find('@') + 1) + domain;
    }
}

// The mail domain is the one that most aliases have: an entry that differs from it is named, not
// the entries that differ from the first one; the first of them by document order are shown and
// the rest counted, whichever domain they have.
TEST(DocumentConventions, AliasDomainsThatDifferFromTheMostCommonOne) {
    // The cases carry only a change, because every one starts from the roster document and keeps
    // only alias findings.
    const struct {
        std::string_view label;
        std::function<void(Document&)> change;
        std::string expected;
    } cases[] = {
        {"one compact entry", [](Document& d) { move_to_domain(d, {3}, "a.example"); },
         "[alias] entry `5` at line `31`: domain \"a.example\" differs from \"tischgast.de\", the domain of `24` of `25` "
         "aliases\n"},
        {"seven entries of two other domains, in document order",
         [](Document& d) {
             // Seven of the 25 aliases move, so the common domain still holds 18. Row r stands at
             // entry r + 2 on line r + 28, so entries 2 to 8 are named in document order whatever
             // their domain: five shown, 2 counted.
             move_to_domain(d, {0, 2, 4, 6}, "a.example");
             move_to_domain(d, {1, 3, 5}, "b.example");
         },
         "[alias] entry `2` at line `28`: domain \"a.example\" differs from \"tischgast.de\", the domain of `18` of `25` "
         "aliases\n"
         "[alias] entry `3` at line `29`: domain \"b.example\" differs from \"tischgast.de\", the domain of `18` of `25` "
         "aliases\n"
         "[alias] entry `4` at line `30`: domain \"a.example\" differs from \"tischgast.de\", the domain of `18` of `25` "
         "aliases\n"
         "[alias] entry `5` at line `31`: domain \"b.example\" differs from \"tischgast.de\", the domain of `18` of `25` "
         "aliases\n"
         "[alias] entry `6` at line `32`: domain \"a.example\" differs from \"tischgast.de\", the domain of `18` of `25` "
         "aliases\n"
         "[alias] `2` more findings of this rule\n"},
        {"a tie: the domain that came first counts as the common one",
         [](Document& d) {
             // Twelve aliases move to one domain and one to another, which leaves 12 on the
             // original domain: a tie of 12 against 12. The original domain counts as the common
             // one because the expanded entry, entry 1, has it. That leaves 13 findings, five
             // shown and 8 counted.
             move_to_domain(d, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, "a.example");
             move_to_domain(d, {12}, "b.example");
         },
         "[alias] entry `2` at line `28`: domain \"a.example\" differs from \"tischgast.de\", the domain of `12` of `25` "
         "aliases\n"
         "[alias] entry `3` at line `29`: domain \"a.example\" differs from \"tischgast.de\", the domain of `12` of `25` "
         "aliases\n"
         "[alias] entry `4` at line `30`: domain \"a.example\" differs from \"tischgast.de\", the domain of `12` of `25` "
         "aliases\n"
         "[alias] entry `5` at line `31`: domain \"a.example\" differs from \"tischgast.de\", the domain of `12` of `25` "
         "aliases\n"
         "[alias] entry `6` at line `32`: domain \"a.example\" differs from \"tischgast.de\", the domain of `12` of `25` "
         "aliases\n"
         "[alias] `8` more findings of this rule\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.label));
        Document d = roster_document();
        c.change(d);
        // Only the alias findings are compared. Moving aliases leaves the roster rule quiet
        // because the changed records are compared.
        EXPECT_EQ(render_of(convention_findings(d.text, d.records, kFixture), {Rule::kAlias}), c.expected);
    }
}

// A second expanded entry, first in the document, copied from the expanded entry with `change`
// made to its text and record.
Document with_copy(const std::function<void(std::string&, JsonRestaurant&)>& change) {
    // The copy is renamed before `change` runs, so every variant gets its own name and only the
    // fields left alone are shared with the original.
    Document d = roster_document();
    std::string copy = expanded_entry();
    JsonRestaurant record = expanded_record();
    replace_once(copy, "Gasthaus Zur Linde", "Zum Anker");
    record.name = "Zum Anker";
    change(copy, record);
    d.text.replace(0, 2, "[\n" + copy + ",\n");
    d.records.insert(d.records.begin(), record);
    return d;
}

// The e-mail alias and place id of a restaurant are its own: given to two entries, each later one
// is an error naming the first; a shared address is a warning, as two restaurants may share a
// building.
TEST(DocumentConventions, RepeatedIdentities) {
    // The change that keeps alias, place id and address, so the copy shares all three with the
    // original expanded entry.
    const auto keep = [](std::string&, JsonRestaurant&) {};
    const auto another_alias = [](std::string& text, JsonRestaurant& record) {
        replace_once(text, "info+linde@", "info+anker@");
        record.email = "info+anker@" + kDomain;
    };
    const auto another_place = [](std::string& text, JsonRestaurant& record) {
        replace_once(text, std::string(kPlaceId), kOtherPlaceId);
        record.google_place_id = kOtherPlaceId;
    };
    const struct {
        std::string_view label;
        Document document;
        std::string expected;
    } cases[] = {
        {"a copy with only its name changed", with_copy(keep),
         "[repeated-alias] entry `2` at line `28`: e-mail alias \"info+linde@tischgast.de\" is also that of entry `1` at "
         "line `2`, \"Zum Anker\"\n"
         "[repeated-place-id] entry `2` at line `28`: place id \"ChIJAbCdEfGhIjKlMnOpQrStUvW\" is also that of entry `1` "
         "at line `2`, \"Zum Anker\"\n"
         "[repeated-address] entry `2` at line `28`: address \"Lindenweg 3, 01067 Dresden\" is also that of entry `1` at "
         "line `2`, \"Zum Anker\"\n"},
        {"a copy with an alias and a place id of its own: the building is shared",
         with_copy([&](std::string& text, JsonRestaurant& record) {
             another_alias(text, record);
             another_place(text, record);
         }),
         "[repeated-address] entry `2` at line `28`: address \"Lindenweg 3, 01067 Dresden\" is also that of entry `1` at "
         "line `2`, \"Zum Anker\"\n"},
        {"a place id in three entries: each later one names the first",
         [&] {
             Document d = with_copy(another_alias);
             std::string third = expanded_entry();
             replace_once(third, "Gasthaus Zur Linde", "Zur Post");
             replace_once(third, "info+linde@", "info+post@");
             replace_once(third, "Lindenweg 3", "Lindenweg 5");
             JsonRestaurant record = expanded_record();
             record.name = "Zur Post";
             record.email = "info+post@" + kDomain;
             record.address = "Lindenweg 5, 01067 Dresden";
             d.text.replace(0, 2, "[\n" + third + ",\n");
             d.records.insert(d.records.begin(), record);
             return d;
         }(),
         "[repeated-place-id] entry `2` at line `28`: place id \"ChIJAbCdEfGhIjKlMnOpQrStUvW\" is also that of entry `1` "
         "at line `2`, \"Zur Post\"\n"
         "[repeated-place-id] entry `3` at line `54`: place id \"ChIJAbCdEfGhIjKlMnOpQrStUvW\" is also that of entry `1` "
         "at line `2`, \"Zur Post\"\n"
         "[repeated-address] entry `3` at line `54`: address \"Lindenweg 3, 01067 Dresden\" is also that of entry `2` at "
         "line `28`, \"Zum Anker\"\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.label));
        // Unlike check_cases, the records must match before the findings are compared, and any
        // mismatch stops the test.
        const auto decoded = read_restaurants(c.document.text);
        ASSERT_TRUE(decoded.ok()) << decoded.error().message << " at line " << decoded.error().span.line;
        ASSERT_TRUE(decoded.value() == c.document.records) << "the case's records differ from the decoded ones";
        const auto findings = convention_findings(c.document.text, c.document.records, kFixture);
        EXPECT_EQ(render(findings), c.expected);
        // The repeated-address rule is the only warning among these findings; the repeated alias
        // and place id are errors.
        for (const Finding& finding : findings) {
            EXPECT_EQ(rule_severity(finding.rule) == admin_cli::document::Severity::kWarning,
                      finding.rule == Rule::kRepeatedAddress)
                << finding.message;
        }
    }
    // A repeated alias spans the later entry's alias.
    const Document copy = with_copy(keep);
    const auto findings = convention_findings(copy.text, copy.records, kFixture);
    ASSERT_FALSE(findings.empty());
    const auto& span = findings.front().span;
    EXPECT_EQ(copy.text.substr(span.offset, span.end_offset - span.offset), "\"info+linde@" + kDomain + "\"");
    EXPECT_EQ(span.line, 32u);
}

// The entries out of their block's place are the fewest that, moved, leave the expanded block first
// and the compact block last: a compact entry among the expanded ones is named, not every
// expanded entry after it; of two ways alike, the expanded entry after the compact one is named.
TEST(DocumentConventions, TheFewestEntriesOutOfTheirBlocksPlaceAreNamed) {
    // The copy gets its own alias, place id and address, so only the order of the blocks can yield
    // blocks findings.
    const auto sound_copy = [](std::string& text, JsonRestaurant& record) {
        replace_once(text, "info+linde@", "info+anker@");
        replace_once(text, std::string(kPlaceId), kOtherPlaceId);
        replace_once(text, "Lindenweg 3", "Lindenweg 5");
        record.email = "info+anker@" + kDomain;
        record.google_place_id = kOtherPlaceId;
        record.address = "Lindenweg 5, 01067 Dresden";
    };
    const struct {
        std::string_view label;
        std::size_t at;  // where the compact entry goes among the expanded entries
        std::string expected;
    } cases[] = {
        {"a compact entry before two expanded ones", 0,
         "[blocks] entry `1` at line `2`: a compact entry before the expanded block has ended, at entry `3` at line "
         "`29`\n"},
        {"a compact entry between two expanded ones: the later expanded one", 1,
         "[blocks] entry `3` at line `29`: an expanded entry after the compact block has begun\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.label));
        Document d = with_copy(sound_copy);
        std::size_t offset = 2;  // after "[\n"
        // Each step moves past the "\n\t},\n" that ends an expanded entry followed by a comma.
        // With at 1, the compact entry goes right after the first expanded entry. Compact lines
        // never contain this pattern.
        for (std::size_t k = 0; k < c.at; ++k) offset = d.text.find("\n\t},\n", offset) + 5;
        d.text.insert(offset, kCompactEntry + ",\n");
        // The compact record goes at the same position as its text, so records and entries stay in
        // step.
        d.records.insert(d.records.begin() + static_cast<std::ptrdiff_t>(c.at), compact_record());
        const auto decoded = read_restaurants(d.text);
        ASSERT_TRUE(decoded.ok()) << decoded.error().message << " at line " << decoded.error().span.line;
        ASSERT_TRUE(decoded.value() == d.records);
        EXPECT_EQ(render_of(convention_findings(d.text, d.records, kFixture), {Rule::kBlocks}), c.expected);
    }
}

// Of many entries out of their block's place, the first ones are named and the rest counted: the
// split that names the fewest may lie at the end or in the middle, and a split found early may give
// way to a later one.
TEST(DocumentConventions, ManyEntriesOutOfTheirBlocksPlaceAreCounted) {
    const struct {
        std::string_view blocks;  // 'e' an expanded entry (26 lines), 'c' a compact one (1 line)
        std::string expected;
    } cases[] = {
        {"eeeccc", ""},
        {"eccccccceeeeeeeee",
         "[blocks] entry `2` at line `28`: a compact entry before the expanded block has ended, at entry `17` at line "
         "`243`\n"
         "[blocks] entry `3` at line `29`: a compact entry before the expanded block has ended, at entry `17` at line "
         "`243`\n"
         "[blocks] entry `4` at line `30`: a compact entry before the expanded block has ended, at entry `17` at line "
         "`243`\n"
         "[blocks] entry `5` at line `31`: a compact entry before the expanded block has ended, at entry `17` at line "
         "`243`\n"
         "[blocks] entry `6` at line `32`: a compact entry before the expanded block has ended, at entry `17` at line "
         "`243`\n"
         "[blocks] `2` more findings of this rule\n"},
        {"eceecccccccceeeeee",
         "[blocks] entry `2` at line `28`: a compact entry before the expanded block has ended, at entry `4` at line "
         "`55`\n"
         "[blocks] entry `13` at line `89`: an expanded entry after the compact block has begun\n"
         "[blocks] entry `14` at line `115`: an expanded entry after the compact block has begun\n"
         "[blocks] entry `15` at line `141`: an expanded entry after the compact block has begun\n"
         "[blocks] entry `16` at line `167`: an expanded entry after the compact block has begun\n"
         "[blocks] `2` more findings of this rule\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.blocks));
        std::vector<std::string> entries;
        std::vector<JsonRestaurant> records;
        for (const char block : c.blocks) {
            // The repeated entries also repeat their aliases and addresses. render_of keeps only
            // the blocks findings, so those other findings do not matter here.
            entries.push_back(block == 'c' ? kCompactEntry : expanded_entry());
            records.push_back(block == 'c' ? compact_record() : expanded_record());
        }
        const std::string text = document_of(entries);
        const auto decoded = read_restaurants(text);
        ASSERT_TRUE(decoded.ok()) << decoded.error().message << " at line " << decoded.error().span.line;
        ASSERT_TRUE(decoded.value() == records);
        EXPECT_EQ(render_of(convention_findings(text, records, kFixture), {Rule::kBlocks}), c.expected);
    }
}

TEST(DocumentConventions, FieldFormFaults) {
    // Changes the expanded entry's address in the text and in record 0. The address appears only
    // there, since the roster's compact entries write other addresses.
    const auto address = [](std::string text) {
        return [text](Document& d) {
            replace_once(d.text, "Lindenweg 3, 01067 Dresden", text);
            d.records[0].address = text;
        };
    };
    // Changes the phone of the small document's compact entry, record 1. Every phone case thus
    // keeps the off-roster findings and adds a phone finding only for a form the rule rejects.
    const auto phone = [](std::string text) {
        return [text](Document& d) {
            replace_once(d.text, "+49 151 2345678", text);
            d.records[1].phone = text;
        };
    };
    // Only the text changes, because the records hold no token.
    const auto token_text = [](std::string text) {
        return [text](Document& d) { replace_once(d.text, kToken, text); };
    };
    // Changes the expanded entry's place id in the text and in record 0, its only holder.
    const auto place_id = [](std::string text) {
        return [text](Document& d) {
            replace_once(d.text, kPlaceId, text);
            d.records[0].google_place_id = text;
        };
    };
    // The token bounds are tested on both sides: payloads of 90 and 115 pass, 89 and 116 fail. A
    // padded signature is still 43 characters long, so the "=" alone makes it fail.
    check_cases({
        {"address without a house number", roster_document, address("Lindenweg, 01067 Dresden"),
         "[address] entry `1` at line `2`: \"Lindenweg, 01067 Dresden\" has none of the four address forms\n"},
        {"address with a state and the country", roster_document,
         address("Lindenweg 3, 01067 Dresden, Sachsen, Germany"), ""},
        {"phone with 4 and 8 digits", small_document, phone("+49 1512 34567890"),
         kOffRoster +
             "[roster] entry `2` at line `28`, roster row `1`: email \"info+KleineMoeweSoehneGrill@tischgast.de\", the roster has \"info+ZumGoldenenHirsch@tischgast.de\"\n"
             "[roster] entry `2` at line `28`, roster row `1`: phone \"+49 1512 34567890\", the roster has no phone\n"
             "[roster] `1` more findings of this rule\n"},
        {"phone with 4 and 7 digits", small_document, phone("+49 1512 3456789"),
         kOffRoster +
             "[roster] entry `2` at line `28`, roster row `1`: email \"info+KleineMoeweSoehneGrill@tischgast.de\", the roster has \"info+ZumGoldenenHirsch@tischgast.de\"\n"
             "[roster] entry `2` at line `28`, roster row `1`: phone \"+49 1512 3456789\", the roster has no phone\n"
             "[roster] `1` more findings of this rule\n"},
        {"phone with 3 and 8 digits", small_document, phone("+49 151 23456789"),
         kOffRoster +
             "[roster] entry `2` at line `28`, roster row `1`: email \"info+KleineMoeweSoehneGrill@tischgast.de\", the roster has \"info+ZumGoldenenHirsch@tischgast.de\"\n"
             "[roster] entry `2` at line `28`, roster row `1`: phone \"+49 151 23456789\", the roster has no phone\n"
             "[roster] `1` more findings of this rule\n"},
        {"phone with its leading zero", small_document, phone("+49 0151 2345678"),
         kOffRoster +
             "[roster] entry `2` at line `28`, roster row `1`: email \"info+KleineMoeweSoehneGrill@tischgast.de\", the roster has \"info+ZumGoldenenHirsch@tischgast.de\"\n"
             "[roster] entry `2` at line `28`, roster row `1`: phone \"+49 0151 2345678\", the roster has no phone\n"
             "[roster] `1` more findings of this rule\n"
             "[phone] entry `2` at line `28`: \"+49 0151 2345678\" is not `+49`, a space, a prefix of `3` or `4` digits beginning with `1`, a space and `7` or `8` digits\n"},
        {"phone with a prefix not beginning with 1", small_document, phone("+49 251 2345678"),
         kOffRoster +
             "[roster] entry `2` at line `28`, roster row `1`: email \"info+KleineMoeweSoehneGrill@tischgast.de\", the roster has \"info+ZumGoldenenHirsch@tischgast.de\"\n"
             "[roster] entry `2` at line `28`, roster row `1`: phone \"+49 251 2345678\", the roster has no phone\n"
             "[roster] `1` more findings of this rule\n"
             "[phone] entry `2` at line `28`: \"+49 251 2345678\" is not `+49`, a space, a prefix of `3` or `4` digits beginning with `1`, a space and `7` or `8` digits\n"},
        {"phone with 6 subscriber digits", small_document, phone("+49 151 234567"),
         kOffRoster +
             "[roster] entry `2` at line `28`, roster row `1`: email \"info+KleineMoeweSoehneGrill@tischgast.de\", the roster has \"info+ZumGoldenenHirsch@tischgast.de\"\n"
             "[roster] entry `2` at line `28`, roster row `1`: phone \"+49 151 234567\", the roster has no phone\n"
             "[roster] `1` more findings of this rule\n"
             "[phone] entry `2` at line `28`: \"+49 151 234567\" is not `+49`, a space, a prefix of `3` or `4` digits beginning with `1`, a space and `7` or `8` digits\n"},
        {"phone without the country code", small_document, phone("0151 2345678"),
         kOffRoster +
             "[roster] entry `2` at line `28`, roster row `1`: email \"info+KleineMoeweSoehneGrill@tischgast.de\", the roster has \"info+ZumGoldenenHirsch@tischgast.de\"\n"
             "[roster] entry `2` at line `28`, roster row `1`: phone \"0151 2345678\", the roster has no phone\n"
             "[roster] `1` more findings of this rule\n"
             "[phone] entry `2` at line `28`: \"0151 2345678\" is not `+49`, a space, a prefix of `3` or `4` digits beginning with `1`, a space and `7` or `8` digits\n"},
        {"phone without spaces", small_document, phone("+491512345678"),
         kOffRoster +
             "[roster] entry `2` at line `28`, roster row `1`: email \"info+KleineMoeweSoehneGrill@tischgast.de\", the roster has \"info+ZumGoldenenHirsch@tischgast.de\"\n"
             "[roster] entry `2` at line `28`, roster row `1`: phone \"+491512345678\", the roster has no phone\n"
             "[roster] `1` more findings of this rule\n"
             "[phone] entry `2` at line `28`: \"+491512345678\" is not `+49`, a space, a prefix of `3` or `4` digits beginning with `1`, a space and `7` or `8` digits\n"},
        {"token of the shortest lengths", roster_document, token_text(token(36, 90, 43)), ""},
        {"token of the longest lengths", roster_document, token_text(token(36, 115, 43)), ""},
        {"token payload too short", roster_document, token_text(token(36, 89, 43)),
         "[token] entry `1` at line `5`: the token is not three base64url segments of `36`, `90` to `115` and `43` characters joined by `.`\n"},
        {"token payload too long", roster_document, token_text(token(36, 116, 43)),
         "[token] entry `1` at line `5`: the token is not three base64url segments of `36`, `90` to `115` and `43` characters joined by `.`\n"},
        {"token header of 35", roster_document, token_text(token(35, 100, 43)),
         "[token] entry `1` at line `5`: the token is not three base64url segments of `36`, `90` to `115` and `43` characters joined by `.`\n"},
        {"token signature of 44", roster_document, token_text(token(36, 100, 44)),
         "[token] entry `1` at line `5`: the token is not three base64url segments of `36`, `90` to `115` and `43` characters joined by `.`\n"},
        {"token with padding", roster_document, token_text(token(36, 100, 42) + "="),
         "[token] entry `1` at line `5`: the token is not three base64url segments of `36`, `90` to `115` and `43` characters joined by `.`\n"},
        {"token of two segments", roster_document, token_text(kToken.substr(0, kToken.rfind('.'))),
         "[token] entry `1` at line `5`: the token is not three base64url segments of `36`, `90` to `115` and `43` characters joined by `.`\n"},
        {"token of four segments", roster_document, token_text(kToken + ".x"),
         "[token] entry `1` at line `5`: the token is not three base64url segments of `36`, `90` to `115` and `43` characters joined by `.`\n"},
        {"token that is a number", roster_document,
         [](Document& d) { replace_once(d.text, "\"" + kToken + "\"", "7"); },
         "[layout] line `5` column `12`: expected a string, or an opening brace that ends the line\n"},
        {"place id of 26", roster_document, place_id(std::string(kPlaceId.substr(1))),
         "[place-id] entry `1` at line `2`: \"hIJAbCdEfGhIjKlMnOpQrStUvW\" is not `27` letters, digits, `-` or `_`\n"},
        {"place id of 28", roster_document, place_id(std::string(kPlaceId) + "x"),
         "[place-id] entry `1` at line `2`: \"ChIJAbCdEfGhIjKlMnOpQrStUvWx\" is not `27` letters, digits, `-` or `_`\n"},
        {"place id with a dot", roster_document, place_id("ChIJAbCdEfGhIjKlMnOpQrStUv."),
         "[place-id] entry `1` at line `2`: \"ChIJAbCdEfGhIjKlMnOpQrStUv.\" is not `27` letters, digits, `-` or `_`\n"},
        {"place id with - and _", roster_document, place_id("ChIJ-bCdEfGhIjKlMnOpQrStUv_"), ""},
    });
}

TEST(DocumentConventions, DayRuleFaults) {
    check_cases({
        {"closed day with rules", roster_document,
         [](Document& d) {
             // The spaced spelling "\"closed\": false," occurs only in the expanded entry, and
             // there only on Tuesday, since compact entries write no spaces. Tuesday is closed
             // while keeping its 2 rules.
             replace_once(d.text, "\"closed\": false,", "\"closed\": true,");
             DaySchedule tuesday = *d.records[0].schedule.find("Tuesday");
             tuesday.closed = true;
             d.records[0].schedule.insert_or_assign("Tuesday", tuesday);
         },
         "[day-rules] entry `1` at line `2` (Gasthaus Zur Linde), `Tuesday`: a closed day with `2` rules\n"},
        {"open day without rules", roster_document,
         [](Document& d) {
             // The first spaced "\"closed\": true," is the expanded entry's Monday. It becomes
             // open with no rules.
             replace_once(d.text, "\"closed\": true,", "\"closed\": false,");
             d.records[0].schedule.insert_or_assign("Monday", DaySchedule{false, {}});
         },
         "[day-rules] entry `1` at line `2` (Gasthaus Zur Linde), `Monday`: an open day without rules\n"},
    });
}

// A finding names the rule, the line or entry, and what broke, in the documented message form;
// a rule's findings come in the order of the lines they name.
TEST(DocumentConventions, MessagesNameTheLineAndTheEntry) {
    Document d = roster_document();
    replace_once(d.text, "\t\t\t\"Tuesday\"", "\t\t\"Tuesday\"");
    replace_once(d.text, roster_line(0) + ",\n", roster_line(0) + ", \n");
    std::string spaced = roster_line(1);
    replace_once(spaced, "\t{\"name\":", "\t{\"name\": ");
    replace_once(d.text, roster_line(1), spaced);
    replace_once(d.text, "\"closed\": true,", "\"closed\": false,");
    d.records[0].schedule.insert_or_assign("Monday", DaySchedule{false, {}});
    EXPECT_EQ(render(convention_findings(d.text, d.records, kFixture)),
              "[layout] line `13` column `1`: expected `3` tabs before a day key, found `2`\n"
              "[layout] line `28`: ends in a space or tab\n"
              "[layout] line `29` column `10`: expected no whitespace outside strings in a compact entry\n"
              "[day-rules] entry `1` at line `2` (Gasthaus Zur Linde), `Monday`: an open day without rules\n");
}

// Each finding's span, as lines and columns and as the text it covers, one finding to a line:
// "[rule] L:C-L:C `text`" ("[rule] -" for none).
std::string render_spans(std::string_view text, const std::vector<Finding>& findings) {
    std::string out;
    for (const auto& finding : findings) {
        const auto& span = finding.span;
        out += "[" + std::string(rule_id(finding.rule)) + "] ";
        // A zero line marks a finding without a place in the text, such as a count or a "more
        // findings" line.
        if (span.line == 0) {
            out += "-\n";
            continue;
        }
        // The end line and column are exclusive, and the covered text is cut by byte offsets. Both
        // must agree for the rendered text to match.
        out += std::to_string(span.line) + ":" + std::to_string(span.column) + "-" + std::to_string(span.end_line) +
               ":" + std::to_string(span.end_column) + " `" +
               std::string(text.substr(span.offset, span.end_offset - span.offset)) + "`\n";
    }
    return out;
}

// A finding spans what it is about: the value for a field form or a field that differs from the
// roster, the key for a repeated or misplaced key, the line for a layout fault, the entry for a
// block fault, the character for an encoding fault. Columns count characters, the end is exclusive.
TEST(DocumentConventions, FindingsSpanWhatTheyAreAbout) {
    // The expected text of the blocks case: the expanded entry with its token key renamed, which
    // the span covers from its opening brace on.
    std::string tokens = expanded_entry();
    replace_once(tokens, "\t\t\"token\"", "\t\t\"tokens\"");
    const struct {
        std::string_view label;
        std::function<void(Document&)> change;
        std::string expected;
    } cases[] = {
        {"a field form: the value",
         [](Document& d) {
             // The address value's opening quote is at column 14. The 29-character quoted value,
             // two spaces included, ends exclusively at 14 + 29 = 43.
             replace_once(d.text, "Lindenweg 3, 01067", "Lindenweg 3,  01067");
             d.records[0].address = "Lindenweg 3,  01067 Dresden";
         },
         "[address] 4:14-4:43 `\"Lindenweg 3,  01067 Dresden\"`\n"},
        {"a field form in a compact entry: columns count characters, not bytes",
         [](Document& d) {
             // Row 2's line holds multi-byte characters before the phone, so its byte offset and
             // its column differ. The 16-character quoted value spans columns 118 to 134. The
             // record changes too, so the roster rule also names the value.
             replace_once(d.text, "\"phone\":\"+49 151 1007919\"", "\"phone\":\"+49 151 100791\"");
             d.records[2].phone = "+49 151 100791";
         },
         "[roster] 29:118-29:134 `\"+49 151 100791\"`\n[phone] 29:118-29:134 `\"+49 151 100791\"`\n"},
        {"a repeated day key: the key",
         [](Document& d) {
             // Tuesday's key is renamed to Monday, and the record holds one Monday with Tuesday's
             // rules. The span covers the second key: three tabs put its quote at column 4, and
             // the 8-character quoted key ends at 12.
             replace_once(d.text, "\t\t\t\"Tuesday\": {", "\t\t\t\"Monday\": {");
             d.records[0].schedule = DayMap();
             d.records[0].schedule.insert_or_assign("Monday",
                                                    DaySchedule{false, {rule(11, 30, 14, 0), rule(17, 30, 1, 0)}});
         },
         "[repeated-day-key] 13:4-13:12 `\"Monday\"`\n"},
        {"a layout fault: its line; an encoding fault: the character",
         [](Document& d) {
             // The CR after the name value is at column 31, so the encoding span is that one
             // character. The layout span covers the whole 32-character line, with its end at
             // column 33.
             replace_once(d.text, "\t\t\"name\": \"Gasthaus Zur Linde\",", "\t\t\"name\": \"Gasthaus Zur Linde\"\r,");
         },
         "[encoding] 3:31-3:32 `\r`\n"
         "[layout] 3:1-3:33 `\t\t\"name\": \"Gasthaus Zur Linde\"\r,`\n"},
        {"a block fault: the entry", [](Document& d) { replace_once(d.text, "\t\t\"token\"", "\t\t\"tokens\""); },
         "[blocks] 2:2-27:3 `" + tokens.substr(1) + "`\n"},
        {"with CR LF line ends: the text as given, a line without its line break",
         [](Document& d) {
             replace_once(d.text, "Lindenweg 3, 01067", "Lindenweg 3,  01067");
             d.records[0].address = "Lindenweg 3,  01067 Dresden";
             replace_once(d.text, "\"rules\": []\n", "\"rules\": [] \n");
             std::string crlf;
             for (char c : d.text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
             d.text = crlf;
         },
         "[encoding] 1:2-1:3 `\r`\n"
         "[layout] 11:1-11:17 `\t\t\t\t\"rules\": [] `\n"
         "[address] 4:14-4:43 `\"Lindenweg 3,  01067 Dresden\"`\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.label));
        Document d = roster_document();
        c.change(d);
        EXPECT_EQ(render_spans(d.text, convention_findings(d.text, d.records, kFixture)), c.expected);
    }
}

TEST(DocumentConventions, FindingsPerRuleAreBounded) {
    Document d = roster_document();
    // Every compact line ends in a space: one layout finding per roster row.
    std::string text;
    // Splits the text at each line feed and adds a space to every compact line. The text ends with
    // a line feed, so the last step leaves `at` at the text's size and ends the loop.
    for (std::size_t at = 0; at < d.text.size();) {
        const auto end = d.text.find('\n', at);
        std::string line = d.text.substr(at, end - at);
        // Only compact lines start with a tab, a brace and a quote. An expanded entry's first line
        // is "\t{" alone.
        if (line.starts_with("\t{\"")) line += ' ';
        text += line + "\n";
        at = end + 1;
    }
    const auto findings = convention_findings(text, d.records, kFixture);
    // 24 layout findings exist, one per row. Only kFindingsPerRule of them are kept, plus one line
    // that counts the 24 - kFindingsPerRule left over.
    ASSERT_EQ(findings.size(), kFindingsPerRule + 1) << render(findings);
    EXPECT_EQ(findings.back().message,
              "`" + std::to_string(kFixture.size() - kFindingsPerRule) + "` more findings of this rule");
    for (const auto& finding : findings) EXPECT_EQ(finding.rule, Rule::kLayout);

    // A fault found after those, on an earlier line, still stands first: what is kept is the
    // first by line, not the first to come.
    replace_once(text, "\t\t\"address\": ", "\t\t\"address\":");
    // The missing space after the address key makes 25 layout findings. The line-4 finding stands
    // first even though it was found after the compact lines, so the count grows to 25 -
    // kFindingsPerRule.
    EXPECT_EQ(render(convention_findings(text, d.records, kFixture)),
              "[layout] line `4` column `12`: expected a colon and one space after the key\n"
              "[layout] line `28`: ends in a space or tab\n"
              "[layout] line `29`: ends in a space or tab\n"
              "[layout] line `30`: ends in a space or tab\n"
              "[layout] line `31`: ends in a space or tab\n"
              "[layout] `" +
                  std::to_string(kFixture.size() + 1 - kFindingsPerRule) + "` more findings of this rule\n");
}

// Findings of one rule on one line stand in the order in which they came, whatever their columns:
// a compact entry's own fault, found with the entry, before the blocks' order found at the end,
// which names the entry from its first column.
TEST(DocumentConventions, FindingsOnOneLineKeepTheOrderInWhichTheyCame) {
    // Renames the key of the compact entry's second day so that it is no day key. The entry stands
    // first, before two expanded entries, and so is also out of its block's place.
    std::string compact = kCompactEntry;
    replace_once(compact, "\"Sunday\"", "\"Sundae\"");
    const std::string text = document_of({compact, expanded_entry(), expanded_entry()});
    const auto decoded = read_restaurants(text);
    ASSERT_TRUE(decoded.ok()) << decoded.error().message;
    // The decoded records are used directly, so the findings are judged on exactly what the reader
    // produced.
    std::vector<Finding> blocks = convention_findings(text, decoded.value(), kFixture);
    // Only the blocks findings are kept. The two identical expanded entries also yield
    // repeated-identity findings, which are not the subject here.
    std::erase_if(blocks, [](const Finding& finding) { return finding.rule != Rule::kBlocks; });
    EXPECT_EQ(render(blocks),
              "[blocks] entry `1` at line `2`, line `2`, `Sundae`: not a day key\n"
              "[blocks] entry `1` at line `2`: a compact entry before the expanded block has ended, at entry `3` at "
              "line `29`\n");
    // The day-key finding spans the key at column 284 and the out-of-place finding spans the whole
    // entry from column 2. The later column still comes first because it was found first.
    EXPECT_EQ(render_spans(text, blocks),
              "[blocks] 2:284-2:292 `\"Sundae\"`\n[blocks] 2:2-2:321 `" + compact.substr(1) + "`\n");
}

// The two layouts decode to the same records: the expanded entry written compact and the compact
// entry written expanded give the records of the original document.
TEST(DocumentConventions, LayoutsDecodeAlike) {
    // The expanded entry written in the compact style, a single line with no whitespace outside
    // strings. It decodes to the expanded record.
    const std::string expanded_as_compact =
        "\t{\"name\":\"Gasthaus Zur Linde\",\"address\":\"Lindenweg 3, 01067 Dresden\",\"token\":\"" + kToken +
        "\",\"email\":\"info+linde@" + kDomain + "\",\"googlePlaceId\":\"" + std::string(kPlaceId) +
        "\",\"schedule\":{\"Monday\":{\"closed\":true,\"rules\":[]},\"Tuesday\":{\"closed\":false,\"rules\":["
        "{\"openingTime\":{\"hours\":11,\"minutes\":30},\"closingTime\":{\"hours\":14,\"minutes\":0}},"
        "{\"openingTime\":{\"hours\":17,\"minutes\":30},\"closingTime\":{\"hours\":1,\"minutes\":0}}]}}}";
    // The compact entry written in the expanded style. It has no token or place id, so the
    // expanded block's key rule rejects it even though it decodes to the same record.
    const std::string compact_as_expanded =
        "\t{\n"
        "\t\t\"name\": \"Kleine M\xc3\xb6we & S\xc3\xb6hne Grill\",\n"
        "\t\t\"address\": \"Am Hafen 12a, 24937 Flensburg\",\n"
        "\t\t\"email\": \"info+KleineMoeweSoehneGrill@" +
        kDomain +
        "\",\n"
        "\t\t\"phone\": \"+49 151 2345678\",\n"
        "\t\t\"schedule\": {\n"
        "\t\t\t\"Monday\": {\n"
        "\t\t\t\t\"closed\": false,\n"
        "\t\t\t\t\"rules\": [\n"
        "\t\t\t\t\t{\n"
        "\t\t\t\t\t\t\"openingTime\": { \"hours\": 9, \"minutes\": 0 },\n"
        "\t\t\t\t\t\t\"closingTime\": { \"hours\": 18, \"minutes\": 0 }\n"
        "\t\t\t\t\t}\n"
        "\t\t\t\t]\n"
        "\t\t\t},\n"
        "\t\t\t\"Sunday\": {\n"
        "\t\t\t\t\"closed\": true,\n"
        "\t\t\t\t\"rules\": []\n"
        "\t\t\t}\n"
        "\t\t}\n"
        "\t}";
    // All four cases must decode to this document's records, whichever layout each entry uses.
    const Document original = small_document();
    const std::string off_roster_rest =
        "[roster] entry `2` at line `28`, roster row `1`: email \"info+KleineMoeweSoehneGrill@tischgast.de\", the roster "
        "has \"info+ZumGoldenenHirsch@tischgast.de\"\n"
        "[roster] entry `2` at line `28`, roster row `1`: phone \"+49 151 2345678\", the roster has no phone\n"
        "[roster] `1` more findings of this rule\n";
    const std::string expanded_keys_in_the_compact_block =
        "[blocks] entry `1` at line `2`: keys `name`, `address`, `token`, `email`, `googlePlaceId`, `schedule`, expected "
        "`name`, `address`, `email`, `phone` (optional), `schedule` in this order\n";
    // The schedule signature lists the days in week order, separated by "|". Rules within a day
    // are joined by commas as start-end times, and days absent from the entry read "unknown".
    // Example: Monday closed and Tuesday's two rules give
    // "closed|11:30-14:00,17:30-01:00|unknown|…".
    const std::string linde_as_roster_row_1 =
        "[roster] entry `1` at line `2`, roster row `1`: name \"Gasthaus Zur Linde\", the roster has \"Zum Goldenen Hirsch\"\n"
        "[roster] entry `1` at line `2`, roster row `1`: address \"Lindenweg 3, 01067 Dresden\", the roster has "
        "\"Lindenweg 3, 04109 Leipzig\"\n"
        "[roster] entry `1` at line `2`, roster row `1`: email \"info+linde@tischgast.de\", the roster has "
        "\"info+ZumGoldenenHirsch@tischgast.de\"\n"
        "[roster] entry `1` at line `2`, roster row `1`: schedule "
        "\"closed|11:30-14:00,17:30-01:00|unknown|unknown|unknown|unknown|unknown\", the roster has "
        "\"12:00-21:30|closed|12:00-21:30|12:00-21:30|12:00-21:30|12:00-21:30|12:00-21:30\"\n";
    // In the compact block the tag must be derived from the name, so the expanded entry's own tag
    // is now rejected.
    const std::string linde_tag =
        "[alias] entry `1` at line `2`: tag \"linde\" of \"Gasthaus Zur Linde\", expected \"GasthausZurLinde\"\n";
    const struct {
        std::string_view label;
        std::string text;
        std::string expected;  // the findings, rendered
    } cases[] = {
        {"original", original.text, kOffRoster + off_roster_rest},
        {"compact entry in the expanded layout", document_of({expanded_entry(), compact_as_expanded}),
         "[blocks] entry `2` at line `28`: keys `name`, `address`, `email`, `phone`, `schedule`, expected `name`, "
         "`address`, `token` (optional), `email`, `googlePlaceId`, `schedule` in this order\n"
         "[blocks] the document has no compact entry\n"
         "[roster] the compact block holds `0` entries, the roster `24` rows\n"},
        {"expanded entry in the compact layout", document_of({expanded_as_compact, kCompactEntry}),
         expanded_keys_in_the_compact_block + "[roster] the compact block holds `2` entries, the roster `24` rows\n" +
             linde_as_roster_row_1 + "[roster] `5` more findings of this rule\n" + linde_tag},
        {"both rewritten", document_of({expanded_as_compact, compact_as_expanded}),
         expanded_keys_in_the_compact_block +
             "[blocks] entry `2` at line `3`: keys `name`, `address`, `email`, `phone`, `schedule`, expected `name`, "
             "`address`, `token` (optional), `email`, `googlePlaceId`, `schedule` in this order\n"
             "[blocks] entry `2` at line `3`: an expanded entry after the compact block has begun\n"
             "[roster] the compact block holds `1` entries, the roster `24` rows\n" +
             linde_as_roster_row_1 + linde_tag},
    };
    // In "both rewritten", entry 1 gives the count and four roster findings, five in all. That
    // exactly fills the limit, so no "more findings" line follows, unlike the case with two
    // compact entries, which counts 5 more.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.label));
        auto decoded = read_restaurants(c.text);
        ASSERT_TRUE(decoded.ok()) << decoded.error().message << " at line " << decoded.error().span.line;
        EXPECT_TRUE(decoded.value() == original.records);
        // The findings are judged on the decoded records, so each case's layout alone explains its
        // findings.
        EXPECT_EQ(render(convention_findings(c.text, decoded.value(), kFixture)), c.expected);
    }
}

}  // namespace
