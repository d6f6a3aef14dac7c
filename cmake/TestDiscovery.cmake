# gtest_discover_tests for every test suite. Discovery runs each test
# executable at build time, which a cross-build cannot do: there CTest runs
# each one whole instead, through CMAKE_CROSSCOMPILING_EMULATOR (wine).
include(GoogleTest)
if(CMAKE_CROSSCOMPILING)
  macro(gtest_discover_tests target)
    add_test(NAME ${target} COMMAND ${target})
  endmacro()
endif()
