// The runner's option table and usage text. The command line is read by command_line::read (its
// grammar is there): operands are filters, `-Z` takes its value attached or as the next argument,
// flags may be repeated, and value options other than `--skip` and `-Z` may be given once.
#include "runner/options.hpp"

#include <array>
#include <charconv>
#include <limits>
#include <string>

#include "command_line/command_line.hpp"
#include "json/error.hpp"

namespace admin_cli::runner {
namespace {

// `parse_count` reads counts into `std::size_t`, but its overflow message names the 64-bit
// maximum. This assertion keeps that message true.
static_assert(sizeof(std::size_t) == sizeof(std::uint64_t), "counts are 64-bit, as too_large_message says");

// The options as read, and what the reading settles after the last argument: `-q` against
// `--format`, `--bench` without `--test`.
struct Reading : Options {
    // `format` starts at `kPretty`, so its value alone cannot show whether `--format` was given.
    // `parse_options` needs that to judge `-q`.
    bool format_given = false;
    // Set by `-q`/`--quiet`. The format is settled only after the last argument, so `-q` before or
    // after `--format` is judged the same way.
    bool quiet_given = false;
    // Set by `--test`. It matters only when `--bench` is also given, because then it keeps
    // `run_tests` on.
    bool tests_given = false;
};

using Row = command_line::Row<Reading>;
using Setting = std::optional<std::string>;

// The one value that `-Z` accepts. Any other value is rejected with a message naming this one.
constexpr std::string_view kUnstableOptions = "unstable-options";

// `kSkip` stands for "neither option seen". Repeating the same option is accepted. For example,
// `--ignored --ignored` gives `kOnly`, but `--ignored --include-ignored` in either order is an
// error.
Setting set_ignored(Reading& o, IgnoredChoice choice) {
    if (o.ignored != IgnoredChoice::kSkip && o.ignored != choice) {
        return "the options --include-ignored and --ignored are mutually exclusive";
    }
    o.ignored = choice;
    return std::nullopt;
}

// `parse_count` accepts "0", so zero is refused here. A valid value is stored, so `test_threads`
// is never 0.
Setting set_test_threads(Reading& o, std::string_view v) {
    std::size_t n = 0;
    if (auto error = parse_count(v, "test-threads", n)) return error;
    if (n == 0) return "argument for --test-threads must not be 0";
    o.test_threads = n;
    return std::nullopt;
}

// The checks match `parse_count`, but on `std::uint64_t`. Overflow with every character consumed,
// as in a 21-digit number, gives the too-large message. An empty text, "-1", "12x" or " 5" gives
// the range message instead, because `from_chars` accepts no sign, space or trailing character.
Setting set_shuffle_seed(Reading& o, std::string_view v) {
    std::uint64_t seed = 0;
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), seed);
    if (ec == std::errc::result_out_of_range && end == v.data() + v.size()) {
        return too_large_message("argument for `--shuffle-seed`", v);
    }
    if (v.empty() || ec != std::errc() || end != v.data() + v.size()) {
        return "argument for `--shuffle-seed` must be a whole number from `0` to `" +
               std::to_string(std::numeric_limits<std::uint64_t>::max()) + "`, got `" + json::displayable(v) + "`";
    }
    o.shuffle_seed = seed;
    return std::nullopt;
}

// Each accepted `-Z` appends another entry, so repeating it yields duplicates in `unstable_flags`.
Setting set_unstable_flag(Reading& o, std::string_view v) {
    if (v != kUnstableOptions) {
        return "unknown unstable flag `" + json::displayable(v) + "`; the only one is `unstable-options`";
    }
    o.unstable_flags.emplace_back(v);
    return std::nullopt;
}

// In the order that a rejected argument's message lists them.
using Formats = command_line::OneOf<Format::kPretty, Format::kTerse, Format::kJson, Format::kJunit>;
using Colors = command_line::OneOf<ColorChoice::kAuto, ColorChoice::kAlways, ColorChoice::kNever>;

using command_line::raise;

