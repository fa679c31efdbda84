# admin_cli_write_if_changed(<path> <text>): writes `text` to `path` unless it holds it already, so
# that what is built from the file is built again only when it changed. For configure steps and
# build-time scripts alike.
function(admin_cli_write_if_changed path text)
  if(EXISTS "${path}")
    file(READ "${path}" written)
    if(written STREQUAL text)
      return()
    endif()
  endif()
  file(WRITE "${path}" "${text}")
endfunction()
