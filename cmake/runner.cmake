# The unit-test runner and its tests.
target_sources(admin_cli_core PRIVATE
  src/runner/stop.cpp)
