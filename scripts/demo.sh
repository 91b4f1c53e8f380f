#!/usr/bin/env bash
# Starts a local FTP server with a small sample web site (user demo, password
# demo) and opens Quillmark on it through a saved site ("--site Demo"), so the
# password is on no command line. Quillmark runs with its own settings folder
# for the demo; the server, the site and those settings go away when it ends.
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
  rm -rf "$root" "$server_out" "$server_out.log" "$root.config" "$root.password"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

scripts/demo/make-site.sh "$root"

# printf is a shell builtin: the password reaches the file without showing in
# any process's command line.
(umask 077; printf '%s\n' demo >"$root.password")
/usr/bin/python3 tests/fixtures/ftpserver.py --root "$root" --port 0 \
  --user demo --password-file "$root.password" >"$server_out" 2>"$server_out.log" &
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

# The saved site "Demo" in a settings folder of the demo's own. Stored site
# passwords are scrambled with the program's built-in key (no system-wide key
# is read: XDG_CONFIG_DIRS points into the demo's folder too); the scrambling
# below is the program's, byte for byte.
export XDG_CONFIG_HOME="$root.config"
export XDG_CONFIG_DIRS="$root.config/system"
mkdir -p -m 700 "$XDG_CONFIG_HOME/Quillmark"
/usr/bin/python3 - "$XDG_CONFIG_HOME/Quillmark/Quillmark.conf" "$port" "$root.password" <<'PY'
import sys
conf, port, password_file = sys.argv[1], sys.argv[2], sys.argv[3]
key = b"qM7!fTp#Ed1t$"
password = open(password_file, encoding="utf-8").read().strip().encode()
total = sum(key)
out = bytearray()
for i, b in enumerate(password):
    n = (total + key[i % len(key)]) % 8
    right = i % 2 == 0  # odd positions, counted from 1, turn right
    if n:
        b = ((b >> n) | (b << (8 - n))) & 0xFF if right else ((b << n) | (b >> (8 - n))) & 0xFF
    out.append(b)
text = out.decode("latin-1").replace("\\", "\\\\").replace('"', '\\"')
with open(conf, "w", encoding="utf-8") as f:
    f.write("[Sites]\n")
    for name, value in [("Demo/Name", "Demo"), ("Demo/Host", "127.0.0.1"), ("Demo/Port", port),
                        ("Demo/User", "demo"), ("Demo/SavePw", "1"), ("Demo/Password", '"%s"' % text),
                        # The demo server has no TLS: plain FTP on purpose, so no question interrupts.
                        ("Demo/Encryption", "3")]:
        f.write("%s=%s\n" % (name, value))
PY

echo "Demo FTP server on 127.0.0.1:$port serving $root (user demo, password demo)"
"$app" --site Demo
