// The plausibility warnings on small documents, each with its span.
#include "document/plausibility.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/conventions.hpp"
#include "models/grammar.hpp"
#include "models/restaurant.hpp"
#include "support.hpp"

namespace {

using admin_cli::document::convention_findings;
using admin_cli::document::Finding;
using admin_cli::document::Rule;
using admin_cli::document::rule_id;
using admin_cli::document::rule_severity;
using admin_cli::document::Severity;
using admin_cli::testing::built;
using admin_cli::testing::kSourceDir;
using admin_cli::testing::ProcessOptions;
using admin_cli::testing::ProcessResult;
using admin_cli::testing::run_process;

// A compact entry named `name` (JSON text, escapes allowed) whose Monday holds `rules` (JSON).
std::string entry(std::string_view name, std::string_view rules = "") {
    // The tab is column 1 and the name's opening quote column 10, so every name span in the tests
    // below starts at `:10`; its end column is exclusive, as `""` spanning 10-12 shows.
    std::string line = "\t{\"name\":\"" + std::string(name) +
                       "\",\"address\":\"Marktplatz 1, 04109 Leipzig\",\"email\":\"info+A@d.example\",\"schedule\":{";
    // Without rules the schedule stays `{}`, so an entry built for the name tests has no days and
    // no time rule can fire on it.
    if (!rules.empty()) line += "\"Monday\":{\"closed\":false,\"rules\":[" + std::string(rules) + "]}";
    return line + "}}";
}

// The numbers go into the JSON unchecked, so hours 24 or minutes 60 reach the document for the
// rules to flag.
std::string interval(int oh, int om, int ch, int cm) {
    const auto time = [](int h, int m) {
        return "{\"hours\":" + std::to_string(h) + ",\"minutes\":" + std::to_string(m) + "}";
    };
    // With two-digit hours and one-digit minutes the text is 79 bytes (15 + 24 + 15 + 24 + 1),
    // which is why `12:00-12:00` spans columns 127 to 206. A two-digit minute such as 59 makes it
    // 80.
    return "{\"openingTime\":" + time(oh, om) + ",\"closingTime\":" + time(ch, cm) + "}";
}

std::string document(const std::vector<std::string>& entries) {
    std::string text = "[\n";
    // Every entry but the last takes a comma, so the array stays valid JSON.
    for (std::size_t i = 0; i < entries.size(); ++i) text += entries[i] + (i + 1 < entries.size() ? ",\n" : "\n");
    return text + "]\n";
}

// The findings of the time and name rules on `text` (the times that no clock shows are errors, the
// rest warnings), one a line: rule, span as line:column-line:column, the spanned text, message. The
// entries here share their address, which is left to the conventions' tests.
std::string warnings(const std::string& text) {
    auto records = admin_cli::models::restaurant::read_restaurants(text);
    // A document that fails to parse yields its reader's message instead of an empty string, so a
    // broken case cannot pass as "no findings".
    if (!records.ok()) return "does not read: " + records.error().message;
    std::string out;
    for (const Finding& finding : convention_findings(text, records.value(), {})) {
        // This relies on the rule order: everything ordered before `kHoursAbove23` is dropped, and
        // repeated addresses too, since every entry here has the same address.
        if (finding.rule < Rule::kHoursAbove23 || finding.rule == Rule::kRepeatedAddress) continue;
        const auto& span = finding.span;
        // The span's offsets are byte offsets into `text` with an exclusive end, so the quoted
        // piece is exactly the flagged source bytes, escapes and quotes included.
        out += "[" + std::string(rule_id(finding.rule)) + "] " + std::to_string(span.line) + ":" +
               std::to_string(span.column) + "-" + std::to_string(span.end_line) + ":" +
               std::to_string(span.end_column) + " `" + text.substr(span.offset, span.end_offset - span.offset) + "` " +
               finding.message + "\n";
    }
    return out;
}

TEST(Plausibility, TimesAndIntervals) {
    const struct {
        const char* what;
        std::string rules;
        std::string expected;
    } cases[] = {
        {"sound intervals, one past midnight", interval(11, 0, 14, 0) + "," + interval(17, 0, 2, 0), ""},
        {"intervals that touch", interval(11, 0, 14, 0) + "," + interval(14, 0, 18, 0), ""},
        {"hours 24 and 25", interval(24, 0, 25, 0),
         "[hours-above-23] 2:151-2:153 `24` entry `1` at line `2` (A), `Monday`, rule `1`: `openingTime` has hours `24`\n"
         "[hours-above-23] 2:190-2:192 `25` entry `1` at line `2` (A), `Monday`, rule `1`: `closingTime` has hours `25`\n"},
        {"minutes 60 and 99", interval(10, 60, 12, 99),
         "[minutes-above-59] 2:164-2:166 `60` entry `1` at line `2` (A), `Monday`, rule `1`: `openingTime` has minutes "
         "`60`\n"
         "[minutes-above-59] 2:204-2:206 `99` entry `1` at line `2` (A), `Monday`, rule `1`: `closingTime` has minutes "
         "`99`\n"},
        {"an interval that opens and closes at one time", interval(12, 0, 12, 0),
         "[empty-interval] 2:127-2:206 `" + interval(12, 0, 12, 0) +
             "` entry `1` at line `2` (A), `Monday`, rule `1`: opens and closes at `12:00`\n"},
        {"overlapping intervals, the second named", interval(12, 0, 14, 0) + "," + interval(13, 59, 15, 0),
         "[overlapping-intervals] 2:207-2:287 `" + interval(13, 59, 15, 0) +
             "` entry `1` at line `2` (A), `Monday`: rule `2` (`13:59-15:00`) overlaps rule `1` (`12:00-14:00`)\n"},
        {"an interval inside the evening of one past midnight", interval(22, 0, 3, 0) + "," + interval(23, 0, 23, 30),
         "[overlapping-intervals] 2:206-2:286 `" + interval(23, 0, 23, 30) +
             "` entry `1` at line `2` (A), `Monday`: rule `2` (`23:00-23:30`) overlaps rule `1` (`22:00-03:00`)\n"},
    };
    // An empty expectation means no finding at all, not just no error.
    for (const auto& c : cases) {
        EXPECT_EQ(warnings(document({entry("A", c.rules)})), c.expected) << c.what;
    }
}

TEST(Plausibility, Names) {
    const struct {
        const char* what;
        std::vector<std::string> names;
        std::string expected;
    } cases[] = {
        {"sound names", {"Café Müller", "Cafe Mueller", "Zum Hirsch"}, ""},
        {"empty", {""}, "[empty-name] 2:10-2:12 `\"\"` entry `1` at line `2`: the name is empty\n"},
        {"spaces",
         {" A", "B ", "C  D", " E  F "},
         "[name-spaces] 2:10-2:14 `\" A\"` entry `1` at line `2`: \" A\" starts with a space\n"
         "[name-spaces] 3:10-3:14 `\"B \"` entry `2` at line `3`: \"B \" ends with a space\n"
         "[name-spaces] 4:10-4:16 `\"C  D\"` entry `3` at line `4`: \"C  D\" has two spaces in a row\n"
         "[name-spaces] 5:10-5:18 `\" E  F \"` entry `4` at line `5`: \" E  F \" starts with a space, ends with a "
         "space, has two spaces in a row\n"},
        {"characters that do not show: bidirectional, zero-width, control, soft hyphen, unassigned",
         {"A\\u202eB", "C\\u200bD\\u0007", "E\\u00adF", "G\\u0378"},
         "[name-hidden-characters] 2:10-2:20 `\"A\\u202eB\"` entry `1` at line `2`: \"A\u202e"
         "B\" holds U+202E\n"
         "[name-hidden-characters] 3:10-3:26 `\"C\\u200bD\\u0007\"` entry `2` at line `3`: \"C\u200b"
         "D\a\" holds "
         "U+200B, U+0007\n"
         "[name-hidden-characters] 4:10-4:20 `\"E\\u00adF\"` entry `3` at line `4`: \"E\u00ad"
         "F\" holds U+00AD\n"
         "[name-hidden-characters] 5:10-5:19 `\"G\\u0378\"` entry `4` at line `5`: \"G\u0378\" holds U+0378\n"},
        {"not in NFC: a combining accent, a Hangul syllable in jamo",
         {"Cafe\\u0301", "\\u1100\\u1161"},
         "[name-not-nfc] 2:10-2:22 `\"Cafe\\u0301\"` entry `1` at line `2`: \"Cafe\u0301\" is not in Unicode NFC\n"
         "[name-not-nfc] 3:10-3:24 `\"\\u1100\\u1161\"` entry `2` at line `3`: \"\u1100\u1161\" is not in Unicode "
         "NFC\n"},
        {"equal but for letter case or normalization; equal names are the duplicate check's",
         {"Café Müller", "CAFÉ MÜLLER", "Cafe\\u0301 Mu\\u0308ller", "Straße", "STRASSE", "Zum Hirsch", "Zum Hirsch"},
         "[name-not-nfc] 4:10-4:35 `\"Cafe\\u0301 Mu\\u0308ller\"` entry `3` at line `4`: \"Cafe\u0301 Mu\u0308ller\" "
         "is not in Unicode NFC\n"
         "[similar-names] 3:10-3:23 `\"CAFÉ MÜLLER\"` entry `2` at line `3`: \"CAFÉ MÜLLER\" equals the name of entry "
         "`1` at line `2`, \"Café Müller\", but for letter case or normalization\n"
         "[similar-names] 4:10-4:35 `\"Cafe\\u0301 Mu\\u0308ller\"` entry `3` at line `4`: \"Cafe\u0301 Mu\u0308ller\" "
         "equals the name of entry `1` at line `2`, \"Café Müller\", but for letter case or normalization\n"
         "[similar-names] 6:10-6:19 `\"STRASSE\"` entry `5` at line `6`: \"STRASSE\" equals the name of entry `4` at "
         "line `5`, \"Straße\", but for letter case or normalization\n"},
        {"ASCII names, judged on their bytes, share keys with each other and with names that are not ASCII",
         {"Zum Hirsch", "ZUM HIRSCH", "\\u212Aelvin", "kelvin", "KELVIN"},
         "[name-not-nfc] 4:10-4:23 `\"\\u212Aelvin\"` entry `3` at line `4`: \"\u212A"
         "elvin\" is not in Unicode NFC\n"
         "[similar-names] 3:10-3:22 `\"ZUM HIRSCH\"` entry `2` at line `3`: \"ZUM HIRSCH\" equals the name of entry "
         "`1` at line `2`, \"Zum Hirsch\", but for letter case or normalization\n"
         "[similar-names] 5:10-5:18 `\"kelvin\"` entry `4` at line `5`: \"kelvin\" equals the name of entry `3` at "
         "line `4`, \"\u212A"
         "elvin\", but for letter case or normalization\n"
         "[similar-names] 6:10-6:18 `\"KELVIN\"` entry `5` at line `6`: \"KELVIN\" equals the name of entry `3` at "
         "line `4`, \"\u212A"
         "elvin\", but for letter case or normalization\n"},
    };
    // One entry per name, in order, so name n is entry n on line n + 1.
    for (const auto& c : cases) {
        std::vector<std::string> entries;
        for (const std::string& name : c.names) entries.push_back(entry(name));
        // Similar-name findings come after the NFC finding in the expected text and point back to
        // the earlier entry, so their order and the entry they name are part of what is checked.
        EXPECT_EQ(warnings(document(entries)), c.expected) << c.what;
    }
}

// The days are visited as days_in_week_order lists them, whether they stand in week order already
// (visited as they stand) or not: days out of order, and keys that are no day, among the days or
// after them.
TEST(Plausibility, DaysVisitedInWeekOrder) {
    using admin_cli::models::restaurant::DayMap;
    using admin_cli::models::restaurant::DaySchedule;
    // The empty map, days already in week order, days out of order, and keys that are no day,
    // alone or mixed in, each with its own visiting path.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"Monday", "Tuesday", "Sunday"},
        {"Sunday", "Monday"},
        {"Monday", "Holiday", "Tuesday"},
        {"Monday", "Tuesday", "Holiday", "Extra"},
        {"Holiday", "Extra"},
        {"Tuesday", "Monday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday", "Holiday"},
    };
    for (const auto& keys : cases) {
        DayMap schedule;
        // `insert_or_assign` keeps one value per key.
        for (const std::string& key : keys) schedule.insert_or_assign(key, DaySchedule{key.size() % 2 == 0, {}});
        // Pointers, not copies, are recorded, so the comparison checks that the visit hands out
        // the map's own `DaySchedule` objects in the same order as `days_in_week_order`.
        std::vector<std::pair<std::string_view, const DaySchedule*>> visited;
        admin_cli::models::restaurant::for_each_day_in_week_order(
            schedule, [&](std::string_view key, const DaySchedule& day) { visited.emplace_back(key, &day); });
        EXPECT_EQ(visited, admin_cli::models::restaurant::days_in_week_order(schedule))
            << ::testing::PrintToString(keys);
    }
}

