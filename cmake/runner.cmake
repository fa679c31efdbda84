# The unit-test runner: descriptors, stops and their stack traces, options, threads and capture,
# reports.
add_library(admin_cli_runner STATIC
  src/runner/backtrace.cpp
  src/runner/capture.cpp
  src/runner/options.cpp
  src/runner/report.cpp
  src/runner/runner.cpp
  src/runner/stop.cpp
  src/runner/xml.cpp)
target_link_libraries(admin_cli_runner PUBLIC admin_cli_json Threads::Threads ${CMAKE_DL_LIBS})
admin_cli_warnings(admin_cli_runner)
