#!/usr/bin/env bash
# corvath-update.exe under Wine, end to end against nginx on loopback, once
# over HTTP and once over HTTPS (a certificate made for the run, trusted in
# the Wine prefix only): it installs the full client from its archive into a
# folder whose path holds Chinese characters and spaces and is longer than
# 260 characters, then brings that client up to date with a newer patch. The
# patch is published by corvath-mkmanifest.exe, under Wine too, from a client
# folder just as deep.
#   tools/windows/wine_e2e.sh BUILD_DIR     (WINEPREFIX set by the caller)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(cd "${1:?usage: wine_e2e.sh BUILD_DIR}" && pwd)
bin="$build/bin"
# shellcheck source=tools/common.sh
source "$root/tools/common.sh"
export LC_ALL=C.UTF-8

work="$build/e2e"
rm -rf "$work"
mkdir -p "$work"
trap corvath_stop_nginx EXIT

fail() {
    echo "FAILED: wine_e2e: $*" >&2
    exit 1
}
# The Windows form of an absolute Linux path, on Wine's drive Z: (winepath
# would cut it at 260 characters).
winpath() { printf 'Z:%s' "${1//\//\\}"; }

# serve DIR SCHEME: nginx on DIR, sets $url.
serve() {
    corvath_stop_nginx
    if [ "$2" = https ]; then
        NGINX_TLS_CERT="$work/cert.pem" NGINX_TLS_KEY="$work/key.pem" \
            corvath_start_nginx "$1" "$work/nginx-$2"
    else
        corvath_start_nginx "$1" "$work/nginx-$2"
    fi || fail "nginx did not serve $2"
    url=$NGINX_URL
}

# Eight levels of "游戏 客户端 第N层 with a long folder name": well over
# 260 characters as Windows counts them, each name short enough for Linux.
long=""
for n in 1 2 3 4 5 6 7 8; do long="$long/游戏 客户端 第${n}层 with a long folder name"; done

# The clients to publish lie that deep too, as an operator's may.
src="$work/source$long"
# A client wrapped in one folder, as the archive holds it, with a file whose
# name is Chinese.
python3 "$root/bench/make_client_tree.py" "$src/v1" 4 40 >/dev/null
mkdir -p "$src/v1/Corvath/数据 文件"
printf '说明\r\n' >"$src/v1/Corvath/数据 文件/说明.txt"
# The newer client: two files changed, one added.
cp -r "$src/v1" "$src/v2"
printf 'patched\n' >>"$src/v2/Corvath/element/elementclient.exe"
printf '新的说明\r\n' >"$src/v2/Corvath/数据 文件/说明.txt"
printf 'new file\n' >"$src/v2/Corvath/数据 文件/新 文件.txt"

# The archive is asked for under the download server's host name
# (CORVATH_CLIENT_ZIP_HOST, corvath.example by default), the patch by address.
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=127.0.0.1" \
    -addext "subjectAltName=IP:127.0.0.1,DNS:corvath.example" \
    -addext "basicConstraints=critical,CA:TRUE" \
    -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
wine "$bin/trust_root.exe" "$(winpath "$work/cert.pem")" || fail "cannot trust the test certificate"

# publish VERSION SITE: the client of VERSION as SITE's patch.
publish() {
    wine "$bin/corvath-mkmanifest.exe" "$(winpath "$src/$1/Corvath")" "$(winpath "$2/patch")" \
        >"$work/mkmanifest-$1.log" 2>&1 || fail "corvath-mkmanifest.exe: $(tail -n 3 "$work/mkmanifest-$1.log")"
    local listed present
    listed=$(python3 -c 'import json, sys; print(len(json.load(open(sys.argv[1]))["files"]))' \
        "$2/patch/manifest.json")
    present=$(find "$src/$1/Corvath" -type f | wc -l)
    [ "$listed" -eq "$present" ] || fail "$1: the manifest lists $listed files of $present"
}

# update LOG ARGS...: corvath-update.exe, its records in LOG; it must end
# with "done".
update() {
    local log=$1
    shift
    local status=0
    timeout 600 wine "$bin/corvath-update.exe" "$@" >"$log" 2>"$log.err" || status=$?
    [ "$status" -eq 0 ] && [ "$(tail -n 1 "$log" | tr -d '\r')" = '{"type":"done"}' ] ||
        fail "corvath-update.exe $* exited with $status; last records: $(tail -n 3 "$log")"
}

for scheme in http https; do
    site="$work/site-$scheme"
    mkdir -p "$site/downloads"
    (cd "$src/v1" && zip -q -r "$site/downloads/corvath-world-client.zip" Corvath)
    publish v1 "$site"
    serve "$site" "$scheme"

    client="$work/client-$scheme$long"
    mkdir -p "$client"
    windows_client=$(winpath "$client")
    [ "${#windows_client}" -gt 260 ] || fail "the client path is only ${#windows_client} characters"

    update "$work/install-$scheme.log" --install --zip-url "$url/downloads/corvath-world-client.zip" \
        --client "$windows_client" --base-url "$url/patch"
    diff -r "$src/v1/Corvath" "$client" >/dev/null || fail "$scheme: the installed client differs"
    [ ! -e "$client/_corvath_client.zip" ] || fail "$scheme: the archive was left behind"

    publish v2 "$site"
    update "$work/update-$scheme.log" --client "$windows_client" --base-url "$url/patch"
    diff -r "$src/v2/Corvath" "$client" >/dev/null || fail "$scheme: the updated client differs"
    ! find "$client" -name '*.part' | grep -q . || fail "$scheme: partial files were left behind"
    corvath_stop_nginx
    echo "wine_e2e: $scheme install and update into a ${#windows_client}-character path: passed"
done
