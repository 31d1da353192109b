# Warnings for our own targets (applied per target by ferro_apply_warnings).
set(FERRO_WARNINGS
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align
  -Woverloaded-virtual -Wnull-dereference -Wformat=2 -Wimplicit-fallthrough
  -Wno-missing-field-initializers)
function(ferro_apply_warnings target)
  target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${FERRO_WARNINGS}>)
endfunction()
# CI builds with warnings as errors (scripts/test.sh passes FERRO_WERROR from the
# environment; .ci/run sets it), so a warning cannot land unnoticed.
option(FERRO_WERROR "Treat compiler warnings as errors" OFF)
if(FERRO_WERROR)
  list(APPEND FERRO_WARNINGS -Werror)
endif()