// Warnings alone leave `check`'s exit status 0 and are counted in its summary; `--strict` makes
// them fail, as an hour that no clock shows fails without it. The fixture is the sound one with an
// interval that overlaps the next.
TEST(PlausibilityRun, CheckFailsOnWarningsOnlyWhenStrict) {
    // The document reaches the tool through `options.input`, read as `-`, which is also the file
    // name in each finding's location.
    ProcessOptions options;
    {
        // Opened in binary so the bytes, line endings included, stay as in the fixture and the
        // line and column numbers hold.
        std::ifstream in(kSourceDir + "/tests/fixtures/registry/registry.json", std::ios::binary);
        options.input.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Only the first `closingTime` of 14:00 is changed to 18:00, which makes rule 1
    // (`11:30-18:00`) overlap rule 2 (`17:30-22:00`).
    const std::string closing = "\"closingTime\": { \"hours\": 14, \"minutes\": 0 }";
    const std::size_t at = options.input.find(closing);
    // If the fixture no longer holds this text, the test stops here instead of running on an
    // unchanged document.
    ASSERT_NE(at, std::string::npos);
    options.input.replace(at, closing.size(), "\"closingTime\": { \"hours\": 18, \"minutes\": 0 }");
    const std::string roster = kSourceDir + "/tests/fixtures/registry/roster.json";
    const ProcessResult lenient = run_process({built("registry_tool"), "check", "--roster", roster, "-"}, options);
    // An overlap is a warning, so without `--strict` the status stays 0.
    EXPECT_EQ(lenient.status, 0) << lenient.out;
    EXPECT_TRUE(
        lenient.out.starts_with("-:16:6: overlapping-intervals: entry `1` at line `2` (Gasthaus Eiche), "
                                "`Monday`: rule `2` (`17:30-22:00`) overlaps rule `1` (`11:30-18:00`)\n"))
        << lenient.out;
    // The summary still says every check and convention holds while counting the warning.
    EXPECT_TRUE(lenient.out.ends_with("\nevery check and convention holds, `1` warning\n")) << lenient.out;
    const ProcessResult strict =
        run_process({built("registry_tool"), "check", "--strict", "--roster", roster, "-"}, options);
    // `--strict` changes only the status; the next line checks that the output is byte for byte
    // the same.
    EXPECT_EQ(strict.status, 1);
    EXPECT_EQ(strict.out, lenient.out);
    const ProcessResult gitlab =
        run_process({built("registry_tool"), "check", "--format", "gitlab", "--roster", roster, "-"}, options);
    // The GitLab format keeps the lenient status and reports the warning with severity `minor`.
    EXPECT_EQ(gitlab.status, 0);
    EXPECT_NE(gitlab.out.find("\"check_name\": \"overlapping-intervals\", "), std::string::npos) << gitlab.out;
    EXPECT_NE(gitlab.out.find("\"severity\": \"minor\""), std::string::npos) << gitlab.out;

    // A time that no clock shows is an error, strict or not.
    const std::string eighteen = "\"hours\": 18";
    options.input.replace(options.input.find(eighteen), eighteen.size(), "\"hours\": 25");
    const ProcessResult impossible = run_process({built("registry_tool"), "check", "--roster", roster, "-"}, options);
    // Without `--strict` this still fails, since an hour above 23 is an error, not a warning.
    EXPECT_EQ(impossible.status, 1) << impossible.out;
    EXPECT_NE(impossible.out.find("-:14:33: hours-above-23: entry `1` at line `2` (Gasthaus Eiche), `Monday`, rule "
                                  "`1`: `closingTime` has hours `25`\n"),
              std::string::npos)
        << impossible.out;
    // The error is counted as a broken convention, while all three checks pass.
    EXPECT_TRUE(impossible.out.ends_with("\n`0` of `3` checks failed, `1` convention broken\n")) << impossible.out;
}

}  // namespace
