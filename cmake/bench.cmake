# The decode benchmark admin_cli_bench (Google Benchmark) with its peer JSON libraries, and the two
# programs that the process-level comparison runs beside admin_cli. The peers are Debian packages,
# used by the benchmark only; bench/install-deps installs them.
find_package(benchmark REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(RapidJSON REQUIRED)
find_package(simdjson REQUIRED)
find_package(Boost 1.81 REQUIRED COMPONENTS json)
find_package(GTest REQUIRED)

add_executable(admin_cli_bench
  bench/decode_bench.cpp
  bench/allocation_counter.cpp
  bench/nlohmann_decoder.cpp
  bench/rapidjson_decoder.cpp
  bench/simdjson_decoder.cpp
  bench/boost_json_decoder.cpp)
target_include_directories(admin_cli_bench SYSTEM PRIVATE ${RAPIDJSON_INCLUDE_DIRS})
target_link_libraries(admin_cli_bench PRIVATE
  admin_cli_models admin_cli_registry
  benchmark::benchmark nlohmann_json::nlohmann_json simdjson::simdjson Boost::json)
admin_cli_warnings(admin_cli_bench)

# The process-level baselines: a program that does nothing, and three GoogleTest tests that each
# parse the embedded document with nlohmann::json.
add_executable(bench_empty_program bench/empty_program.cpp)
admin_cli_warnings(bench_empty_program)

add_executable(bench_gtest_nlohmann bench/gtest_nlohmann.cpp)
target_link_libraries(bench_gtest_nlohmann PRIVATE
  admin_cli_registry nlohmann_json::nlohmann_json GTest::gtest GTest::gtest_main)
admin_cli_warnings(bench_gtest_nlohmann)

# simdjson's on-demand front end is compiled into the caller for the instruction set that the
# compiler targets (no run-time dispatch), so its peer gets the build machine's own.
set_source_files_properties(bench/simdjson_decoder.cpp PROPERTIES COMPILE_OPTIONS "-march=native")

# The language server's speed as its client sees it, with the built registry_tool as a child.
add_executable(admin_cli_lsp_bench bench/lsp_bench.cpp)
target_link_libraries(admin_cli_lsp_bench PRIVATE admin_cli_json admin_cli_registry benchmark::benchmark)
target_compile_definitions(admin_cli_lsp_bench PRIVATE ADMIN_CLI_REGISTRY_TOOL="$<TARGET_FILE:registry_tool>")
add_dependencies(admin_cli_lsp_bench registry_tool)
admin_cli_warnings(admin_cli_lsp_bench)
