// The runner's command-line parser and usage text.
//
// Accepted grammar (one argument at a time, left to right):
//   "--"                   every later argument is a filter
//   "--" NAME              a flag, or a value option whose value is the next argument
//   "--" NAME "=" VALUE    a value option with its value attached (an empty VALUE is a value)
//   "-" LETTER             a one-letter flag, or `-Z` with its value in the next argument
//   "-Z" VALUE             `-Z` with its value attached
//   anything else          a filter (a lone "-" included)
// Flags may be repeated; value options other than `--skip` and `-Z` may be given once.
#include "runner/options.hpp"

#include <array>
#include <charconv>
#include <limits>
#include <set>
#include <string>

#include "json/error.hpp"

namespace admin_cli::runner {
namespace {

using Apply = std::optional<std::string> (*)(Options&, std::string_view value);

struct OptionRow {
    std::string_view name;  // long name, without hyphens
    char letter;            // one-letter spelling, or 0
    bool takes_value;
    bool repeatable;  // only meaningful for value options
    Apply apply;
};

static_assert(sizeof(std::size_t) == sizeof(std::uint64_t), "counts are 64-bit, as too_large_message says");

}  // namespace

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

namespace {

// The choice among `choices` whose name (name_of) is `text`, in `out`; or the message that lists them.
template <class Enum, std::size_t N>
std::optional<std::string> parse_choice(std::string_view text, std::string_view option,
                                        const std::array<Enum, N>& choices, Enum& out) {
    for (const Enum choice : choices) {
        if (text == name_of(choice)) {
            out = choice;
            return std::nullopt;
        }
    }
    std::string message = "argument for `--" + std::string(option) + "` must be one of ";
    for (std::size_t i = 0; i < N; ++i) {
        if (i != 0) message += ", ";
        message += "`" + std::string(name_of(choices[i])) + "`";
    }
    return message + ", got `" + json::displayable(text) + "`";
}

// In the order that a rejected argument's message lists them.
constexpr std::array kFormats{Format::kPretty, Format::kTerse, Format::kJson, Format::kJunit};
constexpr std::array kColors{ColorChoice::kAuto, ColorChoice::kAlways, ColorChoice::kNever};

constexpr std::string_view kUnstableOptions = "unstable-options";

// The option table: parsing walks it, and a test holds it against the usage text.
constexpr std::array<OptionRow, 25> kOptions{{
    {"include-ignored", 0, false, false,
     [](Options& o, std::string_view) -> std::optional<std::string> {
         if (o.ignored == IgnoredChoice::kOnly) {
             return "the options --include-ignored and --ignored are mutually exclusive";
         }
         o.ignored = IgnoredChoice::kInclude;
         return std::nullopt;
     }},
    {"ignored", 0, false, false,
     [](Options& o, std::string_view) -> std::optional<std::string> {
         if (o.ignored == IgnoredChoice::kInclude) {
             return "the options --include-ignored and --ignored are mutually exclusive";
         }
         o.ignored = IgnoredChoice::kOnly;
         return std::nullopt;
     }},
    {"exclude-should-panic", 0, false, false,
     [](Options& o, std::string_view) -> std::optional<std::string> {
         o.exclude_should_panic = true;
         return std::nullopt;
     }},
    {"test", 0, false, false,
     [](Options& o, std::string_view) -> std::optional<std::string> {
         o.run_tests = true;
         return std::nullopt;
     }},
    {"bench", 0, false, false,
     [](Options& o, std::string_view) -> std::optional<std::string> {
         o.run_benches = true;
         return std::nullopt;
     }},
    {"list", 0, false, false,
     [](Options& o, std::string_view) -> std::optional<std::string> {
         o.list = true;
         return std::nullopt;
     }},
    {"logfile", 0, true, false,
     [](Options& o, std::string_view v) -> std::optional<std::string> {
         o.logfile = std::string(v);
         return std::nullopt;
     }},
    {"no-capture", 0, false, false,
     [](Options& o, std::string_view) -> std::optional<std::string> {
         o.no_capture = true;
         return std::nullopt;
     }},
    {"nocapture", 0, false, false,
     [](Options& o, std::string_view) -> std::optional<std::string> {
         o.no_capture = true;
         return std::nullopt;
     }},
    {"test-threads", 0, true, false,
     [](Options& o, std::string_view v) -> std::optional<std::string> {
         std::size_t n = 0;
         if (auto error = parse_count(v, "test-threads", n)) return error;
         if (n == 0) return "argument for --test-threads must not be 0";
         o.test_threads = n;
         return std::nullopt;
     }},
    {"skip", 0, true, true,
     [](Options& o, std::string_view v) -> std::optional<std::string> {
         o.skips.emplace_back(v);
         return std::nullopt;
     }},
    {"quiet", 'q', false, false,
     // Settled after the loop, where it is held against `--format`.
     [](Options&, std::string_view) -> std::optional<std::string> { return std::nullopt; }},
    {"exact", 0, false, false,
     [](Options& o, std::string_view) -> std::optional<std::string> {
         o.exact = true;
         return std::nullopt;
     }},
    {"color", 0, true, false,
     [](Options& o, std::string_view v) { return parse_choice(v, "color", kColors, o.color); }},
    {"format", 0, true, false,
     [](Options& o, std::string_view v) { return parse_choice(v, "format", kFormats, o.format); }},
    {"show-output", 0, false, false,
     [](Options& o, std::string_view) -> std::optional<std::string> {
         o.show_output = true;
         return std::nullopt;
     }},
    {"shuffle", 0, false, false,
     [](Options& o, std::string_view) -> std::optional<std::string> {
         o.shuffle = true;
         return std::nullopt;
     }},
    {"shuffle-seed", 0, true, false,
     [](Options& o,
        std::string_view v) -> std::
                                optional<std::string> {
                                    std::uint64_t seed = 0;
                                    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), seed);
                                    if (ec == std::errc::result_out_of_range && end == v.data() + v.size()) {
                                        return too_large_message("argument for `--shuffle-seed`", v);
                                    }
                                    if (v.empty() || ec != std::errc() || end != v.data() + v.size()) {
                                        return "argument for `--shuffle-seed` must be a whole number from `0` to `" +
                                               std::to_string(std::numeric_limits<std::uint64_t>::max()) + "`, got `" +
                                               json::displayable(v) + "`";
                                    }
                                    o.shuffle_seed = seed;
                                    return std::nullopt;
                                }},
    {"report-time", 0, false, false,
     [](Options& o, std::string_view) -> std::
                                          optional<std::string> {
                                              o.report_time = true;
                                              return std::nullopt;
                                          }},
    {"ensure-time", 0, false, false,
     [](Options& o, std::string_view) -> std::
                                          optional<std::string> {
                                              o.ensure_time = true;
                                              return std::nullopt;
                                          }},
    {"fail-fast", 0, false, false,
     [](Options& o, std::string_view) -> std::
                                          optional<std::string> {
                                              o.fail_fast = true;
                                              return std::nullopt;
                                          }},
    {"force-run-in-process", 0, false, false,
     [](Options& o, std::string_view) -> std::
                                          optional<std::string> {
                                              o.force_run_in_process = true;
                                              return std::nullopt;
                                          }},
    {"Z", 'Z', true, true,
     [](Options& o, std::string_view v) -> std::
                                            optional<std::string> {
                                                if (v != kUnstableOptions) {
                                                    return "unknown unstable flag `" + json::displayable(v) +
                                                           "`; the only one is `unstable-options`";
                                                }
                                                o.unstable_flags.emplace_back(v);
                                                return std::nullopt;
                                            }},
    {"version", 0, false, false,
     [](Options& o, std::string_view) -> std::
                                          optional<std::string> {
                                              o.version = true;
                                              return std::nullopt;
                                          }},
    {"help", 'h', false, false,
     [](Options& o, std::string_view) -> std::
                                          optional<std::string> {
                                              o.help = true;
                                              return std::nullopt;
                                          }},
}};

