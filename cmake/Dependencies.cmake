find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Test)

# Debian's libzip CMake package points at a zipcmp binary that is not
# installed, so libzip comes through pkg-config instead.
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
# The demo registration service keeps its accounts in SQLite.
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
# cpp-httplib is a compiled library on Debian: its header must see the same
# feature definitions the library was built with, or the server types differ.
# The tests' fake servers and the demo registration service use it.
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)

if(CORVATH_BUILD_TESTS)
  find_package(GTest REQUIRED)
  find_package(benchmark QUIET)
endif()
