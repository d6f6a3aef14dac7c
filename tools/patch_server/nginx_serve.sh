#!/bin/sh
# Serves ROOT_DIR over plain HTTP on 127.0.0.1:PORT with nginx in the
# foreground, as a patch or download server would (byte ranges, sendfile).
# Everything nginx writes (configuration, pid, logs, temp folders) stays in
# WORK_DIR, so several servers can run side by side without root's folders.
# Stop it with SIGTERM (or Ctrl-C).
#
#   nginx_serve.sh ROOT_DIR WORK_DIR PORT
#
# NGINX_LIMIT_RATE (nginx units, "8m" = 8 MB/s per connection) slows every
# answer down, for tests that stop a download half-way. NGINX_TLS_CERT and
# NGINX_TLS_KEY (PEM files) serve HTTPS instead of HTTP.
set -eu

if [ $# -ne 3 ]; then
    echo "usage: $0 ROOT_DIR WORK_DIR PORT" >&2
    exit 2
fi
root=$(cd "$1" && pwd)
mkdir -p "$2"
work=$(cd "$2" && pwd)
port=$3
mkdir -p "$work/tmp"
listen="listen 127.0.0.1:$port;"
if [ -n "${NGINX_TLS_CERT:-}" ]; then
    listen="listen 127.0.0.1:$port ssl; ssl_certificate \"$NGINX_TLS_CERT\"; ssl_certificate_key \"$NGINX_TLS_KEY\";"
fi

cat > "$work/nginx.conf" <<CONF
daemon off;
master_process off;
worker_processes 1;
pid "$work/nginx.pid";
error_log "$work/error.log" warn;
events { worker_connections 256; }
http {
    types { application/json json; text/html html; }
    default_type application/octet-stream;
    # The combined format and then every byte sent, headers included.
    log_format corvath '\$remote_addr - \$remote_user [\$time_local] "\$request" \$status '
                       '\$body_bytes_sent "\$http_referer" "\$http_user_agent" \$bytes_sent';
    access_log "$work/access.log" corvath;
    client_body_temp_path "$work/tmp/client_body";
    proxy_temp_path "$work/tmp/proxy";
    fastcgi_temp_path "$work/tmp/fastcgi";
    uwsgi_temp_path "$work/tmp/uwsgi";
    scgi_temp_path "$work/tmp/scgi";
    sendfile on;
    tcp_nopush on;
    limit_rate ${NGINX_LIMIT_RATE:-0};
    server {
        $listen
        root "$root";
        location / { }
    }
}
CONF

exec "${NGINX:-/usr/sbin/nginx}" -p "$work" -c "$work/nginx.conf" -e "$work/error.log"
