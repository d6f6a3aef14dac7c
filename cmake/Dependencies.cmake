find_package(Threads REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
if(NOT CORVATH_ENGINE_ONLY AND NOT CORVATH_TOOLS_ONLY)
  find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Test)
endif()

# libzstd (published patches) comes the same ways as libzip.
# Debian's libzip CMake package points at a zipcmp binary that is not
# installed, so libzip comes through pkg-config there. Windows (vcpkg, or the
# MinGW-w64 prefix of tools/windows/deps.sh) has no pkg-config but complete
# CMake packages; the same target names serve both. A static libzip needs
# zlib found first.
# cpp-httplib is a compiled library on Debian: its header must see the same
# feature definitions the library was built with, or the server types differ.
# The tests' fake servers and the demo registration service use it; the demo
# service keeps its accounts in SQLite and is built on Linux only. The
# tools-only build needs neither, and takes cpp-httplib for the network tests
# when it is there.
set(CORVATH_NEED_HTTPLIB ON)
if(CORVATH_TOOLS_ONLY)
  set(CORVATH_NEED_HTTPLIB OFF)
endif()
if(WIN32)
  find_package(ZLIB REQUIRED)
  find_package(libzip CONFIG REQUIRED GLOBAL)
  add_library(PkgConfig::LIBZIP ALIAS libzip::zip)
  # zstd's CMake package names its static library zstd::libzstd_static
  # (the MinGW-w64 prefix) or, in newer releases and vcpkg, zstd::libzstd.
  find_package(zstd CONFIG REQUIRED GLOBAL)
  if(TARGET zstd::libzstd_static)
    add_library(PkgConfig::ZSTD ALIAS zstd::libzstd_static)
  else()
    add_library(PkgConfig::ZSTD ALIAS zstd::libzstd)
  endif()
  find_package(httplib CONFIG QUIET GLOBAL)
  if(httplib_FOUND)
    add_library(PkgConfig::HTTPLIB ALIAS httplib::httplib)
  else()
    # The MinGW-w64 prefix holds the header alone.
    find_path(CORVATH_HTTPLIB_INCLUDE httplib.h)
    if(CORVATH_HTTPLIB_INCLUDE)
      add_library(PkgConfig::HTTPLIB INTERFACE IMPORTED GLOBAL)
      target_include_directories(PkgConfig::HTTPLIB INTERFACE ${CORVATH_HTTPLIB_INCLUDE})
      target_compile_definitions(PkgConfig::HTTPLIB INTERFACE CPPHTTPLIB_OPENSSL_SUPPORT)
      target_link_libraries(PkgConfig::HTTPLIB INTERFACE OpenSSL::SSL OpenSSL::Crypto ws2_32
                                                         crypt32 Threads::Threads)
    elseif(CORVATH_NEED_HTTPLIB)
      message(FATAL_ERROR "cpp-httplib not found (vcpkg: cpp-httplib)")
    endif()
  endif()
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
  pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET libzstd)
  if(CORVATH_NEED_HTTPLIB)
    pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  else()
    pkg_check_modules(HTTPLIB QUIET IMPORTED_TARGET cpp-httplib)
  endif()
  if(NOT CORVATH_TOOLS_ONLY AND NOT CORVATH_ENGINE_ONLY)
    pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
  endif()
endif()

if(CORVATH_BUILD_TESTS)
  find_package(GTest REQUIRED)
  find_package(benchmark QUIET)
endif()
