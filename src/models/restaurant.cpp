// Record readers (placeholder until the JSON reader lands).
#include "models/restaurant.hpp"

namespace admin_cli::models::restaurant {

ReadResult<std::vector<JsonRestaurant>> read_restaurants(std::string_view) {
    return ReadError{"the record readers are not built yet", 1, 1, 0};
}

}  // namespace admin_cli::models::restaurant
