// The runner's command line: the plain options it parses into, the one parsing function and the
// usage text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace admin_cli::runner {

enum class Format { kPretty, kTerse, kJson, kJunit };
enum class ColorChoice { kAuto, kAlways, kNever };
enum class IgnoredChoice { kSkip, kInclude, kOnly };

// The words of `--format` and `--color`: "pretty", "terse", "json", "junit"; "auto", "always", "never".
[[nodiscard]] std::string_view name_of(Format format);
[[nodiscard]] std::string_view name_of(ColorChoice color);

struct Options {
    std::vector<std::string> filters;  // free arguments, matched as substrings (or whole names under `exact`)
    std::vector<std::string> skips;    // `--skip`, in the order given
    bool exact = false;
    bool list = false;
    bool help = false;
    bool version = false;
    std::optional<std::size_t> test_threads;  // never 0
    bool no_capture = false;
    bool show_output = false;
    Format format = Format::kPretty;  // `-q` selects kTerse
    ColorChoice color = ColorChoice::kAuto;
    IgnoredChoice ignored = IgnoredChoice::kSkip;
    bool exclude_should_panic = false;
    bool run_tests = true;  // false only under `--bench` without `--test`
    bool run_benches = false;
    std::optional<std::string> logfile;
    bool shuffle = false;                       // `--shuffle`; a seed from the clock unless `shuffle_seed`
    std::optional<std::uint64_t> shuffle_seed;  // `--shuffle-seed` (implies shuffling)
    bool report_time = false;
    bool ensure_time = false;
    bool fail_fast = false;
    bool force_run_in_process = false;
    std::vector<std::string> unstable_flags;  // `-Z`; only "unstable-options" is accepted
};

// A command line that cannot be run; `message` is shown after "error: ".
struct OptionsError {
    std::string message;
};

// Parses the arguments after the program's name. Returns the options, or the first error met.
// Arguments after a lone "--" are filters. Never throws except std::bad_alloc.
[[nodiscard]] std::variant<Options, OptionsError> parse_options(std::span<const std::string_view> args);

// The help text for `program` (the program's name as the process was started): the usage line,
// one line per option and the notes on filters, order and output capture.
[[nodiscard]] std::string usage_text(std::string_view program);

// The long names of every option that the parser accepts, in the option table's order, e.g. "exact".
[[nodiscard]] std::vector<std::string_view> option_names();

// The message of a number too large for 64 bits: `what` (an option or setting, as the message names
// it), the largest value, and the text given (shown through json::displayable).
std::string too_large_message(std::string_view what, std::string_view text);

// The whole number that `text`, the argument of `--<option>`, gives, in `out`; or the message of a
// text that is not one (too large included).
[[nodiscard]] std::optional<std::string> parse_count(std::string_view text, std::string_view option, std::size_t& out);

}  // namespace admin_cli::runner
