// The week pages: where each interval's bar stands, how a night's interval continues on the next
// day, what closed, unknown and faulty days say, escaping, the difference page; and the page as headless
// Chromium lays it out.
#include "document/week.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "models/restaurant.hpp"
#include "services/sha256.hpp"
#include "support.hpp"

namespace {

using admin_cli::document::WeekDocument;
using admin_cli::models::restaurant::JsonRestaurant;
using admin_cli::testing::kSourceDir;
using admin_cli::testing::read_file;
using admin_cli::testing::run_process;

const std::string kWeekFixture = "tests/fixtures/week/week.json";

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
    page.html = admin_cli::document::week_page({path, page.text, &page.records,
                                                admin_cli::document::entry_blocks(page.text, page.records.size()),
                                                admin_cli::testing::fixture_roster()});
    return page;
}

// The bars of day `day` in the row of the restaurant whose shown name starts with `name`, as
// "start-end" minutes with " (continued)" for a continuation.
std::vector<std::string> bars(const std::string& html, std::string_view name, std::string_view day) {
    const auto row = html.find("<span class=\"name\">" + std::string(name));
    const auto row_end = html.find("</tr>", row);
    const auto cell = html.find("data-day=\"" + std::string(day) + "\"", row);
    const auto cell_end = html.find("</td>", cell);
    std::vector<std::string> found;
    if (row == std::string::npos || cell > row_end) return found;
    const std::regex bar(
        R"re(<span class="bar( continuation)?[^"]*" data-start="(\d+)" data-end="(\d+)" style="left:([0-9.]+)%;width:([0-9.]+)%")re");
    const std::string text = html.substr(cell, cell_end - cell);
    for (std::sregex_iterator it(text.begin(), text.end(), bar), end; it != end; ++it) {
        const auto& m = *it;
        const double start = std::stod(m[2]), stop = std::stod(m[3]);
        EXPECT_NEAR(std::stod(m[4]), start * 100 / 1440, 1e-3) << "left edge of " << m.str();
        EXPECT_NEAR(std::stod(m[5]), (stop - start) * 100 / 1440, 1e-3) << "width of " << m.str();
        found.push_back(m[2].str() + "-" + m[3].str() + (m[1].matched ? " (continued)" : ""));
    }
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
    EXPECT_NE(page.html.find(admin_cli::services::sha256_hex(page.text)), std::string::npos);
}

TEST(WeekPage, EscapesDocumentTextForHtml) {
    const Page page = page_of(kWeekFixture);
    EXPECT_EQ(page.html.find("<script>"), std::string::npos);
    EXPECT_NE(page.html.find("Nachtbar &lt;script&gt;alert(1)&lt;/script&gt; &amp; &quot;Co&quot;"), std::string::npos);
    EXPECT_EQ(admin_cli::document::html_escaped("<a href=\"x\">'&'</a>"),
              "&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#39;&lt;/a&gt;");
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
    const std::string dir = admin_cli::testing::kBinaryDir + "/tests";
    const std::string config = dir + "/htmlvalidate.json";
    std::ofstream(config) << "{\"extends\": [\"html-validate:standard\"]}\n";
    const std::string week = dir + "/week_valid.html", changes = dir + "/week_diff_valid.html";
    std::ofstream(week, std::ios::binary) << page_of(kWeekFixture).html;
    std::ofstream(changes, std::ios::binary)
        << run_process({admin_cli::testing::built("registry_tool"), "diff", "--format", "html",
                        kSourceDir + "/tests/fixtures/tool/diff_old.json",
                        kSourceDir + "/tests/fixtures/tool/diff_new.json"})
               .out;
    const auto result = run_process({"/usr/bin/node", validator, "--config", config, week, changes});
    EXPECT_EQ(result.status, 0) << result.out << result.err;
}

// The page as a browser lays it out: a script appended for the test only measures, in Chromium,
// every bar's box against its track and reads the shown names back.
TEST(WeekPageInBrowserRun, BarsSpanTheirTimesAndNamesReadBack) {
    const char* chromium = "/usr/bin/chromium";
    if (::access(chromium, X_OK) != 0) GTEST_SKIP() << "Chromium is not installed (apt-get install chromium)";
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
    std::string html = page.html;
    html.insert(html.rfind("</body>"), checker);
    const std::string dir = admin_cli::testing::kBinaryDir + "/tests";
    const std::string file = dir + "/week_checked.html";
    std::ofstream(file, std::ios::binary) << html;
    const std::vector<std::string> flags = {chromium, "--headless", "--no-sandbox", "--disable-gpu",
                                            "--window-size=1400,900"};
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> argv = flags;
        argv.insert(argv.end(), more.begin(), more.end());
        return argv;
    };
    const auto dumped = run_process(with({"--dump-dom", "file://" + file}));
    ASSERT_EQ(dumped.status, 0) << dumped.err;
    const auto start = dumped.out.find("<pre id=\"checked\">");
    ASSERT_NE(start, std::string::npos) << dumped.out.substr(0, 2000);
    const std::string checked = dumped.out.substr(start + 18, dumped.out.find("</pre>", start) - start - 18);
    EXPECT_EQ(checked,
              "rows 2\nbars 14\ncontinuations 2\n"
              "name Nachtbar &lt;script&gt;alert(1)&lt;/script&gt; &amp; \"Co\"\nname Zum Goldenen Hirsch");
    // A screenshot of the page itself for a person to look at: build/tests/week.png.
    const std::string plain = dir + "/week.html";
    std::ofstream(plain, std::ios::binary) << page.html;
    const auto shot = run_process(with({"--screenshot=" + dir + "/week.png", "file://" + plain}));
    EXPECT_EQ(shot.status, 0) << shot.err;
}

}  // namespace
