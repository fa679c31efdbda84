# The JSON pull reader (value kinds, numbers, strings, skipping, positions and its own messages),
# UTF-8, and the JSON writer with the one string escaper.
add_library(admin_cli_json STATIC
  src/json/error.cpp
  src/json/phrase.cpp
  src/json/reader.cpp
  src/json/writer.cpp)
target_include_directories(admin_cli_json PUBLIC "${PROJECT_SOURCE_DIR}/src")
admin_cli_warnings(admin_cli_json)
