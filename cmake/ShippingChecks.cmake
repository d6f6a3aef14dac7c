# What a configuration must not carry into a launcher: a key that is none,
# and, into one that ships, no key at all or the demo's authority. Included
# by Settings.cmake; also run alone by its test (cmake -D... -P), so it reads
# only the settings below and uses no command that needs a project:
#   CMAKE_BUILD_TYPE, CORVATH_MANIFEST_KEYS, CORVATH_ALLOW_UNSIGNED,
#   CORVATH_ENGINE_ONLY, CORVATH_TOOLS_ONLY, CORVATH_API_EXTRA_CA_FILE,
#   CORVATH_DEMO, CORVATH_MIRRORS, CORVATH_CLIENT_ZIP_MIRRORS.

# The keys, comma-separated, white space around each ignored: an Ed25519
# public key is 32 bytes, in base64 43 characters (the last carrying 2 bits)
# and "=". Anything else among them stops every build, not only one to ship.
set(corvath_some_key OFF)
string(REPLACE "," ";" corvath_keys "${CORVATH_MANIFEST_KEYS}")
foreach(corvath_key IN LISTS corvath_keys)
  string(STRIP "${corvath_key}" corvath_key)
  if(corvath_key STREQUAL "")
    continue()
  endif()
  string(LENGTH "${corvath_key}" corvath_key_length)
  if(NOT corvath_key_length EQUAL 44 OR NOT corvath_key MATCHES "^[A-Za-z0-9+/]+[AEIMQUYcgkosw048]=$")
    message(FATAL_ERROR "CORVATH_MANIFEST_KEYS must list base64 public keys "
                        "(corvath-mkmanifest --keygen prints one), got '${corvath_key}'")
  endif()
  set(corvath_some_key ON)
endforeach()

# A launcher without keys runs whatever anyone between the player and the
# patch server sends. Only Debug builds, and builds that say so (the tests,
# benchmarks), may go without; the engine-only sanitizer and fuzz builds and
# the tools-only build (the operator tools, which embed no key of their own)
# make no launcher. A multi-config generator may build Release from any
# folder.
get_property(corvath_multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
if(corvath_multi_config)
  set(corvath_build_named "A multi-config build (Release among its types)")
elseif(CMAKE_BUILD_TYPE STREQUAL "")
  set(corvath_build_named "A build with no CMAKE_BUILD_TYPE (made without optimisation)")
else()
  set(corvath_build_named "A ${CMAKE_BUILD_TYPE} build")
endif()
if(NOT corvath_some_key AND NOT CORVATH_ALLOW_UNSIGNED AND NOT CORVATH_ENGINE_ONLY
   AND NOT CORVATH_TOOLS_ONLY AND (corvath_multi_config OR NOT CMAKE_BUILD_TYPE STREQUAL "Debug"))
  message(FATAL_ERROR
    "${corvath_build_named} makes a launcher to ship, and this one has no key to check "
    "the patches it downloads and runs: set CORVATH_MANIFEST_KEYS.\n"
    "Make a signing key once, keep it off the patch server, and build with its public key:\n"
    "  cmake --preset tools && cmake --build --preset tools     (the operator tools alone)\n"
    "  build/tools/bin/corvath-mkmanifest --keygen ~/keys/corvath.pem   (prints the public key)\n"
    "  cmake --preset release -DCORVATH_MANIFEST_KEYS=\"<public key>\"\n"
    "Without the tools:\n"
    "  (umask 077 && openssl genpkey -algorithm ed25519 -out ~/keys/corvath.pem)\n"
    "  openssl pkey -in ~/keys/corvath.pem -pubout -outform DER | tail -c 32 | base64\n"
    "A build that is not shipped (tests, benchmarks) may go without keys: "
    "-DCORVATH_ALLOW_UNSIGNED=ON.")
endif()

# The demo's authority signs anything, and its private key lies beside it:
# no build but ./run's demo (in its own folder, build/demo) may trust it.
if(CORVATH_API_EXTRA_CA_FILE AND NOT CORVATH_DEMO)
  message(FATAL_ERROR
    "CORVATH_API_EXTRA_CA_FILE (${CORVATH_API_EXTRA_CA_FILE}) is for ./run's demo build only. "
    "Was this folder configured by ./run? Configure a fresh folder, or clear it with "
    "-DCORVATH_API_EXTRA_CA_FILE= and check the endpoints and keys too.")
endif()

# A mirror is asked over HTTP only, and its URL goes into C++ as it stands:
# a quotation mark or a backslash would end or bend the string there.
foreach(list_name IN ITEMS CORVATH_MIRRORS CORVATH_CLIENT_ZIP_MIRRORS)
  string(REPLACE "," ";" corvath_urls "${${list_name}}")
  foreach(corvath_url IN LISTS corvath_urls)
    string(STRIP "${corvath_url}" corvath_url)
    if(NOT corvath_url STREQUAL "" AND NOT corvath_url MATCHES "^[Hh][Tt][Tt][Pp][Ss]?://[^/?# \"\\\\]+[^ \"\\\\]*$")
      message(FATAL_ERROR "${list_name} must list http:// or https:// URLs separated by "
                          "commas, got '${corvath_url}'")
    endif()
  endforeach()
endforeach()