// The option table: parsing walks it, and a test holds it against the usage text.
constexpr std::array<Row, 25> kOptions{{
    {{"include-ignored"}, [](Reading& o, std::string_view) { return set_ignored(o, IgnoredChoice::kInclude); }},
    {{"ignored"}, [](Reading& o, std::string_view) { return set_ignored(o, IgnoredChoice::kOnly); }},
    {{"exclude-should-panic"}, raise<&Options::exclude_should_panic>},
    {{"test"}, raise<&Reading::tests_given>},
    {{"bench"}, raise<&Options::run_benches>},
    {{"list"}, raise<&Options::list>},
    {{"logfile", 0, "PATH"},
     [](Reading& o, std::string_view v) -> Setting {
         // The value is copied into an owned string, so the options do not depend on the argument
         // strings after parsing.
         o.logfile = std::string(v);
         return std::nullopt;
     }},
    {{"no-capture"}, raise<&Options::no_capture>},
    {{"nocapture"}, raise<&Options::no_capture>},
    {{"test-threads", 0, "N"}, set_test_threads},
    {{"skip", 0, "FILTER", nullptr, true},
     [](Reading& o, std::string_view v) -> Setting {
         // Each `--skip` adds one filter, kept in command-line order. The help text calls it
         // repeatable.
         o.skips.emplace_back(v);
         return std::nullopt;
     }},
    {{"quiet", 'q'}, raise<&Reading::quiet_given>},
    {{"exact"}, raise<&Options::exact>},
    {{"color", 0, {}, Colors::names},
     [](Reading& o, std::string_view v) -> Setting {
         o.color = Colors::of(v);
         return std::nullopt;
     }},
    {{"format", 0, {}, Formats::names},
     [](Reading& o, std::string_view v) -> Setting {
         // `format_given` is recorded so that the `-q` check made after reading can tell an
         // explicit `--format pretty` from the default.
         o.format = Formats::of(v);
         o.format_given = true;
         return std::nullopt;
     }},
    {{"show-output"}, raise<&Options::show_output>},
    {{"shuffle"}, raise<&Options::shuffle>},
    {{"shuffle-seed", 0, "SEED"}, set_shuffle_seed},
    {{"report-time"}, raise<&Options::report_time>},
    {{"ensure-time"}, raise<&Options::ensure_time>},
    {{"fail-fast"}, raise<&Options::fail_fast>},
    {{"force-run-in-process"}, raise<&Options::force_run_in_process>},
    {{"Z", 'Z', "FLAG", nullptr, true}, set_unstable_flag},
    {{"version"}, raise<&Options::version>},
    {{"help", 'h'}, raise<&Options::help>},
}};

}  // namespace

// Fills `out` only on success. For example, "8" gives 8. "99999999999999999999" (above
// 18446744073709551615 with all digits consumed) gives the too-large message. "", "+8" or "8 "
// gives the "positive whole number" message.
std::optional<std::string> parse_count(std::string_view text, std::string_view option, std::size_t& out) {
    std::size_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec == std::errc::result_out_of_range && end == text.data() + text.size()) {
        return too_large_message("argument for `--" + std::string(option) + "`", text);
    }
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
        return "argument for `--" + std::string(option) + "` must be a positive whole number, got `" +
               json::displayable(text) + "`";
    }
    out = value;
    return std::nullopt;
}

// The final `return {}` is reached only for a value outside the enumerators. It yields an empty
// view.
std::string_view name_of(Format format) {
    switch (format) {
        case Format::kPretty: return "pretty";
        case Format::kTerse: return "terse";
        case Format::kJson: return "json";
        case Format::kJunit: return "junit";
    }
    return {};
}

std::string_view name_of(ColorChoice color) {
    switch (color) {
        case ColorChoice::kAuto: return "auto";
        case ColorChoice::kAlways: return "always";
        case ColorChoice::kNever: return "never";
    }
    return {};
}

// `command_line::read` walks `kOptions`, calling each row's setter, and hands operands to
// `filter`. The first fault it reports ends parsing. Rules that depend on several options are
// applied only after every argument has been read.
std::variant<Options, OptionsError> parse_options(std::span<const std::string_view> args) {
    Reading reading;
    const auto filter = [](Reading& o, std::string_view argument) { o.filters.emplace_back(argument); };
    if (auto fault = command_line::read<Reading>(args, {kOptions}, reading, filter)) return OptionsError{*fault};
    // `-q` is `--format terse`, so it cannot be combined with another format.
    if (reading.quiet_given) {
        // `-q --format json` is an error, while `-q --format terse` is accepted in either order.
        // `-q` alone forces `kTerse`.
        if (reading.format_given && reading.format != Format::kTerse) {
            return OptionsError{"the option `--quiet` cannot be combined with a `--format` other than `terse`"};
        }
        reading.format = Format::kTerse;
    }
    // `--bench` alone turns checks off. `--bench --test` keeps both `run_tests` and `run_benches`
    // set.
    if (reading.run_benches && !reading.tests_given) reading.run_tests = false;
    // Converting to the `Options` base drops the `*_given` fields, which matter only while
    // reading.
    Options options = std::move(reading);
    return options;
}

