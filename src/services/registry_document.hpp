// The phase-1 registry document, embedded byte for byte in the executable's read-only data.
#pragma once

#include <string_view>

namespace admin_cli::services::restaurant {

// The document's bytes with their length and no terminator; valid for the life of the process.
std::string_view registry_document() noexcept;

}  // namespace admin_cli::services::restaurant
