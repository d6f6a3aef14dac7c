# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (the posix
# threads flavour, which std::thread needs). Everything is linked statically
# so the executables run under Wine, or on Windows, without the MinGW runtime
# DLLs. Libraries come from the MinGW system folder and from the prefixes
# given in CMAKE_FIND_ROOT_PATH (tools/windows/deps.sh and qt.sh build them;
# the project finds them on its own, see cmake/MingwPrefix.cmake).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CORVATH_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${CORVATH_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${CORVATH_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${CORVATH_MINGW_PREFIX}-windres)

list(APPEND CMAKE_FIND_ROOT_PATH /usr/${CORVATH_MINGW_PREFIX})
list(REMOVE_DUPLICATES CMAKE_FIND_ROOT_PATH)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
