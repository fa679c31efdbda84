# The unit-test runner and its tests.
target_sources(admin_cli_core PRIVATE
  src/runner/capture.cpp
  src/runner/options.cpp
  src/runner/report.cpp
  src/runner/runner.cpp
  src/runner/stop.cpp
  src/runner/xml.cpp)

if(ADMIN_CLI_TESTS)
  # Demonstration suites that the runner's end-to-end tests start as child processes.
  foreach(demo runner_demo runner_demo_outcomes runner_demo_chatty runner_demo_timing)
    add_executable(${demo} tests/runner_demo/${demo}.cpp)
    target_link_libraries(${demo} PRIVATE admin_cli_core)
    admin_cli_warnings(${demo})
    add_dependencies(admin_cli_tests ${demo})
  endforeach()
  target_sources(admin_cli_tests PRIVATE
    tests/runner_options_test.cpp
    tests/runner_report_test.cpp
    tests/runner_run_test.cpp
    tests/runner_xml_test.cpp)
endif()
