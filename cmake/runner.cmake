# The unit-test runner: descriptors, stops and their stack traces, options, threads and capture,
# reports.

# GCC's libbacktrace, shipped with the compiler (libgcc-12-dev): its static library and header in
# GCC's own library folder. The header is copied into the build folder so that a compiler other
# than GCC sees it without the rest of GCC's own headers.
execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -print-file-name=libbacktrace.a
                OUTPUT_VARIABLE admin_cli_libbacktrace OUTPUT_STRIP_TRAILING_WHITESPACE)
get_filename_component(admin_cli_libbacktrace_dir "${admin_cli_libbacktrace}" DIRECTORY)
if(NOT IS_ABSOLUTE "${admin_cli_libbacktrace}" OR NOT EXISTS "${admin_cli_libbacktrace}"
   OR NOT EXISTS "${admin_cli_libbacktrace_dir}/include/backtrace.h")
  message(FATAL_ERROR "GCC's libbacktrace not found (libbacktrace.a and include/backtrace.h in the compiler's "
                      "library folder): install libgcc-12-dev")
endif()
configure_file("${admin_cli_libbacktrace_dir}/include/backtrace.h" "${PROJECT_BINARY_DIR}/libbacktrace/backtrace.h"
               COPYONLY)
add_library(admin_cli_libbacktrace STATIC IMPORTED)
set_target_properties(admin_cli_libbacktrace PROPERTIES IMPORTED_LOCATION "${admin_cli_libbacktrace}")

include("${CMAKE_CURRENT_LIST_DIR}/command_line.cmake")

add_library(admin_cli_runner STATIC
  src/runner/backtrace.cpp
  src/runner/capture.cpp
  src/runner/execution.cpp
  src/runner/listing.cpp
  src/runner/options.cpp
  src/runner/processors.cpp
  src/runner/report.cpp
  src/runner/runner.cpp
  src/runner/schedule.cpp
  src/runner/standard_descriptors.cpp
  src/runner/stop.cpp
  src/runner/xml.cpp)
target_include_directories(admin_cli_runner SYSTEM PRIVATE "${PROJECT_BINARY_DIR}/libbacktrace")
target_link_libraries(admin_cli_runner PUBLIC admin_cli_json Threads::Threads ${CMAKE_DL_LIBS} admin_cli_command_line
                      PRIVATE admin_cli_libbacktrace)
admin_cli_warnings(admin_cli_runner)
