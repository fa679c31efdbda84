# Tests of the readers on hostile documents and of the runner under pressure, with the two
# demonstration suites that the runner's tests start as child processes.
if(ADMIN_CLI_TESTS)
  foreach(demo runner_demo_pressure runner_demo_odd_throws)
    add_executable(${demo} tests/runner_demo/${demo}.cpp)
    target_link_libraries(${demo} PRIVATE admin_cli_core)
    admin_cli_warnings(${demo})
    add_dependencies(admin_cli_tests ${demo})
  endforeach()
  target_sources(admin_cli_tests PRIVATE
    tests/hostile_input_test.cpp
    tests/runner_pressure_test.cpp)
endif()
