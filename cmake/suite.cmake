# The check suite: the embedded document, the check module, the entry point and registry_tool.

# admin_cli_add_registry_document(<target> <path>): a library that embeds the document at <path>;
# editing that file rebuilds this library alone.
function(admin_cli_add_registry_document target path)
  get_filename_component(ADMIN_CLI_DOCUMENT_PATH "${path}" ABSOLUTE BASE_DIR "${PROJECT_SOURCE_DIR}")
  if(NOT EXISTS "${ADMIN_CLI_DOCUMENT_PATH}")
    message(FATAL_ERROR "registry document not found: ${ADMIN_CLI_DOCUMENT_PATH}")
  endif()
  if(ADMIN_CLI_DOCUMENT_PATH MATCHES "[\"\\\\\n]")
    message(FATAL_ERROR "registry document path must not hold quotes, backslashes or line breaks: ${ADMIN_CLI_DOCUMENT_PATH}")
  endif()
  set(source "${PROJECT_BINARY_DIR}/generated/${target}.cpp")
  configure_file("${PROJECT_SOURCE_DIR}/src/services/registry_document.cpp.in" "${source}" @ONLY)
  set_source_files_properties("${source}" PROPERTIES OBJECT_DEPENDS "${ADMIN_CLI_DOCUMENT_PATH}")
  add_library(${target} STATIC "${source}")
  target_link_libraries(${target} PUBLIC admin_cli_core)
  admin_cli_warnings(${target})
endfunction()

admin_cli_add_registry_document(admin_cli_document "${ADMIN_CLI_REGISTRY_DOCUMENT}")

target_sources(admin_cli_core PRIVATE
  src/services/restaurant.cpp
  src/services/registry_conventions.cpp)

add_executable(admin_cli src/main.cpp)
target_link_libraries(admin_cli PRIVATE admin_cli_core admin_cli_document)
admin_cli_warnings(admin_cli)

# admin_cli_static_runtime(<target>): the executable linked statically (position-independent, so
# it keeps address randomisation), the C and C++ runtimes included: starting it loads and relocates
# no shared library (most of a short run's cost and resident memory), and an operator can copy it
# alone. Sanitizer builds keep the shared runtimes, which the sanitizers' own runtimes expect.
function(admin_cli_static_runtime target)
  if(NOT ADMIN_CLI_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_link_options(${target} PRIVATE -static-pie)
  endif()
endfunction()
admin_cli_static_runtime(admin_cli)
admin_cli_static_runtime(registry_tool)  # defined in cmake/reader.cmake

if(ADMIN_CLI_TESTS)
  # One CTest test per check of the suite, discovered from its listing after each build.
  set(checks_file "${PROJECT_BINARY_DIR}/admin_cli_checks.cmake")
  add_custom_command(TARGET admin_cli POST_BUILD
    COMMAND "${CMAKE_COMMAND}" -DSUITE=$<TARGET_FILE:admin_cli> -DOUTPUT=${checks_file}
            -P "${PROJECT_SOURCE_DIR}/cmake/discover_checks.cmake"
    VERBATIM)
  file(WRITE "${PROJECT_BINARY_DIR}/admin_cli_checks_include.cmake"
    "if(EXISTS [==[${checks_file}]==])\n  include([==[${checks_file}]==])\nelse()\n"
    "  add_test(admin_cli_NOT_BUILT admin_cli_NOT_BUILT)\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${PROJECT_BINARY_DIR}/admin_cli_checks_include.cmake")

  # The suite built on small faulty documents, for the end-to-end tests of its report.
  foreach(variant faulty undecodable)
    admin_cli_add_registry_document(admin_cli_${variant}_document "tests/fixtures/suite/${variant}_registry.json")
    add_executable(admin_cli_${variant} src/main.cpp)
    target_link_libraries(admin_cli_${variant} PRIVATE admin_cli_core admin_cli_${variant}_document)
    admin_cli_warnings(admin_cli_${variant})
    add_dependencies(admin_cli_tests admin_cli_${variant})
  endforeach()
  add_dependencies(admin_cli_tests admin_cli)

  target_link_libraries(admin_cli_tests PRIVATE admin_cli_document)
  target_sources(admin_cli_tests PRIVATE
    tests/smoke_test.cpp
    tests/restaurant_service_test.cpp
    tests/suite_test.cpp
    tests/registry_conventions_test.cpp
    tests/registry_document_test.cpp)
endif()
