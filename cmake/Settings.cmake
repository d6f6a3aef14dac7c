# Built-in endpoints and the community group number. Operators override them
# at configure time (-DCORVATH_DEFAULT_BASE_URL=...); the defaults stay on
# reserved example domains so no build ever talks to a real host by accident.
set(CORVATH_DEFAULT_BASE_URL "https://corvath.example/patch" CACHE STRING
    "Patch base URL used when neither the environment nor updater.ini names one")
set(CORVATH_CLIENT_ZIP_URL "http://192.0.2.10/downloads/corvath-world-client.zip" CACHE STRING
    "Full-client archive, addressed by the download server's network address")
set(CORVATH_CLIENT_ZIP_HOST "corvath.example" CACHE STRING
    "Host name sent with every full-client archive request")
set(CORVATH_SITE_URL "https://corvath.example/" CACHE STRING
    "The game web site's root page")
set(CORVATH_API_HTTPS "https://corvath.example" CACHE STRING
    "Registration interface over HTTPS")
set(CORVATH_API_HTTP "http://corvath.example" CACHE STRING
    "Registration interface over plain HTTP")
set(CORVATH_QQ_GROUP "123456789" CACHE STRING
    "Community (QQ) group number")

if(NOT CORVATH_QQ_GROUP MATCHES "^[0-9]+$")
  message(FATAL_ERROR "CORVATH_QQ_GROUP must be decimal digits, got '${CORVATH_QQ_GROUP}'")
endif()

set(CORVATH_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/settings.h.in
               ${CORVATH_GENERATED_DIR}/corvath/settings.h @ONLY)

add_library(corvath_settings INTERFACE)
target_include_directories(corvath_settings INTERFACE ${CORVATH_GENERATED_DIR})
