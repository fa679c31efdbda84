# The restaurant records, their grammar (keys, week, signatures), their readers (read_restaurants) and
# the record writer.
add_library(admin_cli_models STATIC
  src/models/grammar.cpp
  src/models/restaurant.cpp
  src/models/restaurant_json.cpp)
target_link_libraries(admin_cli_models PUBLIC admin_cli_json)
admin_cli_warnings(admin_cli_models)
