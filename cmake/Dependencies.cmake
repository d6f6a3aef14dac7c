find_package(Threads REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
if(NOT CORVATH_ENGINE_ONLY)
  find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Test)
endif()

# Debian's libzip CMake package points at a zipcmp binary that is not
# installed, so libzip comes through pkg-config there. Windows (vcpkg) has no
# pkg-config but complete CMake packages; the same target names serve both.
# cpp-httplib is a compiled library on Debian: its header must see the same
# feature definitions the library was built with, or the server types differ.
# The tests' fake servers and the demo registration service use it; the demo
# service keeps its accounts in SQLite.
if(WIN32)
  find_package(libzip CONFIG REQUIRED GLOBAL)
  add_library(PkgConfig::LIBZIP ALIAS libzip::zip)
  find_package(httplib CONFIG REQUIRED GLOBAL)
  add_library(PkgConfig::HTTPLIB ALIAS httplib::httplib)
  find_package(unofficial-sqlite3 CONFIG REQUIRED GLOBAL)
  add_library(PkgConfig::SQLITE3 ALIAS unofficial::sqlite3::sqlite3)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
  pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
endif()

if(CORVATH_BUILD_TESTS)
  find_package(GTest REQUIRED)
  find_package(benchmark QUIET)
endif()
