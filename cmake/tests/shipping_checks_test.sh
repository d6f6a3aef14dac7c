#!/usr/bin/env bash
# What a configuration may carry into a launcher: runs cmake/ShippingChecks.cmake
# alone for each case below and checks that it refuses or accepts as listed.
#
#   shipping_checks_test.sh CMAKE CHECKS_FILE
set -uo pipefail
cmake=$1
checks=$2
key=ZygDPTgRhcl4VuZ09jRxqW4vz/afPmvnP2sguNRGuvo=
failures=0

# expect OUTCOME TEXT -D...: OUTCOME is "pass" or "refuse"; a refusal must
# say TEXT (CMake wraps its messages: compared with white space runs as one).
expect() {
  local outcome=$1 text=$2; shift 2
  local out rc
  out=$("$cmake" "$@" -P "$checks" 2>&1) && rc=0 || rc=$?
  if [ "$outcome" = pass ] && [ "$rc" -ne 0 ]; then
    echo "FAIL: refused $*:"; echo "$out" | sed 's/^/    /'; failures=$((failures + 1))
  elif [ "$outcome" = refuse ] && { [ "$rc" -eq 0 ] || ! tr -s ' \n' '  ' <<<"$out" | grep -qF -- "$text"; }; then
    echo "FAIL: expected a refusal saying '$text' for $*, got (exit $rc):"
    echo "$out" | sed 's/^/    /'; failures=$((failures + 1))
  else
    echo "ok: $outcome $*"
  fi
}

no_key="CORVATH_MANIFEST_KEYS"
expect refuse "$no_key" -DCMAKE_BUILD_TYPE=Release
expect refuse "$no_key" -DCMAKE_BUILD_TYPE=RelWithDebInfo
expect refuse "$no_key" -DCMAKE_BUILD_TYPE=MinSizeRel
expect refuse "$no_key" -DCMAKE_BUILD_TYPE=
expect refuse "A Release build makes a launcher to ship" -DCMAKE_BUILD_TYPE=Release
expect refuse "A build with no CMAKE_BUILD_TYPE (made without optimisation)" -DCMAKE_BUILD_TYPE=
expect refuse "corvath-mkmanifest --keygen" -DCMAKE_BUILD_TYPE=Release "-DCORVATH_MANIFEST_KEYS= , "
expect refuse "-DCORVATH_ALLOW_UNSIGNED=ON" -DCMAKE_BUILD_TYPE=Release -DCORVATH_ALLOW_UNSIGNED=OFF
expect pass "" -DCMAKE_BUILD_TYPE=Release "-DCORVATH_MANIFEST_KEYS=$key"
expect pass "" -DCMAKE_BUILD_TYPE=Release -DCORVATH_ALLOW_UNSIGNED=ON
expect pass "" -DCMAKE_BUILD_TYPE=Debug
expect pass "" -DCMAKE_BUILD_TYPE=Debug "-DCORVATH_MIRRORS=http://m1.example/patch, HTTPS://m2.example:8443/"
expect pass "" -DCMAKE_BUILD_TYPE=Debug "-DCORVATH_CLIENT_ZIP_MIRRORS=https://m.example/c.zip,"
expect refuse "CORVATH_MIRRORS must list http:// or https:// URLs" -DCMAKE_BUILD_TYPE=Debug \
  "-DCORVATH_MIRRORS=http://m1.example,file:///srv/patch"
expect refuse "got 'm.example/patch'" -DCMAKE_BUILD_TYPE=Debug "-DCORVATH_MIRRORS=m.example/patch"
expect refuse "CORVATH_CLIENT_ZIP_MIRRORS must list" -DCMAKE_BUILD_TYPE=Debug \
  "-DCORVATH_CLIENT_ZIP_MIRRORS=https://m.example/a b.zip"
expect refuse "CORVATH_MIRRORS must list" -DCMAKE_BUILD_TYPE=Debug '-DCORVATH_MIRRORS=http://m.example/"x'
expect pass "" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVATH_ENGINE_ONLY=ON
expect pass "" -DCMAKE_BUILD_TYPE=Release -DCORVATH_TOOLS_ONLY=ON
expect pass "" -DCMAKE_BUILD_TYPE=Release "-DCORVATH_MANIFEST_KEYS= $key , ${key/Z/A} "

# Whatever is listed must be a key, in any build: one letter, a false
# constant, a key cut short, with a bad last character, or its padding lost.
bad_key="CORVATH_MANIFEST_KEYS must list base64 public keys"
for keys in x OFF "${key%=}" "${key%?=}B=" "$key,${key:1}" "$key,${key%=}A"; do
  expect refuse "$bad_key" -DCMAKE_BUILD_TYPE=Release "-DCORVATH_MANIFEST_KEYS=$keys"
  expect refuse "$bad_key" -DCMAKE_BUILD_TYPE=Debug "-DCORVATH_MANIFEST_KEYS=$keys"
done

ca=-DCORVATH_API_EXTRA_CA_FILE=/work/demo-tls/register-cert.pem
expect refuse "is for ./run's demo build only" -DCMAKE_BUILD_TYPE=Debug "$ca"
expect refuse "is for ./run's demo build only" "-DCORVATH_MANIFEST_KEYS=$key" "$ca"
expect refuse "is for ./run's demo build only" -DCMAKE_BUILD_TYPE=Debug "$ca" -DCORVATH_DEMO=OFF
expect pass "" "-DCORVATH_MANIFEST_KEYS=$key" "$ca" -DCORVATH_DEMO=ON

[ "$failures" -eq 0 ] || { echo "$failures case(s) failed"; exit 1; }
