# The registry document as text, for registry_tool: its layout (reader and writer), the field
# forms, the conventions as findings, the record-level differences of two documents, and the
# formatter that writes any layout of a document in the document layout.

# libutf8proc (Debian's libutf8proc-dev) for the name warnings' normalization, case folding and
# categories: its static library, so that registry_tool loads no shared library.
find_path(ADMIN_CLI_UTF8PROC_INCLUDE utf8proc.h)
find_library(ADMIN_CLI_UTF8PROC_LIBRARY NAMES libutf8proc.a)
if(NOT ADMIN_CLI_UTF8PROC_INCLUDE OR NOT ADMIN_CLI_UTF8PROC_LIBRARY)
  message(FATAL_ERROR "libutf8proc not found (utf8proc.h and libutf8proc.a: apt-get install libutf8proc-dev)")
endif()
add_library(admin_cli_utf8proc STATIC IMPORTED)
set_target_properties(admin_cli_utf8proc PROPERTIES IMPORTED_LOCATION "${ADMIN_CLI_UTF8PROC_LIBRARY}")
target_include_directories(admin_cli_utf8proc SYSTEM INTERFACE "${ADMIN_CLI_UTF8PROC_INCLUDE}")
target_compile_definitions(admin_cli_utf8proc INTERFACE UTF8PROC_STATIC)

add_library(admin_cli_document STATIC
  src/document/entries.cpp
  src/document/layout.cpp
  src/document/field_forms.cpp
  src/document/conventions.cpp
  src/document/failed_checks.cpp
  src/document/findings.cpp
  src/document/judge.cpp
  src/document/fixes.cpp
  src/document/finding_forms.cpp
  src/document/annotations.cpp
  src/document/plausibility.cpp
  src/document/unicode.cpp
  src/document/diff.cpp
  src/document/format.cpp
  src/document/unified_diff.cpp
  src/document/week.cpp)
target_link_libraries(admin_cli_document PUBLIC admin_cli_models admin_cli_services admin_cli_files PRIVATE admin_cli_utf8proc)
admin_cli_warnings(admin_cli_document)
