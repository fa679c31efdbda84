// The check module of the restaurant service.
#include "services/restaurant.hpp"

#include "runner/stop.hpp"
#include "services/registry_document.hpp"

namespace admin_cli::services::restaurant::tests {

std::vector<JsonRestaurant> registry() {
    auto records = models::restaurant::read_restaurants(registry_document());
    if (!records) runner::stop("registry document could not be decoded: " + records.error().message);
    return std::move(records).value();
}

}  // namespace admin_cli::services::restaurant::tests
