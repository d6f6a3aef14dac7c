#!/usr/bin/env bash
# Starts the demo registration service where the launcher build expects it:
# reads the build's registration address and extra trusted certificate from
# its CMake cache, makes a fresh certificate for 127.0.0.1 at that path and
# runs corvath-register-server in the foreground on the address's port, with
# its accounts in DB_FILE. Stop it with SIGTERM.
#
#   register_service.sh BIN_DIR DB_FILE
#
# Exits 3 without starting anything when the build registers elsewhere (a
# build not configured by ./run), and 1 when the port is taken.
set -euo pipefail
bin=$(cd "$1" && pwd)
db=$2
cache="$bin/../CMakeCache.txt"

api=$(sed -n 's/^CORVATH_API_HTTPS:STRING=//p' "$cache")
cert=$(sed -n 's/^CORVATH_API_EXTRA_CA_FILE:FILEPATH=//p' "$cache")
if [[ ! $api =~ ^https://127\.0\.0\.1:([0-9]+)/api/account/register$ ]] || [ -z "$cert" ]; then
  echo "this launcher registers at $api; there is no demo registration service for it" >&2
  exit 3
fi
port=${BASH_REMATCH[1]}
if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
  echo "error: port $port is taken, but the demo launcher registers there." >&2
  echo "  Stop what listens on it, or run CORVATH_DEMO_REGISTER_PORT=<free port> ./run" >&2
  echo "  (the launcher is then rebuilt for that port)." >&2
  exit 1
fi

mkdir -p "$(dirname "$cert")"
key="${cert%.pem}-key.pem"
(umask 077 && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 30 \
  -subj "/CN=Corvath demo registration" -addext "subjectAltName=IP:127.0.0.1" \
  -keyout "$key" -out "$cert" 2>/dev/null)

exec "$bin/corvath-register-server" --port "$port" --cert "$cert" --key "$key" --db "$db"
