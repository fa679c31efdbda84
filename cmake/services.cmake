# The check module (loader, roster reader, signatures, the three checks), the embedded registry
# document, the roster table and the check suite admin_cli.

# The checks' names and positions, found by the build in the check module's source.
set(admin_cli_check_sites "${PROJECT_BINARY_DIR}/generated/services/check_sites.hpp")
add_custom_command(
  OUTPUT "${admin_cli_check_sites}"
  COMMAND "${CMAKE_COMMAND}" -DROOT=${PROJECT_SOURCE_DIR} -DSOURCE=src/services/restaurant.cpp
          -DOUTPUT=${admin_cli_check_sites} -P "${PROJECT_SOURCE_DIR}/cmake/check_sites.cmake"
  DEPENDS src/services/restaurant.cpp cmake/check_sites.cmake
  COMMENT "Finding the checks in src/services/restaurant.cpp"
  VERBATIM)

add_library(admin_cli_services STATIC
  src/services/restaurant.cpp
  src/services/roster.cpp
  "${admin_cli_check_sites}")
target_include_directories(admin_cli_services PUBLIC "${PROJECT_BINARY_DIR}/generated")
target_link_libraries(admin_cli_services PUBLIC admin_cli_models admin_cli_runner)
admin_cli_warnings(admin_cli_services)

# admin_cli_operator_file(<variable> <path> <what>): sets <variable> to the absolute path of an
# operator data file (relative paths count from the project root), which must exist, and to its
# SHA-256 in <variable>_SHA256; CMake runs again when the file changes.
function(admin_cli_operator_file variable path what)
  get_filename_component(absolute "${path}" ABSOLUTE BASE_DIR "${PROJECT_SOURCE_DIR}")
  if(NOT EXISTS "${absolute}")
    message(FATAL_ERROR "${what} not found: ${absolute}")
  endif()
  file(SHA256 "${absolute}" sha256)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${absolute}")
  set(${variable} "${absolute}" PARENT_SCOPE)
  set(${variable}_SHA256 "${sha256}" PARENT_SCOPE)
endfunction()

# admin_cli_add_registry_document(<target> <path>): a library that embeds the document at <path>
# and serves it through registry_document(), with its size and SHA-256 through
# registry_document_fingerprint(); editing that file re-runs CMake for the two figures and
# rebuilds this library alone. Sets <target>_FILE to the document's absolute path.
function(admin_cli_add_registry_document target path)
  admin_cli_operator_file(ADMIN_CLI_DOCUMENT_PATH "${path}" "registry document")
  if(ADMIN_CLI_DOCUMENT_PATH MATCHES "[\"\\\\\n]")
    message(FATAL_ERROR "registry document path must not hold quotes, backslashes or line breaks: ${ADMIN_CLI_DOCUMENT_PATH}")
  endif()
  file(SIZE "${ADMIN_CLI_DOCUMENT_PATH}" ADMIN_CLI_DOCUMENT_SIZE)
  set(ADMIN_CLI_DOCUMENT_SHA256 "${ADMIN_CLI_DOCUMENT_PATH_SHA256}")
  set(source "${PROJECT_BINARY_DIR}/generated/${target}.cpp")
  configure_file("${PROJECT_SOURCE_DIR}/src/services/registry_document.cpp.in" "${source}" @ONLY)
  set_source_files_properties("${source}" PROPERTIES OBJECT_DEPENDS "${ADMIN_CLI_DOCUMENT_PATH}")
  add_library(${target} STATIC "${source}")
  target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  admin_cli_warnings(${target})
  set(${target}_FILE "${ADMIN_CLI_DOCUMENT_PATH}" PARENT_SCOPE)
endfunction()

admin_cli_add_registry_document(admin_cli_registry "${ADMIN_CLI_REGISTRY_DOCUMENT}")

# The build step that reads a roster file and writes the source of kRoster (tools/roster_table.cpp).
add_executable(roster_table tools/roster_table.cpp)
target_link_libraries(roster_table PRIVATE admin_cli_services admin_cli_files)
set_target_properties(roster_table PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/generated")
admin_cli_warnings(roster_table)

# admin_cli_add_roster(<target> <path>): a library that holds the roster file at <path> as the
# constant table kRoster, with the file's SHA-256 through roster_sha256(). A roster that breaks its
# form stops the build with `PATH:LINE:COLUMN: message` (PATH relative to the project root when it
# lies below it); editing the file re-runs CMake for the hash and rebuilds this library alone.
# Sets <target>_FILE to the roster's absolute path.
function(admin_cli_add_roster target path)
  admin_cli_operator_file(roster "${path}" "roster")
  set(sha256 "${roster_SHA256}")
  file(RELATIVE_PATH shown "${PROJECT_SOURCE_DIR}" "${roster}")
  if(shown MATCHES "^\\.\\./")
    set(shown "${roster}")
  endif()
  set(source "${PROJECT_BINARY_DIR}/generated/${target}.cpp")
  add_custom_command(
    OUTPUT "${source}"
    COMMAND roster_table "${roster}" "${shown}" "${sha256}" "${source}"
    DEPENDS "${roster}" roster_table
    COMMENT "Reading the roster ${shown}"
    VERBATIM)
  add_library(${target} STATIC "${source}")
  # The table needs the check module's declarations, not its library: the suites link that first.
  target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}/src" "${PROJECT_BINARY_DIR}/generated")
  add_dependencies(${target} admin_cli_services)
  admin_cli_warnings(${target})
  set(${target}_FILE "${roster}" PARENT_SCOPE)
endfunction()

admin_cli_add_roster(admin_cli_roster "${ADMIN_CLI_ROSTER}")

# admin_cli_static_runtime(<target>): a shipped executable linked as a static PIE, so that starting it
# loads no shared library (the C and C++ runtimes are built in; address randomisation is kept) and
# operators can copy it alone. Not under the sanitizers, whose runtimes are shared libraries.
function(admin_cli_static_runtime target)
  if(NOT admin_cli_instrumentation AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_link_options(${target} PRIVATE -static-pie)
  endif()
endfunction()

# admin_cli_add_suite(<target> <document library> <roster library>): the check suite on the given
# document and roster, its functions in the dynamic symbol table for the names of stack traces.
function(admin_cli_add_suite target document roster)
  add_executable(${target} src/main.cpp)
  target_link_libraries(${target} PRIVATE admin_cli_services ${document} ${roster})
  target_link_options(${target} PRIVATE -rdynamic)
  target_compile_definitions(${target} PRIVATE ADMIN_CLI_VERSION="${PROJECT_VERSION}")
  admin_cli_static_runtime(${target})
  admin_cli_warnings(${target})
endfunction()

admin_cli_add_suite(admin_cli admin_cli_registry admin_cli_roster)

install(TARGETS admin_cli RUNTIME DESTINATION bin)
