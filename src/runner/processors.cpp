// The processors available to the process, from its affinity mask and its cgroup v2 CPU quota.
#include "runner/processors.hpp"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace admin_cli::runner {
namespace {

// The processors in this thread's affinity mask (the main thread's, which the check threads
// inherit), or nothing when the mask cannot be read.
std::optional<std::size_t> affinity_processors() {
    // The kernel refuses a mask smaller than its own; grow until it fits.
    for (int cpus = 1024; cpus <= (1 << 22); cpus *= 2) {
        std::unique_ptr<cpu_set_t, void (*)(cpu_set_t*)> set(CPU_ALLOC(cpus), [](cpu_set_t* p) { CPU_FREE(p); });
        if (set == nullptr) return std::nullopt;
        const std::size_t size = CPU_ALLOC_SIZE(cpus);
        CPU_ZERO_S(size, set.get());
        if (::sched_getaffinity(0, size, set.get()) == 0) {
            const int count = CPU_COUNT_S(size, set.get());
            return count > 0 ? std::optional<std::size_t>(static_cast<std::size_t>(count)) : std::nullopt;
        }
        if (errno != EINVAL) return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::string> read_text_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The smallest CPU quota, in processors, of this process's cgroup v2 group and the groups above it,
// or nothing when none is set or the groups cannot be read.
std::optional<std::size_t> cgroup_quota_processors() {
    auto groups = read_text_file("/proc/self/cgroup");
    if (!groups) return std::nullopt;
    // The unified hierarchy's line is "0::/path/of/the/group".
    std::string_view rest = *groups;
    std::string_view path;
    while (!rest.empty()) {
        std::string_view line = rest.substr(0, rest.find('\n'));
        rest.remove_prefix(std::min(rest.size(), line.size() + 1));
        if (line.starts_with("0::/")) path = line.substr(3);
    }
    if (path.empty() || path.find("/..") != std::string_view::npos) return std::nullopt;
    std::optional<std::size_t> least;
    while (true) {
        while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
        const std::string folder = "/sys/fs/cgroup" + std::string(path == "/" ? "" : path);
        if (auto text = read_text_file(folder + "/cpu.max")) {
            if (auto quota = cpu_max_processors(*text); quota && (!least || *quota < *least)) least = quota;
        }
        if (path == "/") break;
        path = path.substr(0, std::max<std::size_t>(1, path.rfind('/')));
    }
    return least;
}

}  // namespace

std::optional<std::size_t> cpu_max_processors(std::string_view cpu_max) {
    if (cpu_max.ends_with('\n')) cpu_max.remove_suffix(1);
    const std::size_t space = cpu_max.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    auto number = [](std::string_view text) -> std::optional<std::uint64_t> {
        std::uint64_t value = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
        return value;
    };
    const auto quota = number(cpu_max.substr(0, space));
    const auto period = number(cpu_max.substr(space + 1));
    if (!quota || !period || *period == 0) return std::nullopt;
    const std::uint64_t processors = *quota / *period + (*quota % *period != 0 ? 1 : 0);
    return static_cast<std::size_t>(std::clamp<std::uint64_t>(processors, 1, SIZE_MAX));
}

std::size_t available_processors() {
    const auto affinity = affinity_processors();
    const auto quota = cgroup_quota_processors();
    if (affinity && quota) return std::min(*affinity, *quota);
    return affinity.value_or(quota.value_or(1));
}

}  // namespace admin_cli::runner