const OptionRow* find_long(std::string_view name) {
    for (const auto& row : kOptions) {
        if (row.name == name && row.name.size() > 1) return &row;
    }
    return nullptr;
}

const OptionRow* find_letter(char letter) {
    for (const auto& row : kOptions) {
        if (letter != 0 && row.letter == letter) return &row;
    }
    return nullptr;
}

std::string spelling(const OptionRow& row) {
    return row.name.size() == 1 ? "-" + std::string(row.name) : "--" + std::string(row.name);
}

// An option as given: its row and its value, if it has one.
struct GivenOption {
    const OptionRow* row = nullptr;
    std::optional<std::string_view> value;
};

// The option that `args[i]` (which starts with `-` and is not `--`) gives, with its value, attached
// or the next argument (then `i` moves on to it); or the error of an unknown option, a missing or an
// unwanted value.
std::variant<GivenOption, OptionsError> read_option(std::span<const std::string_view> args, std::size_t& i) {
    const std::string_view arg = args[i];
    GivenOption given;
    if (arg[1] == '-') {
        std::string_view body = arg.substr(2);
        std::string_view name = body.substr(0, body.find('='));
        if (name.size() < body.size()) given.value = body.substr(name.size() + 1);
        given.row = find_long(name);
        if (given.row == nullptr) return OptionsError{"Unrecognized option: '" + json::displayable(name) + "'"};
    } else {
        given.row = find_letter(arg[1]);
        if (given.row == nullptr || (arg.size() > 2 && !given.row->takes_value)) {
            return OptionsError{"Unrecognized option: '" + json::displayable(arg.substr(1)) + "'"};
        }
        if (arg.size() > 2) given.value = arg.substr(2);
    }
    const OptionRow& row = *given.row;
    if (!row.takes_value && given.value) {
        return OptionsError{"option `" + spelling(row) + "` does not take an argument"};
    }
    if (row.takes_value && !given.value) {
        if (i + 1 == args.size()) return OptionsError{"option `" + spelling(row) + "` requires an argument"};
        given.value = args[++i];
    }
    return given;
}

}  // namespace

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

