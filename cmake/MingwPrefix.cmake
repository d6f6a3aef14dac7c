# The MinGW-w64 cross-build finds its libraries in the prefixes that
# tools/windows/deps.sh (OpenSSL, curl, libzip, zstd, zlib, GoogleTest,
# cpp-httplib, nlohmann-json) and tools/windows/qt.sh (static qtbase) keep in
# the cache outside the checkout. Without the Qt prefix only the engine and
# the tools are built.
function(corvath_cached_prefix script out_var)
  execute_process(COMMAND ${PROJECT_SOURCE_DIR}/tools/windows/${script} --path
                  OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE missing ERROR_QUIET)
  if(missing)
    set(path "")
  endif()
  set(${out_var} "${path}" PARENT_SCOPE)
endfunction()

if(NOT CORVATH_MINGW_DEPS)
  corvath_cached_prefix(deps.sh found)
  if(NOT found)
    message(FATAL_ERROR "The MinGW-w64 libraries are not built yet: run tools/windows/deps.sh "
                        "(or set CORVATH_MINGW_DEPS to a prefix of your own)")
  endif()
  set(CORVATH_MINGW_DEPS "${found}" CACHE PATH "Prefix of the MinGW-w64 libraries" FORCE)
endif()
if(NOT CORVATH_MINGW_QT AND NOT CORVATH_TOOLS_ONLY)
  corvath_cached_prefix(qt.sh found)
  if(found)
    set(CORVATH_MINGW_QT "${found}" CACHE PATH "Prefix of the MinGW-w64 static qtbase" FORCE)
  endif()
endif()

list(PREPEND CMAKE_FIND_ROOT_PATH ${CORVATH_MINGW_DEPS})
if(CORVATH_MINGW_QT AND NOT CORVATH_TOOLS_ONLY)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${CORVATH_MINGW_QT})
elseif(NOT CORVATH_TOOLS_ONLY)
  message(STATUS "No MinGW-w64 Qt (tools/windows/qt.sh): building the engine and the tools only")
  set(CORVATH_TOOLS_ONLY ON)
endif()

# The static libraries, never the import libraries of DLLs.
set(OPENSSL_USE_STATIC_LIBS ON)
set(CURL_USE_STATIC_LIBS ON)
