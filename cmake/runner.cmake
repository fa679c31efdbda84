# The unit-test runner and its tests.
target_sources(admin_cli_core PRIVATE
  src/runner/options.cpp
  src/runner/stop.cpp)

if(ADMIN_CLI_TESTS)
  target_sources(admin_cli_tests PRIVATE
    tests/runner_options_test.cpp)
endif()
