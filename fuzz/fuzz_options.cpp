// The runner's command-line parser on arguments split from the bytes at each NUL. Parsing never
// throws; an error has a message; accepted options keep the parser's own invariants, and the
// command line written back from them (canonical spellings) parses to the same options.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "fuzz_support.hpp"
#include "runner/options.hpp"

namespace runner = admin_cli::runner;
using admin_cli::fuzz::require;

namespace {

// A command line that asks for exactly `o`, each option in its long spelling, filters after "--".
std::vector<std::string> canonical(const runner::Options& o) {
    std::vector<std::string> args;
    // A flag that is off is written as nothing at all. The round trip therefore holds only if an
    // absent flag parses as off.
    auto flag = [&](bool on, const char* name) {
        if (on) args.emplace_back(name);
    };
    flag(o.exact, "--exact");
    flag(o.list, "--list");
    flag(o.help, "--help");
    flag(o.version, "--version");
    flag(o.no_capture, "--no-capture");
    flag(o.show_output, "--show-output");
    flag(o.exclude_should_panic, "--exclude-should-panic");
    flag(o.shuffle, "--shuffle");
    flag(o.report_time, "--report-time");
    flag(o.ensure_time, "--ensure-time");
    flag(o.fail_fast, "--fail-fast");
    flag(o.force_run_in_process, "--force-run-in-process");
    // Each ignored choice maps to at most one of these two flags, and any other choice writes
    // neither.
    flag(o.ignored == runner::IgnoredChoice::kInclude, "--include-ignored");
    flag(o.ignored == runner::IgnoredChoice::kOnly, "--ignored");
    // Together the two flags encode three states: tests only writes neither, benchmarks only
    // writes --bench, and both writes --bench --test. An option set with neither is never accepted
    // (see the check on run_tests and run_benches).
    flag(o.run_benches, "--bench");
    flag(o.run_benches && o.run_tests, "--test");
    if (o.test_threads) {
        args.emplace_back("--test-threads");
        args.push_back(std::to_string(*o.test_threads));
    }
    // Format and color are always written, defaults included, by the names name_of gives them.
    args.push_back("--format=" + std::string(runner::name_of(o.format)));
    args.push_back("--color=" + std::string(runner::name_of(o.color)));
    if (o.logfile) {
        args.emplace_back("--logfile");
        args.push_back(*o.logfile);
    }
    // The seed uses the joined "=" spelling, while --test-threads, --logfile and --skip pass their
    // values as separate arguments.
    if (o.shuffle_seed) args.push_back("--shuffle-seed=" + std::to_string(*o.shuffle_seed));
    for (const auto& skip : o.skips) {
        args.emplace_back("--skip");
        args.push_back(skip);
    }
    for (const auto& flag_value : o.unstable_flags) {
        args.emplace_back("-Z");
        args.push_back(flag_value);
    }
    // The "--" is always written, so a filter that begins with "-" is read as a filter and not as
    // an option.
    args.emplace_back("--");
    for (const auto& filter : o.filters) args.push_back(filter);
    return args;
}

bool same(const runner::Options& a, const runner::Options& b) {
    // Every field is compared one by one, so a field added to Options must also be added here and
    // in canonical, or the round trip check cannot see it.
    return a.filters == b.filters && a.skips == b.skips && a.exact == b.exact && a.list == b.list && a.help == b.help &&
           a.version == b.version && a.test_threads == b.test_threads && a.no_capture == b.no_capture &&
           a.show_output == b.show_output && a.format == b.format && a.color == b.color && a.ignored == b.ignored &&
           a.exclude_should_panic == b.exclude_should_panic && a.run_tests == b.run_tests &&
           a.run_benches == b.run_benches && a.logfile == b.logfile && a.shuffle == b.shuffle &&
           a.shuffle_seed == b.shuffle_seed && a.report_time == b.report_time && a.ensure_time == b.ensure_time &&
           a.fail_fast == b.fail_fast && a.force_run_in_process == b.force_run_in_process &&
           a.unstable_flags == b.unstable_flags;
}

std::variant<runner::Options, runner::OptionsError> parse(const std::vector<std::string>& args) {
    // The views borrow from args, which must stay alive as long as the views are used.
    std::vector<std::string_view> views(args.begin(), args.end());
    return runner::parse_options(views);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> args;
    // Empty input gives no arguments rather than one empty argument. Otherwise each NUL cuts:
    // "a\0b" gives "a" and "b", and "a\0" gives "a" and "".
    if (!bytes.empty()) {
        for (std::size_t start = 0;;) {
            const std::size_t end = bytes.find('\0', start);
            args.emplace_back(
                bytes.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
            if (end == std::string_view::npos) break;
            start = end + 1;
        }
    }
    auto parsed = parse(args);
    if (const auto* error = std::get_if<runner::OptionsError>(&parsed)) {
        require(!error->message.empty(), "empty option error message");
        return 0;
    }
    const runner::Options& options = std::get<runner::Options>(parsed);
    // These are the parser's own invariants on accepted options: a thread count is never 0, at
    // least one of tests and benchmarks runs, and "unstable-options" is the only -Z value.
    require(!options.test_threads || *options.test_threads != 0, "accepted --test-threads 0");
    require(options.run_tests || options.run_benches, "neither checks nor benchmarks are run");
    for (const auto& flag : options.unstable_flags) require(flag == "unstable-options", "accepted an unknown -Z flag");
    // The options are written back as a canonical command line and parsed again. A refusal aborts
    // with the parser's message.
    auto again = parse(canonical(options));
    const auto* reparsed = std::get_if<runner::Options>(&again);
    if (reparsed == nullptr) {
        admin_cli::fuzz::fail(
            ("the canonical command line is refused: " + std::get<runner::OptionsError>(again).message).c_str());
    }
    require(same(options, *reparsed), "the canonical command line parses to other options");
    return 0;
}
