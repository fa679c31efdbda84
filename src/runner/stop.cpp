// Stops and the value forms of failed comparisons.
#include "runner/stop.hpp"

namespace admin_cli::runner {

void stop(std::string message, std::source_location where) { throw Stop(std::move(message), where); }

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

}  // namespace admin_cli::runner
