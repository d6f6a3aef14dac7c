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
set(CORVATH_API_HTTPS "https://corvath.example/api/account/register" CACHE STRING
    "Registration interface over HTTPS, the only one registration uses")
set(CORVATH_API_HTTP "http://corvath.example/api/account/register" CACHE STRING
    "Registration interface over plain HTTP, for the connectivity self-test only")
# Empty in every build that ships. The demo sets it to the certificate of its
# own registration service; the file's path is compiled in, so nothing at run
# time can add another trusted authority.
set(CORVATH_API_EXTRA_CA_FILE "" CACHE FILEPATH
    "Demo builds only: PEM file of one more authority trusted for registration")
# Empty: the launcher trusts the manifest as it comes, as builds always have.
# With keys set it accepts only a manifest (and an archive statement) signed
# by one of them, and never one older than it accepted before.
set(CORVATH_MANIFEST_KEYS "" CACHE STRING
    "Comma-separated base64 Ed25519 public keys that sign the patch manifest")
# Empty: the launcher takes only manifests that name no channel. Set, it
# takes only manifests published with `corvath-mkmanifest --channel` and this
# name, so a manifest signed for a test server or another region cannot be
# served to its players.
set(CORVATH_MANIFEST_CHANNEL "" CACHE STRING
    "Channel of the signed manifests this launcher takes (empty: none)")
set(CORVATH_MANIFEST_MIN_SERIAL "0" CACHE STRING
    "Lowest manifest serial a launcher with keys takes, even on a new install")
# More patch base URLs, tried in order when the base URL fails, and more
# URLs of the full-client archive. Comma-separated http:// or https:// URLs.
set(CORVATH_MIRRORS "" CACHE STRING
    "Comma-separated patch mirror base URLs tried after the base URL")
set(CORVATH_CLIENT_ZIP_MIRRORS "" CACHE STRING
    "Comma-separated further URLs of the full-client archive")
option(CORVATH_ALLOW_UNSIGNED
       "Allow a build other than Debug without CORVATH_MANIFEST_KEYS (tests, benchmarks)" OFF)
option(CORVATH_DEMO "The demo build of ./run, which may trust CORVATH_API_EXTRA_CA_FILE" OFF)
set(CORVATH_QQ_GROUP "123456789" CACHE STRING
    "Community (QQ) group number")

if(NOT CORVATH_QQ_GROUP MATCHES "^[0-9]+$")
  message(FATAL_ERROR "CORVATH_QQ_GROUP must be decimal digits, got '${CORVATH_QQ_GROUP}'")
endif()

if(NOT CORVATH_MANIFEST_CHANNEL MATCHES "^([A-Za-z0-9][A-Za-z0-9._-]*)?$")
  message(FATAL_ERROR "CORVATH_MANIFEST_CHANNEL must be letters, digits, '.', '_' or '-' "
                      "(as given to corvath-mkmanifest --channel), got '${CORVATH_MANIFEST_CHANNEL}'")
endif()
string(LENGTH "${CORVATH_MANIFEST_CHANNEL}" channel_length)
if(channel_length GREATER 64)
  message(FATAL_ERROR "CORVATH_MANIFEST_CHANNEL must be at most 64 characters long")
endif()
if(NOT CORVATH_MANIFEST_MIN_SERIAL MATCHES "^[0-9]+$")
  message(FATAL_ERROR "CORVATH_MANIFEST_MIN_SERIAL must be a whole number, got "
                      "'${CORVATH_MANIFEST_MIN_SERIAL}'")
endif()
# Written into C++ as it stands: no leading zero (octal there), and nineteen
# digits at most, which always fit the 64-bit serial.
string(REGEX REPLACE "^0+([0-9])" "\\1" CORVATH_MANIFEST_MIN_SERIAL_NUMBER
       "${CORVATH_MANIFEST_MIN_SERIAL}")
string(LENGTH "${CORVATH_MANIFEST_MIN_SERIAL_NUMBER}" min_serial_length)
if(min_serial_length GREATER 19)
  message(FATAL_ERROR "CORVATH_MANIFEST_MIN_SERIAL must have at most 19 digits")
endif()

foreach(scheme IN ITEMS HTTPS HTTP)
  string(TOLOWER ${scheme} prefix)
  # Earlier builds kept only the host here; carry such a cache over.
  if(CORVATH_API_${scheme} MATCHES "^${prefix}://[^/]+/?$")
    string(REGEX REPLACE "/$" "" host_only "${CORVATH_API_${scheme}}")
    get_property(doc CACHE CORVATH_API_${scheme} PROPERTY HELPSTRING)
    set(CORVATH_API_${scheme} "${host_only}/api/account/register" CACHE STRING "${doc}" FORCE)
  endif()
  if(NOT CORVATH_API_${scheme} MATCHES "^${prefix}://[^/]+/api/account/register$")
    message(FATAL_ERROR "CORVATH_API_${scheme} must be a ${prefix}:// URL of the path "
                        "/api/account/register, got '${CORVATH_API_${scheme}}'")
  endif()
endforeach()

if(CORVATH_API_EXTRA_CA_FILE AND NOT IS_ABSOLUTE "${CORVATH_API_EXTRA_CA_FILE}")
  message(FATAL_ERROR "CORVATH_API_EXTRA_CA_FILE must be an absolute path")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/ShippingChecks.cmake)

set(CORVATH_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/settings.h.in
               ${CORVATH_GENERATED_DIR}/corvath/settings.h @ONLY)

add_library(corvath_settings INTERFACE)
target_include_directories(corvath_settings INTERFACE ${CORVATH_GENERATED_DIR})
