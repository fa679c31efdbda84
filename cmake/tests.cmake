# Our own tests (GoogleTest) in one executable, and the programs that its end-to-end tests start as
# child processes: demonstration suites of the runner, and the suite built on faulty documents.
find_package(GTest REQUIRED)
include(GoogleTest)

# Test-only programs live apart from the two shipped ones, in the build folder's tests/.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/tests")

add_executable(admin_cli_tests
  tests/json_reader_test.cpp
  tests/json_span_test.cpp
  tests/json_conformance_test.cpp
  tests/json_structural_test.cpp
  tests/json_writer_test.cpp
  tests/restaurant_test.cpp
  tests/grammar_test.cpp
  tests/hostile_input_test.cpp
  tests/command_line_test.cpp
  tests/runner_options_test.cpp
  tests/runner_report_test.cpp
  tests/runner_run_test.cpp
  tests/runner_xml_test.cpp
  tests/standard_descriptors_test.cpp
  tests/runner_schedule_test.cpp
  tests/runner_pressure_test.cpp
  tests/runner_backtrace_test.cpp
  tests/restaurant_service_test.cpp
  tests/supplied_data_test.cpp
  tests/roster_test.cpp
  tests/document_conventions_test.cpp
  tests/document_field_forms_test.cpp
  tests/document_entries_test.cpp
  tests/document_layout_test.cpp
  tests/suite_test.cpp
  tests/registry_tool_test.cpp
  tests/in_place_test.cpp
  tests/diff_test.cpp
  tests/annotations_test.cpp
  tests/finding_forms_test.cpp
  tests/plausibility_test.cpp
  tests/first_seen_test.cpp
  tests/failed_checks_test.cpp
  tests/document_judge_test.cpp
  tests/fixes_test.cpp
  tests/check_fix_test.cpp
  tests/document_format_test.cpp
  tests/unified_diff_test.cpp
  tests/registry_schema_test.cpp
  tests/pre_commit_hooks_test.cpp
  tests/readme_test.cpp
  tests/workflow_test.cpp
  tests/week_test.cpp
  tests/unicode_test.cpp
  tests/sha256_test.cpp
  tests/lsp_server_test.cpp
  tests/lsp_transport_test.cpp
  tests/lsp_neovim_test.cpp)
target_include_directories(admin_cli_tests PRIVATE "${PROJECT_SOURCE_DIR}/tests")
target_link_libraries(admin_cli_tests PRIVATE
  admin_cli_lsp admin_cli_document admin_cli_services admin_cli_registry admin_cli_roster GTest::gtest GTest::gtest_main)
target_compile_definitions(admin_cli_tests PRIVATE
  ADMIN_CLI_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
  ADMIN_CLI_BINARY_DIR="${PROJECT_BINARY_DIR}"
  ADMIN_CLI_VERSION="${PROJECT_VERSION}"
  ADMIN_CLI_BUILT_DOCUMENT="${admin_cli_registry_FILE}"
  ADMIN_CLI_BUILT_ROSTER="${admin_cli_roster_FILE}")
admin_cli_warnings(admin_cli_tests)

# The differential test of the JSON reader against nlohmann::json and rapidjson, test-only
# dependencies from Debian's packages (nlohmann-json3-dev, rapidjson-dev); left out, with a note,
# when either is missing.
find_package(nlohmann_json 3 QUIET)
find_package(RapidJSON QUIET)
if(nlohmann_json_FOUND AND RapidJSON_FOUND)
  target_sources(admin_cli_tests PRIVATE tests/json_differential_test.cpp)
  target_link_libraries(admin_cli_tests PRIVATE nlohmann_json::nlohmann_json)
  target_include_directories(admin_cli_tests SYSTEM PRIVATE ${RAPIDJSON_INCLUDE_DIRS})
  if(admin_cli_instrumentation MATCHES "undefined")
    # rapidjson 1.1 itself has undefined behaviour on some numbers (clz of zero in
    # internal/diyfp.h); the peers are not under test, so this file goes without that sanitizer.
    set_source_files_properties(tests/json_differential_test.cpp PROPERTIES COMPILE_OPTIONS "-fno-sanitize=undefined")
  endif()
else()
  message(STATUS "JSON differential test left out: install nlohmann-json3-dev and rapidjson-dev")
endif()

# Demonstration suites of the runner, their functions in the dynamic symbol table for the names
# of stack traces.
foreach(demo runner_demo runner_demo_outcomes runner_demo_chatty runner_demo_timing runner_demo_pressure
        runner_demo_odd_throws)
  add_executable(${demo} tests/runner_demo/${demo}.cpp)
  target_link_libraries(${demo} PRIVATE admin_cli_runner)
  target_link_options(${demo} PRIVATE -rdynamic)
  admin_cli_warnings(${demo})
  add_dependencies(admin_cli_tests ${demo})
endforeach()

# The stack-trace demonstration with debug information in every build type, plain and compressed,
# and stripped (names of the exported functions only, without lines).
foreach(variant "" _compressed _stripped)
  set(demo runner_demo_trace${variant})
  add_executable(${demo} tests/runner_demo/runner_demo_trace.cpp)
  target_link_libraries(${demo} PRIVATE admin_cli_runner)
  target_link_options(${demo} PRIVATE -rdynamic)
  admin_cli_warnings(${demo})
  add_dependencies(admin_cli_tests ${demo})
