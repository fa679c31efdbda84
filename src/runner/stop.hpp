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

#include "runner/check.hpp"

namespace admin_cli::runner {

// The exception by which a check stops. Caught only by the runner's per-check wrapper, which writes
// the stop report to the check's captured output.
class Stop {
public:
    // Records the stack as well when stack traces are on (see backtraces_enabled()).
    Stop(std::string message, std::source_location where);

    // The stop message; for a failed comparison it holds the `left:` and `right:` lines as well.
    [[nodiscard]] const std::string& message() const noexcept { return message_; }
    [[nodiscard]] const std::source_location& where() const noexcept { return where_; }
    // Return addresses of the stack where the stop was made; empty while stack traces are off.
    [[nodiscard]] const std::vector<void*>& frames() const noexcept { return frames_; }

private:
    std::string message_;
    std::source_location where_;
    std::vector<void*> frames_;
};

// The stack traces of stop reports, as the environment setting `ADMIN_CLI_BACKTRACE` asks: `1` the
// frames from the stopping function to the check's entry, `full` every frame, anything else none.
// Read once, on first use.
enum class BacktraceSetting { kOff, kShort, kFull };
[[nodiscard]] BacktraceSetting backtrace_setting();
[[nodiscard]] bool backtraces_enabled();  // the setting is not kOff

// The stop report of a check, as its captured output receives it:
//   "\n" "thread '<check_name>' (<thread_id>) stopped at <file>:<line>:<column>:" "\n"
//   <message> "\n"
// followed by a stack trace of `frames` when it is not null, else by the hint line naming
// `ADMIN_CLI_BACKTRACE` when `hint` is set. The trace is the line "stack backtrace:", then the
// frames as backtrace_text() gives them (a short trace ends at the frame of `entry`), or, when
// `frames` is empty, "  (not recorded: only stops record the stack)".
[[nodiscard]] std::string stop_report(std::string_view check_name, long thread_id, std::string_view file,
                                      std::uint_least32_t line, std::uint_least32_t column, std::string_view message,
                                      const std::vector<void*>* frames, bool hint, EntryFunction entry = nullptr);

// The hint line of the first stop, with its line break.
inline constexpr std::string_view kBacktraceHint =
    "note: run with `ADMIN_CLI_BACKTRACE=1` environment variable to display a backtrace\n";

// Stops the calling check with `message`.
[[noreturn]] void stop(std::string message, std::source_location where = std::source_location::current());

// Runs `body` on the calling thread, outside a run: the message of the stop that ended it, or
// nothing when it returned. Any other exception passes through. For tools and tests that call a
// check's body directly.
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

// The message of a failed comparison: `message` (or a fixed text when it is empty), then the lines
// "  left: <left>" and " right: <right>".
std::string comparison_message(std::string_view message, std::string_view left, std::string_view right);

// A stop message taken apart: the message line, and the two values of a failed comparison.
struct StopParts {
    std::string message;
    std::optional<std::string> left;  // absent when the stop carries no values
    std::optional<std::string> right;
};

// Splits a message that comparison_message made (or any other stop message, which has no values).
[[nodiscard]] StopParts split_stop_message(std::string_view message);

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
        stop(comparison_message(message, detail::debug_of(left), detail::debug_of(right)), where);
    }
}

}  // namespace admin_cli::runner
