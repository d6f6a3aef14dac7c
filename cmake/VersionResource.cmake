# The Windows resources of what ships: a version resource in Chinese (PRC),
# Unicode, version 2.0.0.0 from the project version, the icon from assets/,
# and the application manifest (cmake/corvath.manifest).
#   corvath_windows_resources(TARGET [NAME internal-name DESCRIPTION text])
# adds them to an executable; without NAME they are the launcher's
# (Corvath.exe, "CorvathLauncher", "Corvath游戏启动器"). Nothing off Windows.
function(corvath_windows_resources target)
  if(NOT WIN32)
    return()
  endif()
  cmake_parse_arguments(arg "" "NAME;DESCRIPTION" "" ${ARGN})
  set(CORVATH_RC_ICON "${PROJECT_SOURCE_DIR}/assets/app.ico")
  set(CORVATH_RC_VERSION
      "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
  set(CORVATH_RC_VERSION_TEXT
      "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
  if(arg_NAME)
    set(CORVATH_RC_INTERNAL_NAME "${arg_NAME}")
    set(CORVATH_RC_FILE_NAME "${arg_NAME}.exe")
    set(CORVATH_RC_DESCRIPTION "${arg_DESCRIPTION}")
  else()
    set(CORVATH_RC_INTERNAL_NAME "CorvathLauncher")
    set(CORVATH_RC_FILE_NAME "Corvath.exe")
    set(CORVATH_RC_DESCRIPTION "Corvath游戏启动器")
  endif()
  # The MSVC linker writes a manifest of its own and merges a .manifest
  # source into it; windres embeds ours as resource 1.
  if(MSVC)
    set(CORVATH_RC_MANIFEST "")
    target_sources(${target} PRIVATE "${PROJECT_SOURCE_DIR}/cmake/corvath.manifest")
  else()
    set(CORVATH_RC_MANIFEST
        "CREATEPROCESS_MANIFEST_RESOURCE_ID RT_MANIFEST \"${PROJECT_SOURCE_DIR}/cmake/corvath.manifest\"")
  endif()
  set(rc "${CMAKE_BINARY_DIR}/generated/${target}.rc")
  configure_file("${PROJECT_SOURCE_DIR}/cmake/version.rc.in" "${rc}" @ONLY)
  target_sources(${target} PRIVATE "${rc}")
endfunction()

if(WIN32)
  enable_language(RC)
endif()
