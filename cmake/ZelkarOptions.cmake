# Warnings for all of the project's own code. They are errors in the project's own checks
# (scripts/test.sh turns ZELKAR_WERROR on), never in a user's or packager's build, where a newer
# compiler's new warning must not stop the build.
option(ZELKAR_WERROR "Treat compiler warnings as errors" OFF)
add_compile_options(-Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
if(ZELKAR_WERROR)
  add_compile_options(-Werror)
endif()

if(ZELKAR_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()

# The fuzz build: clang's libFuzzer coverage instrumentation in every library; the fuzz targets
# alone link libFuzzer itself (tests/fuzz).
if(ZELKAR_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "ZELKAR_FUZZ needs clang: configure with CC=clang CXX=clang++")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
