# The cross-build of the operating-system layer: core/platform, the tests'
# shared helpers (child processes, temporary folders) and the tests of both,
# GoogleTest compiled from source (Debian's googletest package under
# /usr/src/googletest), every *_windows.cpp of the tree compiled as a check.
set(CORVATH_GTEST_SOURCE "/usr/src/googletest" CACHE PATH "GoogleTest source tree")

if(CORVATH_BUILD_TESTS)
  enable_testing()
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  add_subdirectory(${CORVATH_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  include(${CMAKE_CURRENT_LIST_DIR}/TestDiscovery.cmake)
endif()

add_subdirectory(core/platform)
if(CORVATH_BUILD_TESTS)
  add_subdirectory(core/tests/support)
endif()

# Windows-only code must stay free of Qt and third-party headers; compiling
# each *_windows.cpp with only the modules' public headers proves it.
file(GLOB_RECURSE CORVATH_WINDOWS_SOURCES CONFIGURE_DEPENDS
     ${PROJECT_SOURCE_DIR}/core/*_windows.cpp ${PROJECT_SOURCE_DIR}/launcher/*_windows.cpp
     ${PROJECT_SOURCE_DIR}/skin/*_windows.cpp ${PROJECT_SOURCE_DIR}/register_api/*_windows.cpp
     ${PROJECT_SOURCE_DIR}/tools/*_windows.cpp)
file(GLOB CORVATH_PUBLIC_INCLUDES LIST_DIRECTORIES true
     ${PROJECT_SOURCE_DIR}/core/*/include ${PROJECT_SOURCE_DIR}/launcher/include
     ${PROJECT_SOURCE_DIR}/skin/include ${PROJECT_SOURCE_DIR}/register_api/include)
add_library(corvath_windows_sources OBJECT ${CORVATH_WINDOWS_SOURCES})
target_include_directories(corvath_windows_sources PRIVATE ${CORVATH_PUBLIC_INCLUDES})
target_link_libraries(corvath_windows_sources PRIVATE corvath_warnings)
