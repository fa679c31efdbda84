# The check module (loader, roster, signatures, the three checks), the embedded registry document
# and the check suite admin_cli.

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
  "${admin_cli_check_sites}")
target_include_directories(admin_cli_services PUBLIC "${PROJECT_BINARY_DIR}/generated")
target_link_libraries(admin_cli_services PUBLIC admin_cli_models admin_cli_runner)
admin_cli_warnings(admin_cli_services)

# admin_cli_add_registry_document(<target> <path>): a library that embeds the document at <path>
# and serves it through registry_document(), with its size and SHA-256 through
# registry_document_fingerprint(); editing that file re-runs CMake for the two figures and
# rebuilds this library alone.
function(admin_cli_add_registry_document target path)
  get_filename_component(ADMIN_CLI_DOCUMENT_PATH "${path}" ABSOLUTE BASE_DIR "${PROJECT_SOURCE_DIR}")
  if(NOT EXISTS "${ADMIN_CLI_DOCUMENT_PATH}")
    message(FATAL_ERROR "registry document not found: ${ADMIN_CLI_DOCUMENT_PATH}")
  endif()
  if(ADMIN_CLI_DOCUMENT_PATH MATCHES "[\"\\\\\n]")
    message(FATAL_ERROR "registry document path must not hold quotes, backslashes or line breaks: ${ADMIN_CLI_DOCUMENT_PATH}")
  endif()
  file(SIZE "${ADMIN_CLI_DOCUMENT_PATH}" ADMIN_CLI_DOCUMENT_SIZE)
  file(SHA256 "${ADMIN_CLI_DOCUMENT_PATH}" ADMIN_CLI_DOCUMENT_SHA256)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${ADMIN_CLI_DOCUMENT_PATH}")
  set(source "${PROJECT_BINARY_DIR}/generated/${target}.cpp")
  configure_file("${PROJECT_SOURCE_DIR}/src/services/registry_document.cpp.in" "${source}" @ONLY)
  set_source_files_properties("${source}" PROPERTIES OBJECT_DEPENDS "${ADMIN_CLI_DOCUMENT_PATH}")
  add_library(${target} STATIC "${source}")
  target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  admin_cli_warnings(${target})
endfunction()

admin_cli_add_registry_document(admin_cli_registry "${ADMIN_CLI_REGISTRY_DOCUMENT}")

# admin_cli_static_runtime(<target>): a shipped executable linked as a static PIE, so that starting it
# loads no shared library (the C and C++ runtimes are built in; address randomisation is kept) and
# operators can copy it alone. Not under the sanitizers, whose runtimes are shared libraries.
function(admin_cli_static_runtime target)
  if(NOT admin_cli_instrumentation AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_link_options(${target} PRIVATE -static-pie)
  endif()
endfunction()

# admin_cli_add_suite(<target> <document library>): the check suite on the given document, its
# functions in the dynamic symbol table for the names of stack traces.
function(admin_cli_add_suite target document)
  add_executable(${target} src/main.cpp)
  target_link_libraries(${target} PRIVATE admin_cli_services ${document})
  target_link_options(${target} PRIVATE -rdynamic)
  target_compile_definitions(${target} PRIVATE ADMIN_CLI_VERSION="${PROJECT_VERSION}")
  admin_cli_static_runtime(${target})
  admin_cli_warnings(${target})
endfunction()

admin_cli_add_suite(admin_cli admin_cli_registry)

install(TARGETS admin_cli RUNTIME DESTINATION bin)
