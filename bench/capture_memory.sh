#!/usr/bin/env bash
# Peak resident memory and wall time of `kbank capture` against owners of large or endless
# targets (the test owner selection_server, built with the tests): an endless INCR stream cut at
# a 100 MB limit and at the default one, a 160 MB registered type, 200 MB of UTF-8 text (stored as
# it came), 200 MB of Latin-1 text and 100 MB of HTML (both converted in memory). The goal: an
# endless stream ends with a peak below 512 MB, and a type stored as it came is never held whole.
# Needs an X display and /usr/bin/time:
#   xvfb-run -a bash bench/capture_memory.sh [build/bin]
set -euo pipefail
bin=$(cd "${1:-build/bin}" && pwd)
work=$(mktemp -d)
owner=
# Only the owner this script started is ended.
stop_owner() { if [[ -n $owner ]]; then kill "$owner" 2>/dev/null || true; wait "$owner" 2>/dev/null || true; owner=; fi; }
trap 'stop_owner; rm -rf "$work"' EXIT

python3 - "$work" <<'PY'
import os, sys
work = sys.argv[1]
line = b'The quick brown fox jumps over the lazy dog, again and again.\n'
with open(f'{work}/utf8.txt', 'wb') as f:
    f.write((line * (200 * 1024 * 1024 // len(line) + 1))[:200 * 1024 * 1024])
latin = 'Gr\xfc\xdfe aus K\xf6ln, \xe9t\xe9 \xe0 la plage.\n'.encode('latin-1')
with open(f'{work}/latin1.txt', 'wb') as f:
    f.write((latin * (200 * 1024 * 1024 // len(latin) + 1))[:200 * 1024 * 1024])
with open(f'{work}/page.html', 'wb') as f:
    row = b'<p>A paragraph of <b>bold</b> and <i>slanted</i> words.</p>\n'
    f.write(b'<html><body>' + row * (100 * 1024 * 1024 // len(row)) + b'</body></html>')
with open(f'{work}/big.bin', 'wb') as f:
    f.write(os.urandom(160 * 1024 * 1024))
with open(f'{work}/text.txt', 'wb') as f:
    f.write(b'kept')
PY
"$bin/kbank" new "$work/Bench.clb" >/dev/null

run() {  # label limit server-arguments...
  local label=$1 limit=$2
  shift 2
  stop_owner
  "$bin/selection_server" "$@" >"$work/ready" &
  owner=$!
  for _ in $(seq 50); do grep -q ready "$work/ready" 2>/dev/null && break; sleep 0.1; done
  KESTRIX_CLIPBOARD_LIMIT=$limit /usr/bin/time -f "%e %M" -o "$work/time" \
    "$bin/kbank" capture "$work/Bench.clb" 0 2>"$work/err" || true
  read -r seconds kb <"$work/time"
  awk -v label="$label" -v s="$seconds" -v kb="$kb" -v size="$(stat -c %s "$work/Bench.000")" \
    'BEGIN { printf "  %-34s %6.2f s  peak %7.1f MB  stored %9.1f MB\n", label, s, kb / 1024,
             size / 1048576 }'
  sed 's/^/      /' "$work/err"
}

echo "kbank capture:"
run "endless INCR, limit 100 MB" 100000000 --endless application/x-endless "UTF8_STRING=$work/text.txt"
run "endless INCR, default limit" "" --endless application/x-endless "UTF8_STRING=$work/text.txt"
run "160 MB registered type" "" "application/x-kestrix-big=$work/big.bin"
run "200 MB UTF-8 text" "" "text/plain;charset=utf-8=$work/utf8.txt"
run "200 MB Latin-1 text" "" "text/plain;charset=iso-8859-1=$work/latin1.txt"
run "100 MB HTML" "" "text/html=$work/page.html"
