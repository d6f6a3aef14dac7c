find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
if(NOT CORVATH_ENGINE_ONLY)
  find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Test)
endif()

# Debian's libzip CMake package points at a zipcmp binary that is not
# installed, so libzip comes through pkg-config instead.
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)

if(CORVATH_BUILD_TESTS)
  find_package(GTest REQUIRED)
  # cpp-httplib is a compiled library on Debian: its header must see the same
  # feature definitions the library was built with, or the server types differ.
  pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  find_package(benchmark QUIET)
endif()
