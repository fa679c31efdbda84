# Run as a script after the suite is built: lists its checks and writes one CTest test per check,
# run with --exact. A renamed check would select nothing, so "running 0 tests" fails the test.
#   cmake -DSUITE=<executable> -DOUTPUT=<file> -P discover_checks.cmake
execute_process(COMMAND "${SUITE}" --list
  OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${SUITE} --list failed with status ${status}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(content "")
foreach(line IN LISTS lines)
  if(line MATCHES "^(.+): test$")
    set(name "${CMAKE_MATCH_1}")
    string(APPEND content
      "add_test([==[${name}]==] [==[${SUITE}]==] --exact [==[${name}]==])\n"
      "set_tests_properties([==[${name}]==] PROPERTIES FAIL_REGULAR_EXPRESSION \"running 0 tests\" LABELS check TIMEOUT 60)\n")
  endif()
endforeach()
if(content STREQUAL "")
  message(FATAL_ERROR "${SUITE} --list named no check")
endif()
file(WRITE "${OUTPUT}" "${content}")
