# The language server of registry documents: the base protocol, position encodings, JSON-RPC
# messages, and the session with one handler per method; registry_tool's `lsp` runs it.
add_library(admin_cli_lsp STATIC
  src/lsp/positions.cpp
  src/lsp/transport.cpp
  src/lsp/protocol.cpp
  src/lsp/diagnostics.cpp
  src/lsp/edits.cpp
  src/lsp/server.cpp
  src/lsp/documents.cpp
  src/lsp/editing.cpp
  src/lsp/reading.cpp)
target_link_libraries(admin_cli_lsp PUBLIC admin_cli_document)
admin_cli_warnings(admin_cli_lsp)
