# Writes `body` to `path` only when it differs from what is there, so files built from a
# generated source do not rebuild for nothing.
function(vorlin_write_if_changed path body)
  if(EXISTS ${path})
    file(READ ${path} old)
    if(old STREQUAL body)
      return()
    endif()
  endif()
  file(WRITE ${path} "${body}")
endfunction()
