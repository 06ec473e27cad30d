#!/usr/bin/env bash
# The download helper under Wine against a loopback HTTP server, with
# http_proxy unset so that WinINet talks to it directly.
set -u
. "$QM_SCRIPTS/wine-env.sh"
exe=$QM_BUILD/engine/download_helper/download_helper_wine_test.exe
[ -f "$exe" ] || { echo "SKIP: $exe not built"; exit 77; }
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY
work=$(mktemp -d)
python3 "$QM_SOURCE/engine/download_helper/tests/http_server.py" >"$work/port" 2>/dev/null &
server=$!
trap 'kill $server 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 1 50); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(head -1 "$work/port")
[ -n "$port" ] || { echo "FAIL: no server"; exit 1; }
QM_HTTP_PORT=$port "$QM_SCRIPTS/wine-run" "$exe"
