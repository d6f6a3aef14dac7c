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
