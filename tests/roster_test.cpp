// The roster file's reader: what a roster file must keep, each break of its form named with its
// line and column, and the build step that makes kRoster refusing a broken file the same way.
#include "services/roster.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support.hpp"

namespace {

namespace roster = admin_cli::services::restaurant;
using admin_cli::testing::kSourceDir;
using admin_cli::testing::read_file;

const std::string kFixturePath = "tests/fixtures/registry/roster.json";
// The fixture is read once, when the program starts; every case below builds its text from this
// copy.
const std::string kFixture = read_file(kSourceDir + "/" + kFixturePath);

// The fixture with the first `from` replaced by `to`.
std::string changed(std::string_view from, std::string_view to) {
    // The edit goes into a copy, so each case starts from the unchanged fixture.
    std::string text = kFixture;
    const auto at = text.find(from);
    // A fixture edit that removes `from` makes the case throw instead of quietly testing the
    // unchanged fixture.
    if (at == std::string::npos) throw std::logic_error("the fixture roster lacks " + std::string(from));
    // `replace` returns a reference to `text`, which is copied into the result.
    return text.replace(at, from.size(), to);
}

// The fixture's first `count` rows, or all of them and the first again under another name.
std::string rows(std::size_t count) {
    // Each start is the newline before a row's opening brace at one tab of indent, so rows of the
    // array are found but nested braces are not.
    std::vector<std::size_t> starts;
    for (std::size_t at = kFixture.find("\n\t{"); at != std::string::npos; at = kFixture.find("\n\t{", at + 1))
        starts.push_back(at);
    // `starts[count]` is the newline before row `count`, and the `- 1` also drops the comma
    // closing the row before it; `rows(23)` keeps rows 0 to 22 and closes the array.
    if (count < starts.size()) return kFixture.substr(0, starts[count] - 1) + "\n]\n";
    // The first row runs from just after its newline up to, but not including, the comma and
    // newline before the second row.
    const std::string first = kFixture.substr(starts[0] + 1, starts[1] - starts[0] - 2);
    std::string extra = first;
    // Inserting "Neu " right after the 9 characters of `"name": "` gives the copy a fresh name, so
    // the extra row trips only the length check and not the repeated-name check.
    extra.replace(extra.find("\"name\": \"") + 9, 0, "Neu ");
    // Any `count` of at least the fixture's row count yields one row more than the fixture: the
    // copy goes before the final `\n]`.
    return kFixture.substr(0, kFixture.rfind("\n]")) + ",\n" + extra + "\n]\n";
}

// "ok, N rows", or the error as the build shows it.
std::string outcome(const std::string& text) {
    const auto read = roster::read_roster(text);
    // Errors are shown under the name "roster.json" whatever file the text came from, which is
    // what the expected strings below assume.
    if (!read) return roster::roster_error_line("roster.json", read.error());
    return "ok, " + std::to_string(read.value().size()) + " rows";
}

TEST(RosterFile, ReadsRowsAndTellsAnAbsentPhoneFromAnEmptyOne) {
    const auto read = roster::read_roster(kFixture);
    ASSERT_TRUE(read.ok()) << roster::roster_error_line(kFixturePath, read.error());
    const auto& rows = read.value();
    ASSERT_EQ(rows.size(), roster::tests::kRosterSize);
    EXPECT_EQ(rows[0].name, "Zum Goldenen Hirsch");
    // Row 0 has no phone in the fixture, so it reads as absent, not as an empty string.
    EXPECT_EQ(rows[0].phone, std::nullopt);
    EXPECT_EQ(rows[1].phone, std::optional<std::string>("+49 151 1007919"));
    // The view must carry the same phone as a `string_view`.
    const auto view = roster::roster_view(rows);
    EXPECT_EQ(view[1].phone, std::optional<std::string_view>("+49 151 1007919"));

    // The whole line, tabs and trailing comma included, is matched, so removing it still leaves
    // valid JSON because another key follows.
    const std::string phone_line = "\t\t\"phone\": \"+49 151 1007919\",\n";
    for (const auto& [text, phone] : std::vector<std::pair<std::string, std::optional<std::string>>>{
             {changed(phone_line, "\t\t\"phone\": null,\n"), std::nullopt},
             {changed(phone_line, "\t\t\"phone\": \"\",\n"), ""},
             {changed(phone_line, ""), std::nullopt},
             {changed("\"phone\": \"+49 151 1007919\"", "\"phone\": \"+49 151 100791\\u0039\""), "+49 151 1007919"},
         }) {
        const auto again = roster::read_roster(text);
        ASSERT_TRUE(again.ok()) << roster::roster_error_line("roster.json", again.error());
        // Row 1 is the row holding the replaced phone line, since `changed` edits the first match.
        EXPECT_EQ(again.value()[1].phone, phone);
    }
}

// Each expected line gives the 1-based line and column of the break, and for row-level checks the
// row's opening or the array's end.
TEST(RosterFile, NamesEveryBreakOfItsFormWithItsPosition) {
    const struct {
        const char* what;
        std::string text;
        std::string expected;
    } cases[] = {
        {"malformed JSON", changed("\"name\": \"Zum", "\"name\" \"Zum"), "roster.json:3:10: expected `:`"},
        {"text after the array", kFixture + "x", "roster.json:163:1: trailing characters"},
        {"not an array", "{}", "roster.json:1:1: invalid type: map, expected a sequence of roster rows"},
        {"a row that is no object", changed("\t{\n\t\t\"name\": \"Zum", "\t[\n\t\t\"name\": \"Zum"),
         "roster.json:2:2: invalid type: sequence, expected a roster row"},
        {"missing key", changed("\t\t\"address\": \"Lindenweg 3, 04109 Leipzig\",\n", ""),
         "roster.json:6:2: missing field `address`"},
        {"repeated key", changed("\t\t\"address\": \"Lindenweg", "\t\t\"name\": \"x\", \"address\": \"Lindenweg"),
         "roster.json:4:8: duplicate field `name`"},
        {"unknown key", changed("\t\t\"address\": \"Lindenweg", "\t\t\"Address\": \"Lindenweg"),
         "roster.json:4:11: unknown field `Address`, expected one of `name`, `address`, `email`, `phone`, `schedule`"},
        {"ill-typed text", changed("\"email\": \"info+ZumGoldenenHirsch@tischgast.de\"", "\"email\": 5"),
         "roster.json:5:12: invalid type: integer `5`, expected a string"},
        {"ill-typed phone", changed("\"phone\": \"+49 151 1007919\"", "\"phone\": false"),
         "roster.json:12:16: invalid type: boolean `false`, expected a string or null"},
        {"a row too few", rows(23), "roster.json:155:1: invalid length `23`, expected a roster of `24` rows"},
        {"a row too many", rows(25), "roster.json:168:1: invalid length `25`, expected a roster of `24` rows"},
        {"repeated name", changed("\"name\": \"Nudelbar Fuchs\"", "\"name\": \"Zum Goldenen Hirsch\""),
         "roster.json:9:11: repeated name \"Zum Goldenen Hirsch\", first in row `1`"},
        {"six days", changed("12:00-21:30|closed|", "closed|"),
         "roster.json:6:15: invalid schedule signature: `6` day signatures, expected `7` joined by `|`"},
        {"a day that no signature shows", changed("12:00-21:30|closed|", "12:00-21:30|geschlossen|"),
         "roster.json:6:15: invalid schedule signature: `Tuesday` is \"geschlossen\", expected `unknown`, `closed` or "
         "intervals `HH:MM-HH:MM` joined by `,`"},
        {"one-digit hours", changed("\"12:00-21:30|closed|", "\"9:00-21:30|closed|"),
         "roster.json:6:15: invalid schedule signature: `Monday` is \"9:00-21:30\", expected `unknown`, `closed` or "
         "intervals `HH:MM-HH:MM` joined by `,`"},
        {"an empty interval after a comma", changed("\"12:00-21:30|closed|", "\"12:00-21:30,|closed|"),
         "roster.json:6:15: invalid schedule signature: `Monday` is \"12:00-21:30,\", expected `unknown`, `closed` or "
         "intervals `HH:MM-HH:MM` joined by `,`"},
        {"the designated restaurant with a Sunday", changed("11:00-22:00|unknown\"", "11:00-22:00|closed\""),
         "roster.json:73:15: the row of \"ALIBABA D\xc3\xb6ner und Pizza\" must have `unknown` as its Sunday, found "
         "\"closed\""},
        {"no designated restaurant", changed("\"name\": \"ALIBABA D\xc3\xb6ner", "\"name\": \"Alibaba D\xc3\xb6ner"),
         "roster.json:162:1: no row for \"ALIBABA D\xc3\xb6ner und Pizza\", the roster restaurant without a Sunday"},
    };
    // `what` labels a failing case, since many expected texts look alike.
    for (const auto& c : cases) EXPECT_EQ(outcome(c.text), c.expected) << c.what;
    // Wider numbers, two intervals and another row with an unknown day are forms a signature takes.
    EXPECT_EQ(outcome(changed("\"12:00-21:30|closed|", "\"100:75-24:4294967295,00:00-00:00|unknown|")), "ok, 24 rows");
}

// The build step stops with the same line, and writes nothing for a broken roster.
TEST(RosterFileRun, TheBuildStepRefusesABrokenRosterInOneLine) {
    const admin_cli::testing::ScratchFolder folder;
    const std::string broken = (folder.path / "broken_roster.json").string();
    const std::string output = (folder.path / "roster_table.cpp").string();
    {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the tool reads the file.
        std::ofstream(broken, std::ios::binary)
            << changed("\"name\": \"Nudelbar Fuchs\"", "\"name\": \"Zum Goldenen Hirsch\"");
    }
    const std::string tool = admin_cli::testing::kBinaryDir + "/generated/roster_table";
    // The third argument is the name the tool shows in its error line, which lets the test check
    // that the shown name, not the real path, is what appears.
    auto result = admin_cli::testing::run_process({tool, broken, "shown/roster.json", std::string(64, '0'), output});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "shown/roster.json:9:11: repeated name \"Zum Goldenen Hirsch\", first in row `1`\n");
    // A refused roster must leave no output file behind.
    EXPECT_FALSE(std::ifstream(output).good());

    // The second run uses the same output path, so a file found afterwards can only come from this
    // successful run.
    result = admin_cli::testing::run_process(
        {tool, kSourceDir + "/" + kFixturePath, kFixturePath, std::string(64, 'a'), output});
    EXPECT_EQ(result.status, 0) << result.err;
    const std::string source = read_file(output);
    EXPECT_NE(source.find("\"Zum Goldenen Hirsch\""), std::string::npos);
    // The bytes `\xc3\xb6` of the name must appear in the generated source as the octal escapes
    // `\303\266`.
    EXPECT_NE(source.find("\"ALIBABA D\\303\\266ner und Pizza\""), std::string::npos) << "non-ASCII bytes as octal";
}

}  // namespace
