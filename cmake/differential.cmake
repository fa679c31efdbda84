# The differential test of the JSON reader against nlohmann::json and rapidjson, test-only
# dependencies from Debian's packages (nlohmann-json3-dev, rapidjson-dev). Left out, with a
# note, when either is missing.
if(ADMIN_CLI_TESTS)
  find_package(nlohmann_json 3 QUIET)
  find_package(RapidJSON QUIET)
  if(nlohmann_json_FOUND AND RapidJSON_FOUND)
    target_sources(admin_cli_tests PRIVATE tests/json_differential_test.cpp)
    target_link_libraries(admin_cli_tests PRIVATE nlohmann_json::nlohmann_json)
    target_include_directories(admin_cli_tests SYSTEM PRIVATE ${RAPIDJSON_INCLUDE_DIRS})
    if(ADMIN_CLI_SANITIZE MATCHES "undefined")
      # rapidjson 1.1 itself has undefined behaviour on some numbers (clz of zero in
      # internal/diyfp.h); the peers are not under test, so this file goes without that sanitizer.
      set_source_files_properties(tests/json_differential_test.cpp PROPERTIES COMPILE_OPTIONS "-fno-sanitize=undefined")
    endif()
  else()
    message(STATUS "JSON differential test left out: install nlohmann-json3-dev and rapidjson-dev")
  endif()
endif()
