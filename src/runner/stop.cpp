// Stops and the value forms of failed comparisons.
#include "runner/stop.hpp"

#include <execinfo.h>

#include <cstdlib>

#include "runner/backtrace.hpp"

namespace admin_cli::runner {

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

Stop::Stop(std::string message, std::source_location where) : message_(std::move(message)), where_(where) {
    if (backtraces_enabled()) {
        frames_.resize(128);
        int count = ::backtrace(frames_.data(), static_cast<int>(frames_.size()));
        frames_.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
    }
}

void stop(std::string message, std::source_location where) { throw Stop(std::move(message), where); }

void assert_that(bool condition, std::string_view message, std::source_location where) {
    if (!condition) stop(std::string(message), where);
}

std::optional<std::string> stop_message_of(const std::function<void()>& body) {
    try {
        body();
    } catch (const Stop& stop) {
        return stop.message();
    }
    return std::nullopt;
}

std::string stop_report(std::string_view check_name, long thread_id, std::string_view file, std::uint_least32_t line,
                        std::uint_least32_t column, std::string_view message, const std::vector<void*>* frames,
                        bool hint, EntryFunction entry) {
    std::string out = "\nthread '";
    out += check_name;
    out += "' (" + std::to_string(thread_id) + ") stopped at ";
    out += file;
    out += ":" + std::to_string(line) + ":" + std::to_string(column) + ":\n";
    out += message;
    out += '\n';
    if (frames != nullptr) {
        out += "stack backtrace:\n";
        if (frames->empty()) {
            out += "  (not recorded: only stops record the stack)\n";
        } else {
            out += backtrace_text(*frames, backtrace_setting() == BacktraceSetting::kFull,
                                  reinterpret_cast<std::uintptr_t>(entry));
        }
    } else if (hint) {
        out += kBacktraceHint;
    }
    return out;
}

std::string debug_value(std::uint64_t value) { return std::to_string(value); }
std::string debug_value(std::int64_t value) { return std::to_string(value); }

std::string debug_value(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

std::string debug_value(const std::optional<std::string>& text) {
    return text ? "present(" + debug_value(std::string_view(*text)) + ")" : "absent";
}

std::string debug_value(const std::optional<std::string_view>& text) {
    return text ? "present(" + debug_value(*text) + ")" : "absent";
}

std::string comparison_message(std::string_view message, std::string_view left, std::string_view right) {
    std::string out(message.empty() ? std::string_view("assertion `left == right` failed") : message);
    out += "\n  left: ";
    out += left;
    out += "\n right: ";
    out += right;
    return out;
}

StopParts split_stop_message(std::string_view message) {
    static constexpr std::string_view kLeft = "\n  left: ";
    static constexpr std::string_view kRight = "\n right: ";
    const std::size_t right = message.rfind(kRight);
    const std::size_t left = right == std::string_view::npos ? right : message.substr(0, right).rfind(kLeft);
    if (left == std::string_view::npos) return {std::string(message), std::nullopt, std::nullopt};
    return {std::string(message.substr(0, left)),
            std::string(message.substr(left + kLeft.size(), right - left - kLeft.size())),
            std::string(message.substr(right + kRight.size()))};
}

}  // namespace admin_cli::runner
