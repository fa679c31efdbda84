# The JSON pull reader, the record readers and their tests.
target_sources(admin_cli_core PRIVATE
  src/json/error.cpp
  src/json/reader.cpp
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
    tests/restaurant_test.cpp
    tests/registry_tool_test.cpp)
  # The end-to-end tests run the tool as a child process.
  add_dependencies(admin_cli_tests registry_tool)

  # tools/generate_registry.py, which judges the conventions with registry_tool.
  find_package(Python3 3.8 COMPONENTS Interpreter)
  if(Python3_Interpreter_FOUND)
    set(generator_test "${Python3_EXECUTABLE}" tests/generate_registry_test.py $<TARGET_FILE:registry_tool>)
    add_test(NAME generator_reproduces_the_document COMMAND ${generator_test} Generation
             WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}")
    add_test(NAME generator_check_judges_by_the_conventions COMMAND ${generator_test} Check
             WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}")
    set_tests_properties(generator_reproduces_the_document generator_check_judges_by_the_conventions
                         PROPERTIES LABELS end-to-end TIMEOUT 300)
  else()
    message(WARNING "python3 not found: the tests of tools/generate_registry.py are left out")
  endif()
endif()
include(cmake/differential.cmake)
