// The check module of the restaurant service: the loader of the embedded phase-1 registry, the
// roster, schedule signatures and the three checks.
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "models/restaurant.hpp"

namespace admin_cli::services::restaurant::tests {

using models::restaurant::JsonRestaurant;

// Decodes the whole embedded document afresh and returns its records in document order. On a read
// error it stops the calling check with the error.
std::vector<JsonRestaurant> registry();

}  // namespace admin_cli::services::restaurant::tests
