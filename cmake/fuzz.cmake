# The libFuzzer targets (clang only): fuzz_read_restaurants, fuzz_json_value, fuzz_options.
# They link a library of their own built from the sources they test, compiled with the same
# coverage and sanitizer instrumentation; only the fuzz targets link libFuzzer. The rest of the
# runner (and the suite built on it) needs std::source_location, which clang 14 cannot compile
# against libstdc++ 12, so in this build those targets are left out of `all`.
# fuzz/run builds the seed corpus and runs a target.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "ADMIN_CLI_FUZZ needs clang (configure with -DCMAKE_CXX_COMPILER=clang++)")
endif()

set(admin_cli_fuzz_flags -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)

add_library(admin_cli_fuzz_core STATIC
  src/json/error.cpp
  src/json/reader.cpp
  src/json/writer.cpp
  src/models/restaurant.cpp
  src/models/restaurant_json.cpp
  src/runner/options.cpp)
target_include_directories(admin_cli_fuzz_core PUBLIC "${PROJECT_SOURCE_DIR}/src")
target_compile_options(admin_cli_fuzz_core PUBLIC ${admin_cli_fuzz_flags})
target_link_options(admin_cli_fuzz_core INTERFACE -fsanitize=fuzzer,address,undefined)
admin_cli_warnings(admin_cli_fuzz_core)

foreach(target fuzz_read_restaurants fuzz_json_value fuzz_options)
  add_executable(${target} fuzz/${target}.cpp)
  target_link_libraries(${target} PRIVATE admin_cli_fuzz_core)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}")
  admin_cli_warnings(${target})
endforeach()

set_target_properties(admin_cli_core admin_cli_document admin_cli registry_tool PROPERTIES EXCLUDE_FROM_ALL ON)
