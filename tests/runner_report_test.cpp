// The runner's pure pieces: locale-free durations, the seeded order,
// selection and the stop report's shape.
#include <gtest/gtest.h>

#include <array>
#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "runner/execution.hpp"
#include "runner/processors.hpp"
#include "runner/report.hpp"
#include "runner/runner.hpp"
#include "runner/stop.hpp"

namespace admin_cli::runner {
namespace {

// Sets LC_NUMERIC to a German locale and first confirms with snprintf that the C library now
// writes "0,25", so the seconds_text expectations show that it ignores the locale, not merely that
// no comma locale was active. The cases also pin rounding to the asked number of digits (one third
// at three digits gives "0.333", 12.0049 at two gives "12.00") and a negative duration written as
// "0.00".
TEST(RunnerEscaping, DurationsUseAPointWhateverTheLocale) {
    // Under a German locale a locale-bound formatter prints "0,25".
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // The pointer setlocale returns may be overwritten by the next setlocale call, so the name is
    // copied before the locale changes; "C" is restored when no name came back.
    const std::string saved = previous != nullptr ? previous : "C";
    const char* german = nullptr;
    // Both spellings are tried and the first one setlocale accepts is kept; a refused name leaves
    // the locale as it was.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8"}) {
        if (std::setlocale(LC_NUMERIC, name) != nullptr) {
            german = name;
            break;
        }
    }
    // This skip is reached only when every setlocale call failed, and a failed call changes
    // nothing, so there is no locale to restore.
    if (german == nullptr) GTEST_SKIP() << "no de_DE locale is installed (locale-gen de_DE.UTF-8)";
    char printed[16];
    std::snprintf(printed, sizeof printed, "%.2f", 0.25);
    EXPECT_STREQ(printed, "0,25") << "the locale " << german << " writes a comma";
    EXPECT_EQ(seconds_text(0.25, 2), "0.25");
    EXPECT_EQ(seconds_text(1.0 / 3, 3), "0.333");
    EXPECT_EQ(seconds_text(12.0049, 2), "12.00");
    EXPECT_EQ(seconds_text(-1, 2), "0.00");
    // EXPECT failures do not leave the test, so the saved locale is restored whatever the
    // comparisons above found.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

// The generator and the shuffle are our own, so a seed gives this order on every machine.
TEST(RunnerOrder, SeededOrderIsPinned) {
    // splitmix64 advances the state it gets by reference, so two calls on one variable give the
    // first two values after seed 1234567; pinning them catches any change in the generator.
    std::uint64_t state = 1234567;
    EXPECT_EQ(splitmix64(state), 6457827717110365317ULL);
    EXPECT_EQ(splitmix64(state), 3203168211198807973ULL);

    // Zero and one element have only one order, whatever the seed.
    EXPECT_EQ(shuffled_order(0, 7), std::vector<std::size_t>{});
    EXPECT_EQ(shuffled_order(1, 7), std::vector<std::size_t>{0});
    auto order = shuffled_order(10, 42);
    EXPECT_EQ(order, shuffled_order(10, 42));
    // Sorting the shuffled order must give 0 to 9, so the shuffle neither repeats nor loses an
    // index; the next lines show that seed 42 moves something and that seed 43 gives another
    // order.
    std::vector<std::size_t> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_NE(order, sorted);
    EXPECT_NE(order, shuffled_order(10, 43));
}

// cpu_max_processors reads "quota period" and rounds quota over period up: 150000 over 100000 is
// 1.5, giving 2; 400000 over 50000 gives 8; a quota below one period, 0 included, still gives 1.
// "max", a zero or missing period, empty text, a sign, two spaces between the numbers and a
// fraction all give no value.
TEST(RunnerProcessors, CpuQuotaRoundsUpToWholeProcessors) {
    struct Case {
        std::string_view cpu_max;
        std::optional<std::size_t> processors;
    };
    const std::vector<Case> cases = {
        {"max 100000\n", std::nullopt},
        {"max 100000", std::nullopt},
        {"100000 100000\n", 1},
        {"150000 100000\n", 2},
        {"200000 100000\n", 2},
        {"50000 100000\n", 1},
        {"1000 100000\n", 1},
        {"0 100000\n", 1},
        {"400000 50000", 8},
        {"100000 0\n", std::nullopt},
        {"100000\n", std::nullopt},
        {"", std::nullopt},
        {"-1 100000\n", std::nullopt},
        {"100000  100000\n", std::nullopt},
        {"1.5 1\n", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(cpu_max_processors(c.cpu_max), c.processors) << c.cpu_max;
    // Whatever limit the host sets, at least one processor is reported.
    EXPECT_GE(available_processors(), 1u);
}

// The entry of every descriptor below; these tests only select or list, so it is never called.
std::optional<std::string> nothing() { return std::nullopt; }

// Names chosen so that "alpha" is part of "alphabet"; the second is ignored and the last two are
// expected to stop, one with a text. The selection cases refer to them by index 0 to 3.
const std::array<CheckDescriptor, 4> kTable{{
    {.name = "m::tests::alpha", .entry = nothing},
    {.name = "m::tests::alphabet", .ignored = true, .entry = nothing},
    {.name = "m::other::beta", .expected = ExpectedOutcome::kMustStop, .entry = nothing},
    {.name = "m::other::gamma", .expected = ExpectedOutcome::kMustStopWithText, .expected_text = "x", .entry = nothing},
}};

// Traced: a plain filter matches part of a name, so "alpha" takes 0 and 1, while --exact wants the
// whole name; --skip is a part match too ("tests" drops both alpha names) and a whole-name match
// under --exact, which keeps alphabet; --exclude-should-panic drops the two checks expected to
// stop; --bench alone selects nothing until --test is added; matching keeps case.
TEST(RunnerSelection, FiltersSkipsAndKinds) {
    struct Case {
        std::vector<std::string_view> args;
        std::vector<std::size_t> selected;
    };
    const std::vector<Case> cases = {
        {{}, {0, 1, 2, 3}},
        {{"alpha"}, {0, 1}},
        {{"--exact", "alpha"}, {}},
        {{"--exact", "m::tests::alpha"}, {0}},
        {{"gamma", "alpha"}, {0, 1, 3}},
        {{"--skip", "alphabet"}, {0, 2, 3}},
        {{"alpha", "--skip", "tests"}, {}},
        {{"--exact", "--skip", "m::tests::alpha"}, {1, 2, 3}},
        {{"--ignored"}, {1}},
        {{"--include-ignored"}, {0, 1, 2, 3}},
        {{"--exclude-should-panic"}, {0, 1}},
        {{"--bench"}, {}},
        {{"--bench", "--test"}, {0, 1, 2, 3}},
        {{"ALPHA"}, {}},
    };
    for (const auto& c : cases) {
        auto parsed = parse_options(c.args);
        // Every command line here is valid, so parsing must give Options before selection is
        // tried.
        ASSERT_TRUE(std::holds_alternative<Options>(parsed));
        EXPECT_EQ(select_checks(kTable, std::get<Options>(parsed)), c.selected)
            << (c.args.empty() ? "" : c.args.front());
    }
}

// Names select, list and name threads; a table that repeats one is refused before anything runs.
TEST(RunnerSelection, TableWithARepeatedNameIsRefused) {
    const std::array<CheckDescriptor, 2> twice{
        {{.name = "m::tests::alpha", .entry = nothing}, {.name = "m::tests::alpha", .entry = nothing}}};
    // run takes a writable char** ending in a null pointer, as main's argv does, so the arguments
    // are held in char arrays.
    char program[] = "suite";
    char list[] = "--list";
    char* argv[] = {program, list, nullptr};
    // Even --list, which runs no check, returns 101 for a table that repeats a name.
    EXPECT_EQ(run(2, argv, twice), 101);
}

// The OS keeps 15 bytes of a thread's name: the end of the check's name, which tells the checks of
// one module apart, from a character boundary on.
TEST(RunnerThreadName, KeepsTheEndOfTheCheckName) {
    // thread_name keeps the last 15 bytes and, when that cut falls inside a multibyte character,
    // drops its partial bytes: "n_öffnungstag" is 14 bytes because the fifteenth byte from the end
    // is the second byte of "ü", while "t_öffnungstage" is exactly 15. Names of 15 bytes or fewer,
    // the empty one included, pass unchanged.
    const std::vector<std::pair<std::string_view, std::string_view>> cases = {
        {"services::restaurant::tests::registry_has_no_duplicate_restaurant_names", "estaurant_names"},
        {"services::restaurant::tests::only_alibaba_has_an_unknown_day_in_the_phase_1_schedule", "hase_1_schedule"},
        {"services::restaurant::tests::registry_contains_exactly_the_24_phase_1_restaurants_with_supplied_data",
         "h_supplied_data"},
        {"m::t::short", "m::t::short"},
        {"exactly_fifteen", "exactly_fifteen"},
        {"m::t::grün_öffnungstag", "n_öffnungstag"},  // the last 15 bytes begin inside "ü"
        {"m::t::prüft_öffnungstage", "t_öffnungstage"},
        {"", ""},
    };
    for (const auto& [name, shown] : cases) {
        EXPECT_EQ(thread_name(name), shown) << name;
        EXPECT_LE(thread_name(name).size(), 15u) << name;
    }
}

// Every report form writes a check's failure with stop_report(); each case is one result.
TEST(RunnerStopReport, IsWrittenFromTheResultAlone) {
    // Static so the pointer each result holds outlives the cases; start_line 3 appears in no
    // report, since the place reported is the failure's own, src/a.cpp:12:5.
    static constexpr CheckDescriptor kCheck{.name = "m::t::c", .source_file = "src/c.cpp", .start_line = 3};
    // Thread id 42 is what each report shows in parentheses after the name.
    auto result = [](Ending ending, Failure failure) {
        CheckResult made;
        made.check = &kCheck;
        made.ending = ending;
        made.failure = std::move(failure);
        made.thread_id = 42;
        return made;
    };
    // boom has no compared values; compared carries left 6 and right 7, which the report writes on
    // two lines aligned at the colon.
    const Failure boom{"boom", std::nullopt, {"src/a.cpp", 12, 5}, {}};
    const Failure compared{"count", ComparedValues{"6", "7"}, {"src/a.cpp", 12, 5}, {}};
    struct Case {
        const char* what;
        CheckResult result;
        std::string report;
    };
    std::vector<Case> cases;
    // With hint set and no backtrace asked for, a stop ends in the note that names
    // ADMIN_CLI_BACKTRACE.
    cases.push_back({"the first stop, with the hint", result(Ending::kStopped, boom), ""});
    cases.back().result.hint = true;
    cases.back().report =
        "\nthread 'm::t::c' (42) stopped at src/a.cpp:12:5:\nboom\n"
        "note: run with `ADMIN_CLI_BACKTRACE=1` environment variable to display a backtrace\n";
    cases.push_back({"a later stop with values", result(Ending::kStopped, compared),
                     "\nthread 'm::t::c' (42) stopped at src/a.cpp:12:5:\ncount\n  left: 6\n right: 7\n"});
    // Hint is set here too, yet no hint line appears: with a short backtrace asked for, a thrown
    // ending writes a backtrace heading and says nothing was recorded.
    cases.push_back({"traces on, nothing recorded", result(Ending::kThrown, boom),
                     "\nthread 'm::t::c' (42) stopped at src/a.cpp:12:5:\nboom\nstack backtrace:\n"
                     "  (not recorded: only stops record the stack)\n"});
    cases.back().result.backtrace = BacktraceSetting::kShort;
    cases.back().result.hint = true;
    // A failure text reads "returned a failure from" instead of "stopped at", writes no hint
    // although one is set, and puts the over-time note after a blank line, unlike the stop-text
    // note in the next case.
    cases.push_back({"a returned failure text, and a note on it", result(Ending::kFailureText, boom),
                     "\nthread 'm::t::c' (42) returned a failure from src/a.cpp:12:5:\nboom\n\nnote: late\n"});
    cases.back().result.hint = true;
    cases.back().result.notes = {{NoteKind::kOverTimeLimit, "late"}};
    cases.push_back({"a stop without the expected text", result(Ending::kStopped, boom),
                     "\nthread 'm::t::c' (42) stopped at src/a.cpp:12:5:\nboom\nnote: no text\n"});
    cases.back().result.notes = {{NoteKind::kStopTextMissing, "no text"}};
    // A result with no check and no failure writes only its notes, each after a newline; only the
    // first kind shown here gets the "note: " label.
    cases.push_back({"notes alone", CheckResult{}, "\nnote: returned\n\nno thread\n"});
    cases.back().result.notes = {{NoteKind::kNotStopped, "returned"}, {NoteKind::kNotStarted, "no thread"}};
    cases.push_back({"nothing to report", CheckResult{}, ""});
    for (const Case& c : cases) {
        EXPECT_EQ(stop_report(c.result), c.report) << c.what;
        // With capture off, shown_output is empty for every case, whatever the result holds.
        CheckResult uncaptured = c.result;
        uncaptured.captured = false;
        EXPECT_EQ(uncaptured.shown_output(Texts::kAsGiven), "") << c.what;
    }
}

// For a terminal each outside text is shown through the display function on its own, so the
// report keeps its lines however the texts are made; the machine forms get the texts as given.
TEST(RunnerStopReport, ATerminalSeesOutsideTextsOnlyThroughTheDisplayFunction) {
    // The name carries an escape character, so even the check's name is shown to go through the
    // display function.
    static constexpr CheckDescriptor kCheck{.name = "m::t::c\x1b[2J", .source_file = "src/c.cpp"};
    CheckResult result;
    result.check = &kCheck;
    result.ending = Ending::kStopped;
    result.failure =
        Failure{"name\n::error::x", ComparedValues{"\"a\rb\"", "\"\xe2\x80\xae\x7f\""}, {"src/a.cpp", 1, 2}, {}};
    result.thread_id = 7;
    result.notes = {{NoteKind::kStopTextMissing, "no \"\xc2\x85\""}};
    result.output = "first\x1b]0;t\x07\nsecond\r\n\xff\n";
    // r is what each character unfit for a terminal becomes in the displayed form.
    const std::string r = "\xef\xbf\xbd";
    EXPECT_EQ(result.shown_output(Texts::kDisplayed),
              "first" + r + "]0;t" + r + "\nsecond" + r + "\n" + r + "\n" + "\nthread 'm::t::c" + r +
                  "[2J' (7) stopped at src/a.cpp:1:2:\nname" + r + "::error::x\n  left: \"a" + r +
                  "b\"\n right: \"\\u{202e}" + r + "\"\nnote: no \"" + r + "\"\n");
    // The as-given form, used by the machine reports, keeps every byte.
    EXPECT_EQ(result.shown_output(Texts::kAsGiven),
              result.output +
                  "\nthread 'm::t::c\x1b[2J' (7) stopped at src/a.cpp:1:2:\nname\n::error::x\n  left: \"a\rb\"\n"
                  " right: \"\xe2\x80\xae\x7f\"\nnote: no \"\xc2\x85\"\n");
    // shown_output is the captured output followed by the stop report, so dropping the output's
    // length leaves exactly stop_report's text.
    EXPECT_EQ(stop_report(result), result.shown_output(Texts::kAsGiven).substr(result.output.size()));
}

TEST(RunnerStopReport, StopsCarryTheirPartsApart) {
    // failure_of runs the callable and returns the Failure it stopped with; assert_eq records the
    // file it was called from, this one.
    const std::optional<Failure> compared = failure_of([] { assert_eq(6, 7, "Pizza day count"); });
    ASSERT_TRUE(compared && compared->values);
    EXPECT_EQ(compared->message, "Pizza day count");
    EXPECT_EQ(compared->values->left, "6");
    EXPECT_EQ(compared->values->right, "7");
    EXPECT_EQ(compared->where.file, "tests/runner_report_test.cpp");
    // Without a message assert_eq uses the generic heading.
    const std::optional<Failure> unnamed = failure_of([] { assert_eq(std::string("a"), std::string("b")); });
    ASSERT_TRUE(unnamed);
    EXPECT_EQ(unnamed->message, "assertion `left == right` failed");
    // stop keeps its text as one message even when it looks like compared values, and failure_text
    // gives it back unchanged.
    const std::optional<Failure> plain = failure_of([] { stop("a\n  left: 1\n right: 2"); });
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->values) << "a message that looks like values is still a message";
    EXPECT_EQ(failure_text(*plain), "a\n  left: 1\n right: 2");
    // A callable that returns gives no failure.
    EXPECT_FALSE(failure_of([] {}));
}

// debug_value writes numbers as they are, strings quoted with quote and backslash escaped, and an
// empty optional as "absent"; an empty message gets the generic heading.
TEST(RunnerStopReport, ComparisonMessageShowsBothSides) {
    EXPECT_EQ(comparison_message("Pizza day count", debug_value(std::uint64_t{6}), debug_value(std::uint64_t{7})),
              "Pizza day count\n  left: 6\n right: 7");
    EXPECT_EQ(
        comparison_message("", debug_value(std::string_view("a\"b\\")), debug_value(std::optional<std::string>())),
        "assertion `left == right` failed\n  left: \"a\\\"b\\\\\"\n right: absent");
}

}  // namespace
}  // namespace admin_cli::runner
