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
