// registry_tool: the operators' companion to the check suite, for preparing a registry document.
// Its subcommands stand in one table that both the usage text and the dispatch walk.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/error.hpp"
#include "models/restaurant.hpp"
#include "models/restaurant_json.hpp"

namespace {

using admin_cli::models::restaurant::read_restaurants;
using admin_cli::models::restaurant::write_restaurants;

using Arguments = std::span<const std::string_view>;

struct Subcommand {
    std::string_view name;
    std::string_view usage;  // the arguments and what the subcommand does, for the usage text
    int (*run)(Arguments arguments);
};

int decode(Arguments arguments);

constexpr Subcommand kSubcommands[] = {
    {"decode", "FILE\n"
               "      Reads FILE (`-`: standard input) as a registry document and prints its records\n"
               "      as one pretty-printed JSON array (two-space indentation, days sorted by key,\n"
               "      absent optionals as null); exit status 0. On a read error prints\n"
               "      `error: <message> at line <L> column <C>`, the offending line and a caret\n"
               "      line on standard error; exit status 1. A FILE that cannot be read: exit 2.",
     decode},
};

void print_usage(std::FILE* out) {
    std::fputs("usage: registry_tool <subcommand> [arguments]\n"
               "       registry_tool --help\n"
               "\n"
               "subcommands:\n",
               out);
    for (const Subcommand& subcommand : kSubcommands) {
        std::fprintf(out, "  %.*s %.*s\n", static_cast<int>(subcommand.name.size()), subcommand.name.data(),
                     static_cast<int>(subcommand.usage.size()), subcommand.usage.data());
    }
}

int usage_error(const std::string& message) {
    std::fprintf(stderr, "error: %s\n\n", message.c_str());
    print_usage(stderr);
    return 2;
}

// Reads the whole of `path` (`-`: standard input) into `text`. On failure returns false with
// the system's reason in `reason`.
bool read_input(std::string_view path, std::string& text, std::string& reason) {
    const bool standard_input = path == "-";
    const int fd = standard_input ? STDIN_FILENO : ::open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    char buffer[65536];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            text.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            reason = std::strerror(errno);
            ok = false;
            break;
        }
    }
    if (!standard_input) ::close(fd);
    return ok;
}

// Writes all of `text` to standard output; false with the reason when the system refuses it.
bool write_output(std::string_view text, std::string& reason) {
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
        reason = std::strerror(errno);
        return false;
    }
    return true;
}

int decode(Arguments arguments) {
    if (arguments.size() != 1) return usage_error("`decode` takes exactly one FILE");
    const std::string_view path = arguments[0];
    std::string text;
    std::string reason;
    if (!read_input(path, text, reason)) {
        std::fprintf(stderr, "error: cannot read %.*s: %s\n", static_cast<int>(path.size()), path.data(), reason.c_str());
        return 2;
    }
    const auto result = read_restaurants(text);
    if (!result) {
        const std::string shown = admin_cli::json::format_error(text, result.error().message, result.error().offset);
        std::fprintf(stderr, "error: %s", shown.c_str());
        return 1;
    }
    if (!write_output(write_restaurants(result.value()), reason)) {
        std::fprintf(stderr, "error: cannot write standard output: %s\n", reason.c_str());
        return 2;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (arguments.empty()) return usage_error("no subcommand given");
    if (arguments[0] == "--help" || arguments[0] == "-h") {
        print_usage(stdout);
        return 0;
    }
    for (const Subcommand& subcommand : kSubcommands) {
        if (subcommand.name == arguments[0]) return subcommand.run(Arguments(arguments).subspan(1));
    }
    return usage_error("unknown subcommand `" + std::string(arguments[0]) + "`");
}
