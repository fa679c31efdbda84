// The runner's command-line parser: accepted command lines, rejected ones with their messages,
// and the option table held against the usage text.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "runner/options.hpp"

namespace admin_cli::runner {
namespace {

// Joins with commas and no spaces, inside brackets. A comma is added only once out is non-empty,
// so {"x","y",""} gives "[x,y,]", as the `--skip=` case expects, while {"","y"} gives "[y]".
std::string join(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& item : items) out += (out.empty() ? "" : ",") + item;
    return "[" + out + "]";
}

// The options that differ from the defaults, in one line, so that one comparison shows everything.
std::string describe(const Options& o) {
    // The fallback after the switch covers a value outside the three enumerators, so every path
    // returns a word.
    auto ignored = [](IgnoredChoice choice) {
        switch (choice) {
            case IgnoredChoice::kSkip: return "skip";
            case IgnoredChoice::kInclude: return "include";
            case IgnoredChoice::kOnly: return "only";
        }
        return "?";
    };
    std::string out;
    // Adds text only when on, with one space between entries; the order of the calls below fixes
    // the order in every expected line, e.g. "no-capture show-output".
    auto add = [&](bool on, const std::string& text) {
        if (on) out += (out.empty() ? "" : " ") + text;
    };
    // The text is built even when the flag is off; add only decides whether it is kept.
    add(!o.filters.empty(), "filters=" + join(o.filters));
    add(!o.skips.empty(), "skips=" + join(o.skips));
    add(o.exact, "exact");
    add(o.list, "list");
    add(o.help, "help");
    add(o.version, "version");
    // value_or(0) only gives the string something to print; "threads=" shows only when a count was
    // given.
    add(o.test_threads.has_value(), "threads=" + std::to_string(o.test_threads.value_or(0)));
    add(o.no_capture, "no-capture");
    add(o.show_output, "show-output");
    // Format and color appear only when they differ from their defaults, pretty and auto, spelled
    // by name_of.
    add(o.format != Format::kPretty, "format=" + std::string(name_of(o.format)));
    add(o.color != ColorChoice::kAuto, "color=" + std::string(name_of(o.color)));
    add(o.ignored != IgnoredChoice::kSkip, std::string("ignored=") + ignored(o.ignored));
    add(o.exclude_should_panic, "exclude-should-panic");
    // Shown when tests are turned off: `--bench` alone gives "no-tests benches", and `--bench
    // --test` keeps tests on.
    add(!o.run_tests, "no-tests");
    add(o.run_benches, "benches");
    add(o.logfile.has_value(), "logfile=" + o.logfile.value_or(""));
    add(o.shuffle, "shuffle");
    // The cases expect 18446744073709551615 to come back unchanged, the largest value they accept
    // for the seed.
    add(o.shuffle_seed.has_value(), "seed=" + std::to_string(o.shuffle_seed.value_or(0)));
    add(o.report_time, "report-time");
    add(o.ensure_time, "ensure-time");
    add(o.fail_fast, "fail-fast");
    add(o.force_run_in_process, "in-process");
    add(!o.unstable_flags.empty(), "Z=" + join(o.unstable_flags));
    return out;
}

// "ok: <describe>" or "error: <message>".
std::string parse(const std::vector<std::string_view>& args) {
    // parse_options yields either Options or OptionsError; an error is reported in place of any
    // options.
    auto result = parse_options(args);
    if (const auto* error = std::get_if<OptionsError>(&result)) return "error: " + error->message;
    return "ok: " + describe(std::get<Options>(result));
}

// One command line and the exact line parse must return for it.
struct Case {
    std::vector<std::string_view> args;
    std::string expected;
};

TEST(RunnerOptions, ParsesCommandLines) {
    // Repeated flags such as `--list --list` are accepted, while a value option given twice is
    // rejected in the next test. A lone "-" is a filter, and "--" itself is dropped while every
    // argument after it becomes a filter, even ones that look like options.
    const std::vector<Case> cases = {
        {{}, "ok: "},
        {{"duplicate", "roster"}, "ok: filters=[duplicate,roster]"},
        {{"--exact", "a::b"}, "ok: filters=[a::b] exact"},
        {{"--skip", "x", "--skip=y", "--skip="}, "ok: skips=[x,y,]"},
        {{"--list", "--list"}, "ok: list"},
        {{"--test-threads", "4"}, "ok: threads=4"},
        {{"--test-threads=1"}, "ok: threads=1"},
        {{"--nocapture"}, "ok: no-capture"},
        {{"--no-capture", "--show-output"}, "ok: no-capture show-output"},
        {{"-q"}, "ok: format=terse"},
        {{"--quiet", "--format", "terse"}, "ok: format=terse"},
        {{"--format=json"}, "ok: format=json"},
        {{"--format", "junit"}, "ok: format=junit"},
        {{"--color", "never"}, "ok: color=never"},
        {{"--color=always"}, "ok: color=always"},
        {{"--include-ignored"}, "ok: ignored=include"},
        {{"--ignored", "--ignored"}, "ok: ignored=only"},
        {{"--exclude-should-panic", "--test"}, "ok: exclude-should-panic"},
        {{"--bench"}, "ok: no-tests benches"},
        {{"--bench", "--test"}, "ok: benches"},
        {{"--logfile", "out.txt"}, "ok: logfile=out.txt"},
        {{"--logfile=a=b"}, "ok: logfile=a=b"},
        {{"--shuffle"}, "ok: shuffle"},
        {{"--shuffle-seed", "18446744073709551615"}, "ok: seed=18446744073709551615"},
        {{"--report-time", "--ensure-time", "--fail-fast", "--force-run-in-process"},
         "ok: report-time ensure-time fail-fast in-process"},
        {{"-Z", "unstable-options", "-Zunstable-options"}, "ok: Z=[unstable-options,unstable-options]"},
        {{"-h"}, "ok: help"},
        {{"--help", "x"}, "ok: filters=[x] help"},
        {{"--version"}, "ok: version"},
        {{"--version=1"}, "error: option `--version` does not take an argument"},
        // A value option takes the next argument whatever it looks like.
        {{"--skip", "--exact"}, "ok: skips=[--exact]"},
        {{"-", "--", "--list", "-q"}, "ok: filters=[-,--list,-q]"},
    };
    for (const auto& c : cases) {
        std::string line;
        // Rebuilds the arguments, each followed by a space, so a failing case names its command
        // line.
        for (auto a : c.args) line += std::string(a) + " ";
        EXPECT_EQ(parse(c.args), c.expected) << "command line: " << line;
    }
}

TEST(RunnerOptions, RejectsInvalidCommandLines) {
    // `-qh` is not split into two short flags, and `--Z` is rejected though `-Z` is accepted. "00"
    // counts as zero, and a count beyond 18446744073709551615 gets the too-large message, not the
    // whole-number one. `--quiet` with a non-terse format fails in either order, and so do the two
    // ignored options.
    const std::vector<Case> cases = {
        {{"--frobnicate"}, "error: Unrecognized option: 'frobnicate'"},
        {{"--frobnicate=3"}, "error: Unrecognized option: 'frobnicate'"},
        {{"-x"}, "error: Unrecognized option: 'x'"},
        {{"-qh"}, "error: Unrecognized option: 'qh'"},
        {{"--Z", "unstable-options"}, "error: Unrecognized option: 'Z'"},
        {{"--no_capture"}, "error: Unrecognized option: 'no_capture'"},
        {{"--test-threads"}, "error: option `--test-threads` requires an argument"},
        {{"--skip"}, "error: option `--skip` requires an argument"},
        {{"-Z"}, "error: option `-Z` requires an argument"},
        {{"--test-threads", "0"}, "error: argument for --test-threads must not be 0"},
        {{"--test-threads=00"}, "error: argument for --test-threads must not be 0"},
        {{"--test-threads", "many"},
         "error: argument for `--test-threads` must be a positive whole number, got `many`"},
        {{"--test-threads", "-1"}, "error: argument for `--test-threads` must be a positive whole number, got `-1`"},
        {{"--test-threads", "+2"}, "error: argument for `--test-threads` must be a positive whole number, got `+2`"},
        {{"--test-threads", " 2"}, "error: argument for `--test-threads` must be a positive whole number, got ` 2`"},
        {{"--test-threads="}, "error: argument for `--test-threads` must be a positive whole number, got ``"},
        {{"--test-threads", "99999999999999999999999"},
         "error: argument for `--test-threads` is too large: at most `18446744073709551615`, got "
         "`99999999999999999999999`"},
        {{"--test-threads", "2", "--test-threads", "2"}, "error: option `--test-threads` given more than once"},
        {{"--format", "json", "--format=json"}, "error: option `--format` given more than once"},
        {{"--logfile", "a", "--logfile", "b"}, "error: option `--logfile` given more than once"},
        {{"--format", "xml"},
         "error: argument for `--format` must be one of `pretty`, `terse`, `json`, `junit`, got `xml`"},
        {{"--format", "JSON"},
         "error: argument for `--format` must be one of `pretty`, `terse`, `json`, `junit`, got `JSON`"},
        {{"--color", "sometimes"},
         "error: argument for `--color` must be one of `auto`, `always`, `never`, got `sometimes`"},
        {{"--shuffle-seed", "18446744073709551616"},
         "error: argument for `--shuffle-seed` is too large: at most `18446744073709551615`, got "
         "`18446744073709551616`"},
        {{"--shuffle-seed", "x"},
         "error: argument for `--shuffle-seed` must be a whole number from `0` to `18446744073709551615`, got `x`"},
        {{"--include-ignored", "--ignored"},
         "error: the options --include-ignored and --ignored are mutually exclusive"},
        {{"--ignored", "--include-ignored"},
         "error: the options --include-ignored and --ignored are mutually exclusive"},
        {{"-Z", "fancy"}, "error: unknown unstable flag `fancy`; the only one is `unstable-options`"},
        {{"--exact=yes"}, "error: option `--exact` does not take an argument"},
        {{"--help=1"}, "error: option `--help` does not take an argument"},
        {{"-q", "--format", "json"},
         "error: the option `--quiet` cannot be combined with a `--format` other than `terse`"},
        {{"--format", "junit", "-q"},
         "error: the option `--quiet` cannot be combined with a `--format` other than `terse`"},
        // The first error wins, and an error wins over help.
        {{"--help", "--nope"}, "error: Unrecognized option: 'nope'"},
    };
    for (const auto& c : cases) {
        std::string line;
        // Rebuilds the arguments so a failing case names its command line.
        for (auto a : c.args) line += std::string(a) + " ";
        EXPECT_EQ(parse(c.args), c.expected) << "command line: " << line;
    }
}

// Every option the parser accepts is documented, and the usage line names the program as given.
TEST(RunnerOptions, UsageTextCoversTheOptionTable) {
    std::string text = usage_text("./build/admin_cli");
    // Only the first line is compared; it must carry the program name exactly as passed.
    EXPECT_EQ(text.substr(0, text.find('\n')), "Usage: ./build/admin_cli [OPTIONS] [FILTERS...]");
    auto names = option_names();
    // Fails at once on an empty table, since otherwise the loop below would pass without checking
    // anything.
    ASSERT_FALSE(names.empty());
    for (auto name : names) {
        // One-letter names take a single dash, e.g. "q" becomes "-q" and "Z" becomes "-Z"; longer
        // names take two.
        std::string spelled = name.size() == 1 ? "-" + std::string(name) : "--" + std::string(name);
        // Spelled out whole: not merely the start of a longer name.
        bool found = false;
        // Tries each occurrence in turn until one is not followed by a letter, digit or dash; e.g.
        // "--test" inside "--test-threads" is followed by '-', so that occurrence does not count.
        for (auto at = text.find(spelled); at != std::string::npos && !found; at = text.find(spelled, at + 1)) {
            // An occurrence at the very end of the text counts as whole, as if a space followed.
            char after = at + spelled.size() < text.size() ? text[at + spelled.size()] : ' ';
            found = !(std::isalnum(static_cast<unsigned char>(after)) || after == '-');
        }
        EXPECT_TRUE(found) << spelled;
    }
    // The usage text must also contain each of these section headings.
    for (auto note : {"Filters:", "Order:", "Output capture:"}) EXPECT_NE(text.find(note), std::string::npos) << note;
}

}  // namespace
}  // namespace admin_cli::runner
