# The JSON pull reader, the record readers and their tests.
target_sources(admin_cli_core PRIVATE
  src/models/restaurant.cpp)
