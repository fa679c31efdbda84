# The registry document as text: its layout, the field forms and the conventions as findings.
add_library(admin_cli_document STATIC
  src/services/registry_conventions.cpp
  src/document/diff.cpp)
target_link_libraries(admin_cli_document PUBLIC admin_cli_models admin_cli_services)
admin_cli_warnings(admin_cli_document)
