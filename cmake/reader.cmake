# The JSON pull reader, the record readers and their tests.
target_sources(admin_cli_core PRIVATE
  src/json/error.cpp
  src/json/reader.cpp
  src/json/writer.cpp
  src/models/restaurant.cpp
  src/models/restaurant_json.cpp)

# The operators' companion tool; it lands in the build folder's top level beside admin_cli.
add_executable(registry_tool tools/registry_tool.cpp)
target_link_libraries(registry_tool PRIVATE admin_cli_core admin_cli_document)
set_target_properties(registry_tool PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}")
admin_cli_warnings(registry_tool)

if(ADMIN_CLI_TESTS)
  target_sources(admin_cli_tests PRIVATE
    tests/json_reader_test.cpp
    tests/json_conformance_test.cpp
    tests/json_writer_test.cpp
    tests/restaurant_test.cpp
    tests/registry_tool_test.cpp)
  # The end-to-end tests run the tool as a child process.
  add_dependencies(admin_cli_tests registry_tool)
endif()
include(cmake/differential.cmake)
