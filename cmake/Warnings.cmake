add_library(corvath_warnings INTERFACE)
if(MSVC)
  target_compile_options(corvath_warnings INTERFACE /W4 /utf-8 $<$<BOOL:${CORVATH_WERROR}>:/WX>)
else()
  target_compile_options(corvath_warnings INTERFACE -Wall -Wextra -Wpedantic
                         $<$<BOOL:${CORVATH_WERROR}>:-Werror>)
endif()

if(CORVATH_SANITIZE AND NOT MSVC)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(CORVATH_TSAN AND NOT MSVC)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# Everything is built for coverage feedback; only the fuzz targets get the
# fuzzer's main (-fsanitize=fuzzer, core/fuzz).
if(CORVATH_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "CORVATH_FUZZ needs clang: -DCMAKE_CXX_COMPILER=clang++")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# The tests' own sources need no optimisation; only the code under test does.
# ./test sets this to -O0 for its sanitizer builds, which compiles the test
# files in about half the time. Each tests folder calls corvath_test_folder()
# first; empty (the default) leaves the build type's flags alone.
set(CORVATH_TEST_OPTIMIZE "" CACHE STRING
    "Optimisation flag for test sources only (e.g. -O0); empty: the build type's")
macro(corvath_test_folder)
  if(CORVATH_TEST_OPTIMIZE)
    add_compile_options(${CORVATH_TEST_OPTIMIZE})
  endif()
endmacro()

# GCC 12 takes std::string copies for overlapping ones at -O2 and above (its
# bug 105329) and would fail -Werror builds such as the MinGW-w64 Release.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(corvath_warnings INTERFACE -Wno-restrict)
endif()
