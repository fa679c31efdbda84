# The libFuzzer targets. Every component is already built with libFuzzer's coverage hooks and the
# address and undefined sanitizers (see CMakeLists.txt); only these targets link libFuzzer.
# fuzz/run builds the seed corpus and runs a target.
set(admin_cli_fuzz_targets
  fuzz_read_restaurants admin_cli_models
  fuzz_json_value admin_cli_json
  fuzz_options admin_cli_runner
  fuzz_report admin_cli_runner
  fuzz_lsp admin_cli_lsp)
while(admin_cli_fuzz_targets)
  list(POP_FRONT admin_cli_fuzz_targets target library)
  add_executable(${target} fuzz/${target}.cpp)
  target_link_libraries(${target} PRIVATE ${library})
  target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  admin_cli_warnings(${target})
endwhile()
# The server holds documents against the roster that the build embeds, and links the embedded
# document with the suite's checks, as registry_tool does.
target_link_libraries(fuzz_lsp PRIVATE admin_cli_document admin_cli_services admin_cli_registry admin_cli_roster)
