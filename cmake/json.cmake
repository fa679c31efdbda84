# The JSON pull reader and the reader over the structural index (value kinds, numbers, strings, skipping, positions and its own messages),
# UTF-8, and the JSON writer with the one string escaper.
add_library(admin_cli_json STATIC
  src/json/error.cpp
  src/json/span.cpp
  src/json/phrase.cpp
  src/json/reader.cpp
  src/json/structural.cpp
  src/json/indexed_reader.cpp
  src/json/writer.cpp)
target_include_directories(admin_cli_json PUBLIC "${PROJECT_SOURCE_DIR}/src")
admin_cli_warnings(admin_cli_json)
# The index writes its entries with scalar stores, one per bit; g++ otherwise packs each group of
# eight into vector inserts and one wide store, a longer chain than the stores it replaces.
set_source_files_properties(src/json/structural.cpp PROPERTIES COMPILE_OPTIONS "-fno-tree-slp-vectorize")
