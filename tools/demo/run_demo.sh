#!/usr/bin/env bash
# The launcher against a demo patch server: makes a demo client, publishes a
# newer version of it with corvath-mkmanifest, signed with the demo key that
# ./run made and built into the launcher, serves that with nginx on a
# free loopback port, starts the demo registration service on the port the
# launcher build registers at, makes the local client outdated (missing,
# changed and half-downloaded files) and starts the launcher on it. nginx and
# the registration service stop when the launcher exits. Without a display the launcher runs under Xvfb, a
# screenshot is taken once the start button is enabled, and the launcher is
# then closed.
#
#   run_demo.sh BIN_DIR
set -euo pipefail
bin=$(cd "$1" && pwd)
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/../.." && pwd)
work="$bin/../demo"
rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)

echo "==> Making the demo client (version 2) and publishing it, signed with the demo key"
"$here/make_client.sh" "$work/client-v2" 2
"$bin/corvath-mkmanifest" --sign "$bin/../demo-signing/manifest-key.pem" \
  "$work/client-v2" "$work/patch" | sed 's/^/    /'

echo "==> Making the local client outdated"
client="$work/client"
cp -a "$work/client-v2" "$client"
rm -f "$client"/element/models/models_0[0-1]*.pck                        # missing
for f in "$client"/element/data/data_00*.pck; do echo changed >> "$f"; done  # changed
for f in "$client"/element/interfaces/interfaces_00[1-5].pck; do          # half downloaded
  head -c $(( $(stat -c %s "$f") / 2 )) "$f" > "$f.part"
  rm "$f"
done
python3 "$here/make_pack.py" "$client/element/data/world.pck" 1                # older version
echo "    $(find "$client" -name '*.part' | wc -l) partial, $(find "$client/element/data" -name 'data_00*' | wc -l) changed, 19 missing files, world.pck of version 1"

# What the update of the large pack file cost: its block table and the byte
# ranges of the new version, from nginx's log.
report_delta() {
  local pack=element/data/world.pck
  awk -v pack="/files/$pack" -v size="$(stat -c %s "$work/client-v2/$pack")" '
    $7 ~ /^\/delta\// { table += $10 }
    $7 == pack { got += $10; n++ }
    END { if (n) printf "==> %s (%d bytes) updated by delta: %d bytes of ranges in %d requests + %d bytes of block table = %.1f %% of the file\n",
                        pack, size, got, n, table, 100 * (got + table) / size }' \
    "$work/nginx/access.log" 2>/dev/null || true
}

free_port() {
  local p
  for p in $(seq 18080 18180); do
    (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null || { echo "$p"; return; }
  done
  return 1
}
port=$(free_port)
pids=()
cleanup() {
  # Last started first: the launcher before the services it talks to.
  for (( i=${#pids[@]}-1; i>=0; i-- )); do kill "${pids[$i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT

echo "==> Serving the patch on http://127.0.0.1:$port with nginx"
"$repo/tools/patch_server/nginx_serve.sh" "$work/patch" "$work/nginx" "$port" &
pids+=($!)
for _ in $(seq 50); do (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break; sleep 0.1; done

echo "==> Starting the demo registration service"
"$here/register_service.sh" "$bin" "$work/accounts.db" >"$work/register.log" &
pids+=($!)
for _ in $(seq 100); do
  grep -q "^listening on" "$work/register.log" && break
  kill -0 "${pids[-1]}" 2>/dev/null || break
  sleep 0.1
done
if grep -q "^listening on" "$work/register.log"; then
  sed 's/^/    /' "$work/register.log"
else
  wait "${pids[-1]}" && rc=0 || rc=$?
  unset 'pids[-1]'
  [ "$rc" -eq 3 ] || exit 1  # the port is taken, or the service failed: said above
fi

export CORVATH_CLIENT_ROOT="$client"
export CORVATH_UPDATER_BASE_URL="http://127.0.0.1:$port"

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  echo "==> Starting the launcher: press 开始游戏 once it lights up"
  "$bin/corvath" || true
  [ -f "$client/element/started.txt" ] && echo "==> The game was started: $(tail -n 1 "$client/element/started.txt")"
  report_delta
  exit 0
fi

echo "==> No display: running the launcher under Xvfb"
"$here/xvfb_shot.sh" "$bin/corvath" "$work/launcher-ready.png"
# The launcher's note of the serial it accepted is the client's own file.
echo "==> The patched client: $(find "$client" -name '*.part' | wc -l) partial files left, $(diff -rq -x _corvath_manifest_serials.json "$client" "$work/client-v2" | wc -l) files differing from the published version"
report_delta
