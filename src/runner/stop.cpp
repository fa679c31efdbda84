// Stops and the value forms of failed comparisons.
#include "runner/stop.hpp"

#include <cstdlib>

#include "json/phrase.hpp"
#include "runner/backtrace.hpp"

namespace admin_cli::runner {

// Reads `ADMIN_CLI_BACKTRACE` once, on the first call; the function-local static makes that first
// read thread-safe, and later changes to the variable are not seen. Only the exact texts "1" and
// "full" turn traces on, so "true", "0" or an empty value give kOff.
BacktraceSetting backtrace_setting() {
    static const BacktraceSetting setting = [] {
        const char* value = std::getenv("ADMIN_CLI_BACKTRACE");
        if (value == nullptr) return BacktraceSetting::kOff;
        if (std::string_view(value) == "1") return BacktraceSetting::kShort;
        if (std::string_view(value) == "full") return BacktraceSetting::kFull;
        return BacktraceSetting::kOff;
    }();
    return setting;
}

bool backtraces_enabled() { return backtrace_setting() != BacktraceSetting::kOff; }

// The stack is taken here, inside the throwing call, so frames start at the stop rather than where
// the exception is caught.
Stop::Stop(Failure failure) : failure_(std::move(failure)) {
    if (backtraces_enabled()) failure_.frames = record_stack();
}

std::string failure_text(const Failure& failure) {
    if (!failure.values) return failure.message;
    return comparison_message(failure.message, failure.values->left, failure.values->right);
}

namespace {

SourcePosition position_of(const std::source_location& where) {
    return {where.file_name(), where.line(), where.column()};
}

constexpr std::string_view kComparisonFailed = "assertion `left == right` failed";

}  // namespace

// Frames start empty; the Stop constructor fills them when traces are on.
void stop(std::string message, std::source_location where) {
    throw Stop(Failure{std::move(message), std::nullopt, position_of(where), {}});
}

// An empty `message` takes the stock comparison text, so a bare assert_eq still reports a
// headline.
void stop_comparison(std::string_view message, std::string left, std::string right, std::source_location where) {
    throw Stop(Failure{std::string(message.empty() ? kComparisonFailed : message),
                       ComparedValues{std::move(left), std::move(right)},
                       position_of(where),
                       {}});
}

void assert_that(bool condition, std::string_view message, std::source_location where) {
    if (!condition) stop(std::string(message), where);
}

// Only Stop is caught, so any other exception from `body` reaches the caller unchanged.
std::optional<Failure> failure_of(const std::function<void()>& body) {
    try {
        body();
    } catch (const Stop& stop) {
        return stop.failure();
    }
    return std::nullopt;
}

std::optional<std::string> stop_message_of(const std::function<void()>& body) {
    std::optional<Failure> failure = failure_of(body);
    if (!failure) return std::nullopt;
    return failure_text(*failure);
}

std::string debug_value(std::uint64_t value) { return std::to_string(value); }
std::string debug_value(std::int64_t value) { return std::to_string(value); }

std::string debug_value(std::string_view text) { return json::quoted_text(text, json::Controls::kKept); }

// For example, a present "ab" shows as present("ab"), and an empty optional shows as absent.
std::string debug_value(const std::optional<std::string>& text) {
    return text ? "present(" + debug_value(std::string_view(*text)) + ")" : "absent";
}

std::string debug_value(const std::optional<std::string_view>& text) {
    return text ? "present(" + debug_value(*text) + ")" : "absent";
}

// For example, ("", "1", "2") gives "assertion `left == right` failed\n  left: 1\n right: 2"; the
// extra space before "left" lines up the two colons.
std::string comparison_message(std::string_view message, std::string_view left, std::string_view right) {
    std::string out(message.empty() ? kComparisonFailed : message);
    out += "\n  left: ";
    out += left;
    out += "\n right: ";
    out += right;
    return out;
}

}  // namespace admin_cli::runner
