# The unit-test runner: descriptors, stops, options, threads and capture, reports.
add_library(admin_cli_runner STATIC
  src/runner/capture.cpp
  src/runner/options.cpp
  src/runner/report.cpp
  src/runner/runner.cpp
  src/runner/stop.cpp
  src/runner/xml.cpp)
target_link_libraries(admin_cli_runner PUBLIC admin_cli_json Threads::Threads)
admin_cli_warnings(admin_cli_runner)
