# The Windows version resource of the launcher (Chinese (PRC), Unicode,
# version 2.0.0.0 from the project version) with the icon from assets/.
# corvath_version_resource(VAR) writes the .rc into the build folder and puts
# its path into VAR, for add_executable of a WIN32 target.
function(corvath_version_resource out_var)
  set(CORVATH_RC_ICON "${PROJECT_SOURCE_DIR}/assets/app.ico")
  set(CORVATH_RC_VERSION
      "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
  set(CORVATH_RC_VERSION_TEXT
      "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
  set(rc "${CMAKE_BINARY_DIR}/generated/corvath.rc")
  configure_file("${PROJECT_SOURCE_DIR}/cmake/version.rc.in" "${rc}" @ONLY)
  set(${out_var} "${rc}" PARENT_SCOPE)
endfunction()

if(WIN32)
  enable_language(RC)
endif()