endforeach()
target_compile_options(runner_demo_trace PRIVATE -g)
target_compile_options(runner_demo_trace_compressed PRIVATE -g -gz)
target_link_options(runner_demo_trace_compressed PRIVATE -gz)
target_link_options(runner_demo_trace_stripped PRIVATE -s)

include("${PROJECT_SOURCE_DIR}/cmake/write_if_changed.cmake")

# The fixtures' document with its first entry written twice, on which only the duplicate-name
# check fails (the README's sample report).
set(fixture_document "${PROJECT_SOURCE_DIR}/tests/fixtures/registry/registry.json")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${fixture_document}")
file(READ "${fixture_document}" fixture)
string(FIND "${fixture}" "\n\t},\n" first_entry_end)
math(EXPR first_entry_length "${first_entry_end} + 3 - 2")
string(SUBSTRING "${fixture}" 2 ${first_entry_length} first_entry)
string(SUBSTRING "${fixture}" 2 -1 entries)
set(duplicate_document "${PROJECT_BINARY_DIR}/generated/duplicate_registry.json")
admin_cli_write_if_changed("${duplicate_document}" "[\n${first_entry},\n${entries}")

# The fixtures' document with hostile texts where the suite's messages and values show them: the
# address of its last entry (a roster row, so the roster check compares it) and a name given twice
# after its last entry, each holding terminal controls, line breaks and a workflow command.
string(FIND "${fixture}" "\"address\":\"" last_address REVERSE)
math(EXPR last_address "${last_address} + 11")
string(SUBSTRING "${fixture}" 0 ${last_address} before_address)
string(SUBSTRING "${fixture}" ${last_address} -1 after_address)
string(FIND "${after_address}" "\"" address_end)
string(SUBSTRING "${after_address}" ${address_end} -1 after_address)
string(FIND "${after_address}" "]" document_end REVERSE)
string(SUBSTRING "${after_address}" 0 ${document_end} entries_before_end)
set(hostile_name [=[Imbiss \u001b[31mRot\u001b[0m\r\u0000\u007f\u0085\u009b2J\u202eKcah\n::error::injected]=])
set(hostile_entry "\t{\"name\":\"${hostile_name}\",\"address\":\"Marktplatz 9, 04109 Leipzig\",\"email\":\"info+Imbiss@tischgast.example\",\"schedule\":{}}")
string(STRIP "${entries_before_end}" entries_before_end)
set(hostile_text "${before_address}")
string(APPEND hostile_text [=[Marktplatz 1\u001b]0;title\u0007\n::error::address]=])
string(APPEND hostile_text "${entries_before_end},\n${hostile_entry},\n${hostile_entry}\n]\n")
set(hostile_document "${PROJECT_BINARY_DIR}/generated/hostile_registry.json")
admin_cli_write_if_changed("${hostile_document}" "${hostile_text}")

# The suite built on small faulty documents and the fixtures' roster, for the end-to-end tests of
# its report.
admin_cli_add_roster(admin_cli_roster_fixture tests/fixtures/registry/roster.json)
foreach(variant faulty undecodable duplicate hostile)
  if(variant STREQUAL "duplicate")
    set(document "${duplicate_document}")
  elseif(variant STREQUAL "hostile")
    set(document "${hostile_document}")
  else()
    set(document "tests/fixtures/suite/${variant}_registry.json")
  endif()
  admin_cli_add_registry_document(admin_cli_registry_${variant} "${document}")
  admin_cli_add_suite(admin_cli_${variant} admin_cli_registry_${variant} admin_cli_roster_fixture)
  add_dependencies(admin_cli_tests admin_cli_${variant})
endforeach()
add_dependencies(admin_cli_tests admin_cli registry_tool)

# CTest labels: `end-to-end` for the tests that start a process (the built programs, the consumers
# of their output, a copy of the test program), whose suites' names end in `Run` (tests/support.hpp
# holds every test to that), `unit` for the others, `check` for the suite's own checks. A skipped
# test counts as skipped, its reason in its output. Every test has a timeout, generous enough for
# the sanitizer builds.
set(admin_cli_end_to_end_tests "*Run.*")
gtest_discover_tests(admin_cli_tests WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}" DISCOVERY_TIMEOUT 60
  TEST_FILTER "-${admin_cli_end_to_end_tests}"
  PROPERTIES LABELS unit TIMEOUT 300 SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
gtest_discover_tests(admin_cli_tests WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}" DISCOVERY_TIMEOUT 60
  TEST_FILTER "${admin_cli_end_to_end_tests}-WorkflowRun.*"
  PROPERTIES LABELS end-to-end TIMEOUT 300 SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")

# The operators' workflow in a build of its own (a configure and a build of the shipped two), with
# the time that takes.
add_test(NAME WorkflowRun.AnOperatorsEditsRebuildTheSuite COMMAND admin_cli_tests --gtest_filter=WorkflowRun.*
         WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}")
set_tests_properties(WorkflowRun.AnOperatorsEditsRebuildTheSuite PROPERTIES LABELS end-to-end TIMEOUT 1500
                     SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")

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

unset(CMAKE_RUNTIME_OUTPUT_DIRECTORY)