std::variant<Options, OptionsError> parse_options(std::span<const std::string_view> args) {
    Options options;
    bool format_given = false;
    bool quiet_given = false;
    bool tests_given = false;
    std::set<std::string_view> seen;  // single-value options already given
    bool only_filters = false;

    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        if (only_filters || arg.size() < 2 || arg[0] != '-') {
            options.filters.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            only_filters = true;
            continue;
        }

        auto given = read_option(args, i);
        if (auto* error = std::get_if<OptionsError>(&given)) return *error;
        const auto [row, value] = std::get<GivenOption>(given);
        if (row->takes_value && !row->repeatable && !seen.insert(row->name).second) {
            return OptionsError{"option `" + spelling(*row) + "` given more than once"};
        }
        if (row->name == "format") format_given = true;
        if (row->name == "quiet") quiet_given = true;
        if (row->name == "test") tests_given = true;
        if (auto error = row->apply(options, value.value_or(std::string_view()))) return OptionsError{*error};
    }
    // `-q` is `--format terse`, so it cannot be combined with another format.
    if (quiet_given) {
        if (format_given && options.format != Format::kTerse) {
            return OptionsError{"the option `--quiet` cannot be combined with a `--format` other than `terse`"};
        }
        options.format = Format::kTerse;
    }
    if (options.run_benches && !tests_given) options.run_tests = false;
    return options;
}

std::vector<std::string_view> option_names() {
    std::vector<std::string_view> names;
    for (const auto& row : kOptions) {
        names.push_back(row.name);
    }
    return names;
}

std::string usage_text(std::string_view program) {
    static constexpr std::string_view kBody = R"(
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
    std::string text = "Usage: ";
    text += program;
    text += " [OPTIONS] [FILTERS...]\n";
    text += kBody;
    return text;
}

std::string too_large_message(std::string_view what, std::string_view text) {
    return std::string(what) + " is too large: at most `" + std::to_string(std::numeric_limits<std::uint64_t>::max()) +
           "`, got `" + json::displayable(text) + "`";
}

}  // namespace admin_cli::runner
