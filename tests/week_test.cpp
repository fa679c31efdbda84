// The week pages: where each interval's bar stands, how a night's interval continues on the next
// day, what closed, unknown and faulty days say, escaping, the difference page; and the page as headless
// Chromium lays it out.
#include "document/week.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "document/diff.hpp"
#include "document/format.hpp"
#include "files/sha256.hpp"
#include "models/restaurant.hpp"
#include "support.hpp"

namespace {

using admin_cli::document::WeekDocument;
using admin_cli::models::restaurant::JsonRestaurant;
using admin_cli::testing::kSourceDir;
using admin_cli::testing::read_file;
using admin_cli::testing::run_process;

const std::string kWeekFixture = "tests/fixtures/week/week.json";
const std::string kSplitShiftsFixture = "tests/fixtures/week/split_shifts.json";

struct Page {
    std::string text;
    std::vector<JsonRestaurant> records;
    std::string html;
};

Page page_of(const std::string& path) {
    Page page;
    page.text = read_file(kSourceDir + "/" + path);
    auto records = admin_cli::models::restaurant::read_restaurants(page.text);
    if (!records) throw std::runtime_error(records.error().message);
    page.records = std::move(records).value();
    EXPECT_TRUE(admin_cli::document::write_week_page({path, page.text, admin_cli::testing::fixture_roster()},
                                                     [&](std::string_view piece) {
                                                         page.html += piece;
                                                         return true;
                                                     }));
    return page;
}

// The cell of day `day` in the row of the restaurant whose shown name starts with `name`, or empty.
std::string cell_of(const std::string& html, std::string_view name, std::string_view day) {
    const auto row = html.find("<span class=\"name\">" + std::string(name));
    const auto row_end = html.find("</tr>", row);
    const auto cell = html.find("data-day=\"" + std::string(day) + "\"", row);
    if (row == std::string::npos || cell > row_end) return {};
    return html.substr(cell, html.find("</td>", cell) - cell);
}

// The bars of day `day` in the row of the restaurant whose shown name starts with `name`, as
// "start-end" minutes with " (continued)" for a continuation.
std::vector<std::string> bars(const std::string& html, std::string_view name, std::string_view day) {
    std::vector<std::string> found;
    const std::regex bar(
        R"re(<span class="bar( continuation)?[^"]*" data-start="(\d+)" data-end="(\d+)" style="left:([0-9.]+)%;width:([0-9.]+)%")re");
    const std::string text = cell_of(html, name, day);
    for (std::sregex_iterator it(text.begin(), text.end(), bar), end; it != end; ++it) {
        const auto& m = *it;
        const double start = std::stod(m[2]), stop = std::stod(m[3]);
        EXPECT_NEAR(std::stod(m[4]), start * 100 / 1440, 1e-3) << "left edge of " << m.str();
        EXPECT_NEAR(std::stod(m[5]), (stop - start) * 100 / 1440, 1e-3) << "width of " << m.str();
        found.push_back(m[2].str() + "-" + m[3].str() + (m[1].matched ? " (continued)" : ""));
    }
    return found;
}

// The times listed under the track of day `day` in the row of the restaurant whose shown name
// starts with `name`, continuations marked as bars() marks them.
std::vector<std::string> times(const std::string& html, std::string_view name, std::string_view day) {
    std::vector<std::string> found;
    const std::regex item(R"re(<li( class="continuation")?>([^<]*)</li>)re");
    const std::string text = cell_of(html, name, day);
    for (std::sregex_iterator it(text.begin(), text.end(), item), end; it != end; ++it) {
        found.push_back((*it)[2].str() + ((*it)[1].matched ? " (continued)" : ""));
    }
    return found;
}

// The notes of that day's cell.
std::vector<std::string> notes(const std::string& html, std::string_view name, std::string_view day) {
    std::vector<std::string> found;
    const std::regex note(R"re(<span class="note">([^<]*)</span>)re");
    const std::string text = cell_of(html, name, day);
    for (std::sregex_iterator it(text.begin(), text.end(), note), end; it != end; ++it) found.push_back((*it)[1]);
    return found;
}

TEST(WeekPage, PlacesEveryIntervalAndCarriesANightIntoTheNextDay) {
    const Page page = page_of(kWeekFixture);
    const struct {
        std::string_view day;
        std::vector<std::string> expected;
    } cases[] = {
        {"Monday", {"0-180 (continued)", "1080-1440"}},  // Sunday's 22:00-03:00 goes on here
        {"Tuesday", {"0-120 (continued)"}},              // Monday's 18:00-02:00
        {"Wednesday", {"690-840", "1050-1320"}},
        {"Thursday", {"540-1020"}},  // a closed day with a rule: drawn, and named as a fault
        {"Friday", {"1200-1440"}},   // 25:00 is past the day's end: clamped to it
        {"Saturday", {}},            // an open day without rules
        {"Sunday", {"1320-1440"}},
    };
    for (const auto& c : cases) EXPECT_EQ(bars(page.html, "Nachtbar", c.day), c.expected) << c.day;
    for (const std::string_view words :
         {"<span class=\"state\">closed</span>", "breaks a day rule: closed days must not contain rules",
          "breaks a day rule: open days need at least one rule", "25:00 lies past the day&#39;s 24 hours",
          "<span class=\"state\">no entry (unknown)</span>"}) {
        EXPECT_NE(page.html.find(words), std::string::npos) << words;
    }
    EXPECT_NE(page.html.find("<span class=\"mark\">roster</span>"), std::string::npos) << "a roster restaurant";
    EXPECT_NE(page.html.find(admin_cli::files::sha256_hex(page.text)), std::string::npos);
}

TEST(WeekPage, EscapesDocumentTextForHtml) {
    const Page page = page_of(kWeekFixture);
    EXPECT_EQ(page.html.find("<script>"), std::string::npos);
    EXPECT_NE(page.html.find("Nachtbar &lt;script&gt;alert(1)&lt;/script&gt; &amp; &quot;Co&quot;"), std::string::npos);
    EXPECT_EQ(admin_cli::document::html_escaped("<a href=\"x\">'&'</a>"),
              "&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#39;&lt;/a&gt;");
}

TEST(WeekPage, ListsEveryBarsTimesUnderItsTrackAndEndsAMidnightClosingAtTheDaysEnd) {
    const Page page = page_of(kSplitShiftsFixture);
    const struct {
        std::string_view name, day;
        std::vector<std::string> bars, times;
    } cases[] = {
        // A split shift whose evening closes at 00:00: it ends at the day's end, Tuesday holds no part of it.
        {"Spätküche", "Monday", {"690-870", "1050-1440"}, {"11:30–14:30", "17:30–00:00"}},
        {"Spätküche", "Tuesday", {"690-840", "1050-1440"}, {"11:30–14:00", "17:30–02:00"}},
        {"Spätküche",
         "Wednesday",
         {"0-120 (continued)", "720-720"},
         {"↦ 02:00 (from Tuesday) (continued)", "12:00–12:00"}},
        {"Spätküche", "Thursday", {"0-0"}, {"00:00–00:00"}},
        {"Spätküche", "Friday", {"360-375", "390-405", "420-430"}, {"06:00–06:15", "06:30–06:45", "07:00–07:10"}},
        {"Spätküche", "Saturday", {"1320-1440"}, {"22:00–00:00"}},
        {"Spätküche", "Sunday", {}, {}},  // closed: Saturday's 22:00-00:00 does not reach it
        // Sunday's 23:00-00:30 goes on on Monday; Monday's 18:00-00:00 stays on Monday.
        {"Nachtcafé Eule",
         "Monday",
         {"0-30 (continued)", "1080-1440"},
         {"↦ 00:30 (from Sunday) (continued)", "18:00–00:00"}},
        {"Nachtcafé Eule", "Tuesday", {}, {}},
        {"Nachtcafé Eule", "Sunday", {"1380-1440"}, {"23:00–00:30"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bars(page.html, c.name, c.day), c.bars) << c.name << " " << c.day;
        EXPECT_EQ(times(page.html, c.name, c.day), c.times) << c.name << " " << c.day;
    }
    EXPECT_EQ(page.html.find("(from Monday)"), std::string::npos);
    EXPECT_EQ(page.html.find("(from Saturday)"), std::string::npos);
}

// An interval that opens and closes at the same time is named on its own day, at noon and at
// midnight alike, and nowhere else.
TEST(WeekPage, NamesAnIntervalThatOpensAndClosesAtTheSameTime) {
    const Page page = page_of(kSplitShiftsFixture);
    for (const std::string_view day : admin_cli::models::restaurant::kWeek) {
        const bool same = day == "Wednesday" || day == "Thursday";
        EXPECT_EQ(notes(page.html, "Spätküche", day),
                  same ? std::vector<std::string>{"opens and closes at the same time"} : std::vector<std::string>{})
            << day;
        EXPECT_EQ(notes(page.html, "Nachtcafé Eule", day), std::vector<std::string>{}) << day;
    }
    // Wednesday's continuation of Tuesday's night is no interval of its own: one note only.
    const std::string wednesday = cell_of(page.html, "Spätküche", "Wednesday");
    EXPECT_NE(wednesday.find("<span class=\"bar implausible\" data-start=\"720\""), std::string::npos) << wednesday;
    EXPECT_NE(wednesday.find("<span class=\"bar continuation\" data-start=\"0\""), std::string::npos) << wednesday;
}

// The page is handed over in pieces as the entries are read, and a sink that takes no more ends it.
TEST(WeekPage, IsWrittenInPiecesAndStopsWhenTheSinkRefuses) {
    std::string text = "[\n";
    constexpr int kEntries = 800;  // enough rows for a page of several pieces
    for (int i = 0; i < kEntries; ++i) {
        text += "\t{\"name\":\"R" + std::to_string(i) + "\",\"address\":\"A\",\"email\":\"info+R@t.example\"," +
                "\"schedule\":{\"Monday\":{\"closed\":false,\"rules\":[{\"openingTime\":{\"hours\":9,\"minutes\":0}," +
                "\"closingTime\":{\"hours\":17,\"minutes\":0}}]}}}" + (i + 1 < kEntries ? ",\n" : "\n");
    }
    text += "]\n";
    const admin_cli::document::WeekDocument document{"generated.json", text, {}};
    std::vector<std::size_t> sizes;
    std::string html;
    EXPECT_TRUE(admin_cli::document::write_week_page(document, [&](std::string_view piece) {
        sizes.push_back(piece.size());
        html += piece;
        return true;
    }));
    ASSERT_GT(sizes.size(), 1u) << "one piece of " << html.size() << " bytes";
    for (std::size_t i = 0; i + 1 < sizes.size(); ++i) {
        EXPECT_GE(sizes[i], admin_cli::document::kFormatPiece) << "piece " << i;
        EXPECT_LT(sizes[i], admin_cli::document::kFormatPiece + 64 * 1024) << "piece " << i;
    }
    EXPECT_TRUE(html.starts_with("<!DOCTYPE html>\n") && html.ends_with("</html>\n"));
    EXPECT_NE(html.find(std::to_string(kEntries) + " entries, SHA-256 <code>" + admin_cli::files::sha256_hex(text)),
              std::string::npos);
    EXPECT_NE(html.find("Compact block, entries 1 to " + std::to_string(kEntries)), std::string::npos);
    std::size_t rows = 0;
    for (std::size_t at = html.find("<tr class=\"entry"); at != std::string::npos;
         at = html.find("<tr class=\"entry", at + 1))
        ++rows;
    EXPECT_EQ(rows, static_cast<std::size_t>(kEntries));

    std::size_t calls = 0;
    EXPECT_FALSE(admin_cli::document::write_week_page(document, [&](std::string_view) { return ++calls, false; }));
    EXPECT_EQ(calls, 1u);
}

// Every changed field of a changed restaurant stands with its old and new value; the tracks stand
// only for the week days that changed. The n-th restaurant of a name is held against the n-th.
TEST(WeekPage, DifferencesShowEveryChangedFieldAndOnlyTheChangedDays) {
    const Page before = page_of("tests/fixtures/week/changed_old.json");
    const Page after = page_of("tests/fixtures/week/changed_new.json");
    const auto changes = admin_cli::document::diff_records(before.records, after.records);
    std::string html;
    ASSERT_TRUE(admin_cli::document::write_week_diff_page({"old.json", before.text, {}}, before.records,
                                                          {"new.json", after.text, {}}, after.records, changes,
                                                          [&](std::string_view piece) {
                                                              html += piece;
                                                              return true;
                                                          }));
    // Each changed restaurant's rows, as "field: old -> new" and "side day: bars | times".
    const auto restaurant = [&](std::string_view name, std::string_view side_note) {
        const std::string head = "<span class=\"name\">" + std::string(name) + "</span>" + std::string(side_note);
        const auto at = html.find(head);
        std::vector<std::string> rows;
        if (at == std::string::npos) return rows;
        const std::string body = html.substr(at, html.find("</tbody>", at) - at);
        const std::regex field(
            R"re(<tr class="field" data-field="([^"]*)"><th scope="row">[^<]*</th><td colspan="7"><span class="side">old</span> <del>([^<]*)</del> <span class="side">new</span> <ins>([^<]*)</ins></td></tr>)re");
        for (std::sregex_iterator it(body.begin(), body.end(), field), end; it != end; ++it)
            rows.push_back((*it)[1].str() + ": " + (*it)[2].str() + " -> " + (*it)[3].str());
        const std::regex side(R"re(<tr class="week-side"[^>]*><th scope="row"><span class="side">(old|new)</span>)re");
        const std::regex cell(R"re(<td class="day ([a-z ]+)" data-day="([A-Za-z]+)"[^>]*>(.*?)</td>)re");
        const std::regex bar(R"re(class="bar[^"]*" data-start="(\d+)" data-end="(\d+)")re");
        for (std::sregex_iterator it(body.begin(), body.end(), side), end; it != end; ++it) {
            const std::size_t from = static_cast<std::size_t>(it->position()), to = body.find("</tr>", from);
            const std::string row = body.substr(from, to - from);
            for (std::sregex_iterator c(row.begin(), row.end(), cell); c != end; ++c) {
                std::string line = (*it)[1].str() + " " + (*c)[2].str() + ": " + (*c)[1].str();
                const std::string inside = (*c)[3];
                for (std::sregex_iterator b(inside.begin(), inside.end(), bar); b != end; ++b)
                    line += " " + (*b)[1].str() + "-" + (*b)[2].str();
                rows.push_back(line);
            }
        }
        return rows;
    };
    const std::vector<std::string> cafe = {
        "address: &quot;Marktplatz 1, 04109 Leipzig&quot; -> &quot;Marktplatz 5, 04109 Leipzig&quot;",
        "phone: &quot;+49 341 1234567&quot; -> absent",
        "googlePlaceId: absent -> &quot;ChIJ3S-JXmauEmsRUcIaWtf4MzE&quot;",
        "Feiertag: closed -> 10:00-14:00",
        "old Monday: same",
        "old Tuesday: open changed 720-1200",
        "old Wednesday: same",
        "old Thursday: same",
        "old Friday: same",
        "old Saturday: same",
        "old Sunday: same",
        "new Monday: same",
        "new Tuesday: open changed 720-1260",
        "new Wednesday: same",
        "new Thursday: same",
        "new Friday: same",
        "new Saturday: same",
        "new Sunday: same",
    };
    EXPECT_EQ(restaurant("Café Müller", "</th>"), cafe) << html;
    // The second "Gasthaus Linde" moved, the first and third did not; no day changed, so no tracks.
    EXPECT_EQ(restaurant("Gasthaus Linde", " <span class=\"side\">occurrence 2</span>"),
              std::vector<std::string>{
                  "address: &quot;Lindenweg 2, 04109 Leipzig&quot; -> &quot;Lindenweg 22, 04109 Leipzig&quot;"})
        << html;
    EXPECT_NE(html.find("<h2>Changed (2)</h2>"), std::string::npos);
    for (const std::string_view unchanged : {"Lindenweg 1,", "Lindenweg 3,", "info+CafeMueller"})
        EXPECT_EQ(html.find(unchanged), std::string::npos) << unchanged;
}

TEST(WeekPageRun, TheDifferencePageShowsOldAboveNewAndTheChangedDays) {
    const std::string old_path = "tests/fixtures/tool/diff_old.json", new_path = "tests/fixtures/tool/diff_new.json";
    auto result = run_process({admin_cli::testing::built("registry_tool"), "diff", "--format", "html",
                               kSourceDir + "/" + old_path, kSourceDir + "/" + new_path});
    EXPECT_EQ(result.status, 1) << result.err;
    const std::string& html = result.out;
    const auto text = run_process(
        {admin_cli::testing::built("registry_tool"), "diff", kSourceDir + "/" + old_path, kSourceDir + "/" + new_path});
    for (const std::string& line : {std::string("added "), std::string("removed ")}) {
        const auto at = text.out.find(line);
        if (at == std::string::npos) continue;
        const std::string name = text.out.substr(at + line.size(), text.out.find('\n', at) - at - line.size());
        EXPECT_NE(html.find(admin_cli::document::html_escaped(name)), std::string::npos) << line << name;
    }
    const auto old_row = html.find("<span class=\"side\">old</span>");
    const auto new_row = html.find("<span class=\"side\">new</span>");
    ASSERT_NE(old_row, std::string::npos);
    EXPECT_LT(old_row, new_row);
    EXPECT_NE(html.find(" changed\" data-day="), std::string::npos) << "a changed day is highlighted";
}

// Both pages are valid HTML by the HTML standard's rules, as html-validate (npm) judges them with its
// `html-validate:standard` rules; .ci/run installs it under build/node.
TEST(WeekPageInBrowserRun, BothPagesAreValidHtml) {
    const std::string validator = admin_cli::testing::kBinaryDir + "/node/node_modules/.bin/html-validate";
    if (::access(validator.c_str(), X_OK) != 0 || ::access("/usr/bin/node", X_OK) != 0)
        GTEST_SKIP() << "html-validate is not installed (npm install --prefix build/node html-validate@8)";
    const admin_cli::testing::ScratchFolder scratch("WeekPageInBrowser.BothPagesAreValidHtml");
    const std::string config = scratch.path / "htmlvalidate.json";
    std::ofstream(config) << "{\"extends\": [\"html-validate:standard\"]}\n";
    std::vector<std::string> argv = {"/usr/bin/node", validator, "--config", config};
    for (const std::string& fixture : {kWeekFixture, kSplitShiftsFixture}) {
        argv.push_back(scratch.path / ("week" + std::to_string(argv.size()) + ".html"));
        std::ofstream(argv.back(), std::ios::binary) << page_of(fixture).html;
    }
    for (const auto& [old_path, new_path] :
         {std::pair{"tests/fixtures/tool/diff_old.json", "tests/fixtures/tool/diff_new.json"},
          std::pair{"tests/fixtures/week/changed_old.json", "tests/fixtures/week/changed_new.json"}}) {
        argv.push_back(scratch.path / ("diff" + std::to_string(argv.size()) + ".html"));
        std::ofstream(argv.back(), std::ios::binary)
            << run_process({admin_cli::testing::built("registry_tool"), "diff", "--format", "html",
                            kSourceDir + "/" + old_path, kSourceDir + "/" + new_path})
                   .out;
    }
    const auto result = run_process(argv);
    EXPECT_EQ(result.status, 0) << result.out << result.err;
}

constexpr const char* kChromium = "/usr/bin/chromium";

// Chromium run headless on a page laid out in a window of `window` ("WIDTH,HEIGHT") pixels, with a
// fresh profile of its own (removed after) and none of the connections it would make at start;
// its sandbox is on but for root, under whom it does not start.
admin_cli::testing::ProcessResult run_chromium(const std::string& window, const std::vector<std::string>& more) {
    const std::filesystem::path profile = admin_cli::testing::scratch_path("chromium_profile");
    std::vector<std::string> argv = {kChromium,
                                     "--headless",
                                     "--disable-gpu",
                                     "--disable-quic",
                                     "--no-first-run",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--user-data-dir=" + profile.string(),
                                     "--window-size=" + window};
    if (::geteuid() == 0) argv.push_back("--no-sandbox");
    argv.insert(argv.end(), more.begin(), more.end());
    const admin_cli::testing::ProcessResult result = run_process(argv);
    std::filesystem::remove_all(profile);
    return result;
}

// What `checker`, a script that leaves its findings in <pre id="checked">, finds in `html` as
// headless Chromium lays it out in a window of `window` pixels; the page is written to `file`.
std::string checked_in_chromium(std::string html, const std::string& checker, const std::string& file,
                                const std::string& window) {
    html.insert(html.rfind("</body>"), checker);
    std::ofstream(file, std::ios::binary) << html;
    const auto dumped = run_chromium(window, {"--dump-dom", "file://" + file});
    EXPECT_EQ(dumped.status, 0) << dumped.err;
    const auto start = dumped.out.find("<pre id=\"checked\">");
    if (start == std::string::npos) return "no findings in " + dumped.out.substr(0, 2000);
    return dumped.out.substr(start + 18, dumped.out.find("</pre>", start) - start - 18);
}

// The page as a browser lays it out: a script appended for the test only measures, in Chromium,
// every bar's box against its track and reads the shown names back.
TEST(WeekPageInBrowserRun, BarsSpanTheirTimesAndNamesReadBack) {
    if (::access(kChromium, X_OK) != 0) GTEST_SKIP() << "Chromium is not installed (apt-get install chromium)";
    const Page page = page_of(kWeekFixture);
    const std::string checker = R"(<script>
const out = [];
for (const bar of document.querySelectorAll('.bar')) {
  const track = bar.parentElement, t = track.getBoundingClientRect(), b = bar.getBoundingClientRect();
  const inner = track.clientWidth, left = t.left + track.clientLeft;
  const start = +bar.dataset.start, end = +bar.dataset.end;
  const dl = Math.abs(b.left - (left + start / 1440 * inner)), dw = Math.abs(b.width - (end - start) / 1440 * inner);
  if (dl > 1 || dw > 1) out.push('bar ' + bar.title + ' off by ' + dl.toFixed(2) + '/' + dw.toFixed(2));
}
out.push('rows ' + document.querySelectorAll('tr.entry').length);
out.push('bars ' + document.querySelectorAll('.bar').length);
out.push('continuations ' + document.querySelectorAll('.bar.continuation').length);
for (const name of document.querySelectorAll('.name')) out.push('name ' + name.textContent);
const pre = document.createElement('pre'); pre.id = 'checked'; pre.textContent = out.join('\n');
document.body.appendChild(pre);
</script>
)";
    const admin_cli::testing::ScratchFolder scratch("WeekPageInBrowser.BarsSpanTheirTimesAndNamesReadBack");
    EXPECT_EQ(checked_in_chromium(page.html, checker, scratch.path / "week_checked.html", "1400,900"),
              "rows 2\nbars 14\ncontinuations 2\n"
              "name Nachtbar &lt;script&gt;alert(1)&lt;/script&gt; &amp; \"Co\"\nname Zum Goldenen Hirsch");
    // A screenshot of the page itself for a person to look at: build/tests/week.png.
    const std::string dir = admin_cli::testing::kBinaryDir + "/tests";
    const std::string plain = scratch.path / "week.html";
    std::ofstream(plain, std::ios::binary) << page.html;
    const auto shot = run_chromium("1400,900", {"--screenshot=" + dir + "/week.png", "file://" + plain});
    EXPECT_EQ(shot.status, 0) << shot.err;
}

// Every time stands in full in the list under its track, whatever the bar's length: the list of
// each day holds its bars' times in their order, and no item is cut by its box or its cell, in a
// wide window and in one as narrow as an A4 landscape page. No bar holds text that could be cut.
TEST(WeekPageInBrowserRun, EveryTimeReadsInFullUnderItsTrack) {
    if (::access(kChromium, X_OK) != 0) GTEST_SKIP() << "Chromium is not installed (apt-get install chromium)";
    const std::string checker = R"(<script>
const out = [];
let listed = 0;
for (const cell of document.querySelectorAll('td.day')) {
  const bars = [...cell.querySelectorAll('.bar')], items = [...cell.querySelectorAll('ul.times li')];
  const titles = bars.map(b => b.title).join(' | '), texts = items.map(li => li.textContent).join(' | ');
  if (titles !== texts) out.push(cell.dataset.day + ': bars ' + titles + ' listed as ' + texts);
  for (const bar of bars) if (bar.textContent !== '') out.push('text in a bar: ' + bar.textContent);
  const c = cell.getBoundingClientRect();
  for (const li of items) {
    ++listed;
    const r = li.getBoundingClientRect();
    if (li.scrollWidth > li.clientWidth || li.scrollHeight > li.clientHeight || r.width < 1 ||
        r.left < c.left - 0.5 || r.right > c.right + 0.5 || r.bottom > c.bottom + 0.5)
      out.push('cut: ' + li.textContent + ' (' + li.scrollWidth + '/' + li.clientWidth + ' in ' + c.width + ')');
  }
}
out.push('times ' + listed);
const pre = document.createElement('pre'); pre.id = 'checked'; pre.textContent = out.join('\n');
document.body.appendChild(pre);
</script>
)";
    const admin_cli::testing::ScratchFolder scratch("WeekPageInBrowser.EveryTimeReadsInFullUnderItsTrack");
    const Page page = page_of(kSplitShiftsFixture);
    // 1050 pixels: the width of an A4 landscape page at 96 dots an inch, less its margins.
    for (const std::string window : {"1400,900", "1050,800"}) {
        EXPECT_EQ(checked_in_chromium(page.html, checker, scratch.path / "week_times.html", window), "times 14")
            << window;
    }
}

}  // namespace

namespace {

// `week` writes its page as it reads the entries: on a document of many small entries, whose page
// is many times its size, its peak resident set stays within twice the document's size (as
// /usr/bin/time sees it, in a process of its own).
TEST(RegistryToolWeekRun, PeaksWithinTwiceItsInput) {
#ifdef ADMIN_CLI_TESTS_UNDER_ASAN
    GTEST_SKIP() << "AddressSanitizer's shadow memory outweighs the document";
#endif
    if (::access("/usr/bin/time", X_OK) != 0) GTEST_SKIP() << "/usr/bin/time is not installed (apt-get install time)";
    const admin_cli::testing::ScratchFolder scratch("RegistryToolWeek.PeaksWithinTwiceItsInput");
    const std::string document = scratch.path / "many.json", peak = scratch.path / "peak.txt";
    {
        std::ofstream out(document, std::ios::binary);
        constexpr int kEntries = 60000;  // about 4 MB, with a page of about 130 MB
        out << "[\n";
        for (int i = 0; i < kEntries; ++i) {
            out << "\t{\"name\":\"R" << i << "\",\"address\":\"A\",\"email\":\"info+R" << i
                << "@t.example\",\"schedule\":{}}" << (i + 1 < kEntries ? ",\n" : "\n");
        }
        out << "]\n";
    }
    admin_cli::testing::ProcessOptions options;
    options.stdout_path = "/dev/null";
    const auto result = run_process(
        {"/usr/bin/time", "-f", "%M", "-o", peak, admin_cli::testing::built("registry_tool"), "week", document},
        options);
    ASSERT_EQ(result.status, 0) << result.err;
    const std::uintmax_t size = std::filesystem::file_size(document);
    const std::uintmax_t peak_bytes = std::stoull(read_file(peak)) * 1024;
    EXPECT_LE(peak_bytes, 2 * size) << "peak " << peak_bytes << " bytes for a document of " << size;
}

}  // namespace
