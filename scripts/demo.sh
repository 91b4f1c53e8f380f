#!/usr/bin/env bash
# Starts a local FTP server with a small sample web site (user demo, password
# demo) and opens Quillmark on it. The server and the site's temporary folder
# go away when Quillmark ends.
#   scripts/demo.sh            uses build/ (or $QM_BUILD_DIR), building it when missing
set -euo pipefail
cd "$(dirname "$0")/.."

build=${QM_BUILD_DIR:-build}
app="$build/src/app/quillmark"
if [ ! -x "$app" ]; then
  echo "Building Quillmark into $build ..."
  QM_BUILD_DIR="$build" scripts/build.sh
fi

root=$(mktemp -d "${TMPDIR:-/tmp}/quillmark-demo.XXXXXX")
server_out="$root.server"
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$root" "$server_out" "$server_out.log"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

scripts/demo/make-site.sh "$root"

/usr/bin/python3 tests/fixtures/ftpserver.py --root "$root" --port 0 \
  --user demo --password demo >"$server_out" 2>"$server_out.log" &
server_pid=$!

port=""
for _ in $(seq 1 100); do
  port=$(head -n 1 "$server_out" 2>/dev/null | tr -dc '0-9')
  [ -n "$port" ] && break
  kill -0 "$server_pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$port" ]; then
  echo "The demo FTP server did not start:" >&2
  cat "$server_out" "$server_out.log" >&2
  exit 1
fi

echo "Demo FTP server on 127.0.0.1:$port serving $root (user demo, password demo)"
"$app" "ftp://demo:demo@127.0.0.1:$port/"
