// A count of the calls to the global operator new in this process (every form of it).
#pragma once

#include <cstdint>

namespace admin_cli::bench {

// The number of allocations made through operator new since the process started.
std::uint64_t allocation_count() noexcept;

}  // namespace admin_cli::bench
