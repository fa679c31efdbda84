// How a check fails: the stop exception and the assertion helpers that throw it, recording the
// source position of the failing statement.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace admin_cli::runner {

// Where in the source a failure was made: the path as the build recorded it, line and column from 1.
struct SourcePosition {
    std::string file;
    std::uint32_t line = 0;
    std::uint32_t column = 0;
};

// The two sides of a failed comparison, in the value forms of debug_value().
struct ComparedValues {
    std::string left;
    std::string right;
};

// A failure as it stays until its report is written: what the check says of it, the values it
// compared, where it was made, and the stack at that moment.
struct Failure {
    std::string message;
    std::optional<ComparedValues> values;  // for a failed comparison only
    SourcePosition where;
    // Return addresses of the stack, innermost first; empty while stack traces are off, and for
    // failures that are not stops.
    std::vector<std::uintptr_t> frames;
};

// The failure as one text, as the JSON report, the JUnit message and the check's expected stop
// text see it: the message, then for a failed comparison the lines "  left: <left>" and
// " right: <right>".
[[nodiscard]] std::string failure_text(const Failure& failure);

// The exception by which a check stops. Caught only by the runner's per-check wrapper, which keeps
// its failure for the check's report.
class Stop {
public:
    // Records the stack as well when stack traces are on (see backtraces_enabled()).
    explicit Stop(Failure failure);

    [[nodiscard]] const Failure& failure() const noexcept { return failure_; }

private:
    Failure failure_;
};

// The stack traces of stop reports, as the environment setting `ADMIN_CLI_BACKTRACE` asks: `1` the
// frames from the stopping function to the check's entry, `full` every frame, anything else none.
// Read once, on first use.
enum class BacktraceSetting { kOff, kShort, kFull };
[[nodiscard]] BacktraceSetting backtrace_setting();
[[nodiscard]] bool backtraces_enabled();  // the setting is not kOff

// The hint line of the first stop, with its line break.
inline constexpr std::string_view kBacktraceHint =
    "note: run with `ADMIN_CLI_BACKTRACE=1` environment variable to display a backtrace\n";

// Stops the calling check with `message`.
[[noreturn]] void stop(std::string message, std::source_location where = std::source_location::current());

// Runs `body` on the calling thread, outside a run: the failure of the stop that ended it, or
// nothing when it returned. Any other exception passes through. For tools and tests that call a
// check's body directly.
[[nodiscard]] std::optional<Failure> failure_of(const std::function<void()>& body);

// As failure_of(), the failure as failure_text() writes it.
[[nodiscard]] std::optional<std::string> stop_message_of(const std::function<void()>& body);

// Stops the calling check with `message` unless `condition` holds. Defined out of line, as
// assert_eq is kept out of line, so that in a stack trace the caller's frame shows the line of its
// own statement rather than that of the helper's body.
void assert_that(bool condition, std::string_view message,
                 std::source_location where = std::source_location::current());

// Value forms in a failed comparison: numbers in decimal, texts in double quotes with `"` and `\`
// escaped, optional texts as present("...") or absent.
std::string debug_value(std::uint64_t value);
std::string debug_value(std::int64_t value);
std::string debug_value(std::string_view text);
std::string debug_value(const std::optional<std::string>& text);
std::string debug_value(const std::optional<std::string_view>& text);

// The text of a failed comparison as failure_text() writes it: `message` (or the message of
// comparison_failure() when it is empty), then the lines "  left: <left>" and " right: <right>".
std::string comparison_message(std::string_view message, std::string_view left, std::string_view right);

// Stops the calling check with a failed comparison: `message`, or "assertion `left == right`
// failed" when it is empty, and the two values as debug_value() shows them.
[[noreturn]] void stop_comparison(std::string_view message, std::string left, std::string right,
                                  std::source_location where);

namespace detail {
template <class T>
std::string debug_of(const T& value) {
    if constexpr (std::is_same_v<T, bool>) {
        return value ? "true" : "false";
    } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
        return debug_value(static_cast<std::int64_t>(value));
    } else if constexpr (std::is_integral_v<T>) {
        return debug_value(static_cast<std::uint64_t>(value));
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        return debug_value(std::string_view(value));
    } else {
        return debug_value(value);
    }
}
}  // namespace detail

// Marks a function kept out of line and unchanged by the optimiser (no specialised local copy,
// which a stripped program could not name), so that a stack trace shows it as a frame of its own.
#if __has_cpp_attribute(gnu::noipa)
#define ADMIN_CLI_OUT_OF_LINE [[gnu::noipa]]
#else
#define ADMIN_CLI_OUT_OF_LINE [[gnu::noinline]]
#endif

// Stops the calling check unless `left == right`; the report shows `message` and both values.
// Out of line, so that the caller's frame shows the line of its own statement.
template <class L, class R>
ADMIN_CLI_OUT_OF_LINE void assert_eq(const L& left, const R& right, std::string_view message = {},
                                     std::source_location where = std::source_location::current()) {
    if (!(left == right)) {
        stop_comparison(message, detail::debug_of(left), detail::debug_of(right), where);
    }
}

}  // namespace admin_cli::runner