// Gives long names in table order, with "Z" for `-Z`. The table comment says a test holds these
// against the usage text.
std::vector<std::string_view> option_names() {
    std::vector<std::string_view> names;
    for (const Row& row : kOptions) names.push_back(row.option.name);
    return names;
}

namespace {

// The help text after its usage line.
constexpr std::string_view kUsageBody = R"(
Options:
        --include-ignored       run ignored checks as well as the others
        --ignored               run only ignored checks
        --exclude-should-panic  leave out checks that are expected to stop
        --test                  run checks (the default)
        --bench                 run benchmarks only; this suite has none, so every check is filtered out
        --list                  list the selected checks in table order instead of running them
        --logfile PATH          also write the report, without colour, to PATH
        --no-capture            let the checks' output through instead of capturing it (also `--nocapture`)
        --test-threads N        run at most N checks at a time; N must not be 0
        --skip FILTER           leave out checks that match FILTER; may be given several times
    -q, --quiet                 one character per check instead of a line (the same as `--format terse`)
        --exact                 filters match whole check names instead of parts of them
        --color auto|always|never         when to colour the verdicts (see Colour)
        --format pretty|terse|json|junit  the form of the report (see Formats)
        --show-output           show the captured output of passed checks as well
        --shuffle               start the checks in a random order, with a seed from the clock
        --shuffle-seed SEED     start the checks in the order that SEED (0 to 2^64-1) gives, everywhere alike
        --report-time           add each check's duration to its result line
        --ensure-time           fail checks that run longer than `ADMIN_CLI_TEST_TIME_LIMIT_MS` ms (default 1000)
        --fail-fast             start no new check after the first failure
        --force-run-in-process  accepted; checks always run in this process
    -Z FLAG                     unstable flags: only `unstable-options` is accepted, and it changes nothing
        --version               show the program's name and version (and what it embeds), then end
    -h, --help                  show this text

Filters:
    A check runs when its full name, such as
    `services::restaurant::tests::registry_has_no_duplicate_restaurant_names`, contains any of the
    FILTERS (or equals one under `--exact`), and matches no `--skip` filter by the same rule. Without
    FILTERS every check is selected. Arguments after `--` are filters even when they begin with `-`.

Order:
    Checks start in the order of the check table, at most N at a time, each on a thread of its
    own. N is `--test-threads`, else the environment setting `ADMIN_CLI_TEST_THREADS` (a positive
    whole number), else the number of processors this process may run on: its affinity mask (as
    `taskset` sets it), capped by its control group's CPU quota, 1 if unknown. With one thread each
    result line is begun when its check starts; with more, a whole line is printed when a check
    finishes, in finishing order.
    `--shuffle` and `--shuffle-seed` change the start order and show the seed in the first line.

Output capture:
    What a check writes to standard output and standard error while it runs is kept for that
    check alone and shown only when it fails, or always under `--show-output`: all of it (the
    standard streams, the runner's print helper, C stdio, raw writes, its own threads) when one
    check runs at a time; with several at a time, what it writes through the streams and the print
    helper, the rest going to standard error by whole lines. The report never holds it.
    `--no-capture` lets everything through at once (to standard error under `--format json` and
    `junit`). `ADMIN_CLI_BACKTRACE=1` (or `full`) adds a stack trace to each stop report.

Colour:
    `auto` (the default) colours only when standard output is a terminal, output is captured,
    `NO_COLOR` is unset or empty and `TERM` is not `dumb`. JSON, JUnit and the log file never
    carry colour codes.

Formats:
    `pretty` one line per check and a summary; `terse` one character per check (`.` ok, `F`
    failed, `i` ignored); `json` one JSON object per line for the run and each check; `junit` one
    JUnit XML document.

Exit status:
    0 when every selected check passed (or none was selected), after `--help`, `--version` and `--list`;
    101 when a check failed, the command line or a setting is invalid, or the report cannot be
    written.
)";

}  // namespace

// `kUsageBody` begins with a newline, so the usage line is followed by an empty line before
// "Options:".
std::string usage_text(std::string_view program) {
    std::string text = "Usage: ";
    text += program;
    text += " [OPTIONS] [FILTERS...]\n";
    text += kUsageBody;
    return text;
}

// The maximum shown is that of `std::uint64_t`. The given text goes through `json::displayable`,
// like the other option messages.
std::string too_large_message(std::string_view what, std::string_view text) {
    return std::string(what) + " is too large: at most `" + std::to_string(std::numeric_limits<std::uint64_t>::max()) +
           "`, got `" + json::displayable(text) + "`";
}

}  // namespace admin_cli::runner
