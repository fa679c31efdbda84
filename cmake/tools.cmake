# The operators' companion tool; it lands in the build folder's top level beside admin_cli.
add_executable(registry_tool
  tools/registry_tool/check.cpp
  tools/registry_tool/decode.cpp
  tools/registry_tool/diff.cpp
  tools/registry_tool/format.cpp
  tools/registry_tool/io.cpp
  tools/registry_tool/lsp.cpp
  tools/registry_tool/main.cpp
  tools/registry_tool/options.cpp
  tools/registry_tool/signatures.cpp
  tools/registry_tool/week.cpp)
target_link_libraries(registry_tool PRIVATE admin_cli_lsp admin_cli_document admin_cli_services admin_cli_registry admin_cli_roster)
target_compile_definitions(registry_tool PRIVATE ADMIN_CLI_VERSION="${PROJECT_VERSION}"
                                                 ADMIN_CLI_INFORMATION_URI="${PROJECT_HOMEPAGE_URL}")
admin_cli_warnings(registry_tool)
admin_cli_static_runtime(registry_tool)

install(TARGETS registry_tool RUNTIME DESTINATION bin)
