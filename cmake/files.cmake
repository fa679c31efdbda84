# File utilities: reading a text with bounds, the in-place writer and SHA-256.
add_library(admin_cli_files STATIC
  src/files/in_place.cpp
  src/files/sha256.cpp
  src/files/text_file.cpp)
target_include_directories(admin_cli_files PUBLIC "${PROJECT_SOURCE_DIR}/src")
target_link_libraries(admin_cli_files PUBLIC admin_cli_json)
admin_cli_warnings(admin_cli_files)
