// The processors available to the process: its affinity mask, capped by its control group's CPU
// quota.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace admin_cli::runner {

// The number of processors this process may run on: the processors of its affinity mask, and no
// more than the CPU quota of its control group (cgroup v2 `cpu.max` of its own group or of any
// group above it) where one is set; 1 when neither can be found out.
[[nodiscard]] std::size_t available_processors();

// The processors that a cgroup v2 `cpu.max` text allows: for "QUOTA PERIOD" (microseconds, a line
// break after it or not) QUOTA / PERIOD rounded up and at least 1; nothing for "max PERIOD" and
// for a text of any other form.
[[nodiscard]] std::optional<std::size_t> cpu_max_processors(std::string_view cpu_max);

}  // namespace admin_cli::runner
