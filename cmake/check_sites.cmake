# Run as a script at build time: finds where the check module defines its checks and writes a
# header with the full name and the span of each check function's name, so that no position in
# the check table is typed by hand.
#   cmake -DROOT=<project root> -DSOURCE=<path below ROOT> -DOUTPUT=<header> -P check_sites.cmake
#
# A check is a function defined at the start of a line as `void <name>() {` inside the file's
# `namespace admin_cli::<module path> {`; its full name is `<module path>::<name>`. The header
# declares one `runner::CheckSite` per check, named after the function, in namespace
# `admin_cli::<module path>::sites`. It is rewritten only when its content changes.
file(READ "${ROOT}/${SOURCE}" text)
if(NOT text MATCHES "\nnamespace admin_cli::([a-z_:]+) {")
  message(FATAL_ERROR "${SOURCE}: no `namespace admin_cli::...` found")
endif()
set(module "${CMAKE_MATCH_1}")
string(REGEX MATCHALL "\nvoid [a-z_0-9]+\\(\\) {" definitions "${text}")
set(sites "")
foreach(definition IN LISTS definitions)
  string(REGEX REPLACE "^\nvoid ([a-z_0-9]+).*" "\\1" name "${definition}")
  string(FIND "${text}" "${definition}" at)
  string(SUBSTRING "${text}" 0 ${at} before)
  string(REGEX MATCHALL "\n" breaks "${before}")
  list(LENGTH breaks line)
  math(EXPR line "${line} + 2")  # lines count from 1, and the match begins with the line break before
  string(LENGTH "${name}" length)
  math(EXPR end "6 + ${length}")  # the name follows "void " in column 6
  string(APPEND sites
    "inline constexpr runner::CheckSite ${name} = {\"${module}::${name}\", \"${SOURCE}\", ${line}, 6, ${end}};\n")
endforeach()
if(sites STREQUAL "")
  message(FATAL_ERROR "${SOURCE}: no check defined as `void <name>() {`")
endif()
string(CONCAT content
  "// Generated from ${SOURCE} by cmake/check_sites.cmake; do not edit.\n"
  "#pragma once\n\n#include \"runner/check.hpp\"\n\nnamespace admin_cli::${module}::sites {\n\n"
  "${sites}\n}  // namespace admin_cli::${module}::sites\n")
include("${CMAKE_CURRENT_LIST_DIR}/write_if_changed.cmake")
admin_cli_write_if_changed("${OUTPUT}" "${content}")
