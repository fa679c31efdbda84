# The registry document as text, for registry_tool: its layout (reader and writer), the field
# forms, the conventions as findings, the record-level differences of two documents, and the
# formatter that writes any layout of a document in the document layout.
add_library(admin_cli_document STATIC
  src/document/entries.cpp
  src/document/layout.cpp
  src/document/field_forms.cpp
  src/document/conventions.cpp
  src/document/failed_checks.cpp
  src/document/annotations.cpp
  src/document/plausibility.cpp
  src/document/unicode.cpp
  src/document/unicode_tables.cpp
  src/document/diff.cpp
  src/document/format.cpp
  src/document/unified_diff.cpp
  src/document/week.cpp)
target_link_libraries(admin_cli_document PUBLIC admin_cli_models admin_cli_services)
admin_cli_warnings(admin_cli_document)
