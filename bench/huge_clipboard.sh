#!/usr/bin/env bash
# Peak resident memory with clipboards far larger than the memory they should take: the manager
# showing a 1.5 GB text clipboard at start (the viewer keeps the first cache budget's worth, 64 MB
# by default, and with KESTRIX_CACHE_MB=8), and the background kbank serving a 1 GB block to xclip
# straight from its file. The clipboards are sparse beyond their first 80 MB of text: they take
# little disk. Needs an X display, xclip and /usr/bin/time:
#   xvfb-run -a bash bench/huge_clipboard.sh [build/bin]
set -euo pipefail
bin=$(cd "${1:-build/bin}" && pwd)
work=$(mktemp -d)
server=
# Only the server this script started is waited for; another owner of the clipboard ends it.
end_server() {
  if [[ -n $server ]]; then
    echo done | xclip -selection clipboard -i
    while kill -0 "$server" 2>/dev/null; do sleep 0.1; done
    server=
  fi
}
source "$(dirname "$0")/lib.sh"
hold_launcher_lock
trap 'end_server; release_launcher_lock; rm -rf "$work"' EXIT
export KESTRIX_HOME=$work/ XDG_CONFIG_HOME=$work/config

# One bank of two clipboards, both made over into large ones.
"$bin/store_maker" "$work" 1 2 1 >/dev/null
python3 - "$work" <<'PY'
import struct, sys
work = sys.argv[1]
def remake(path, block_header, size, text):
    head = open(path, 'rb').read(540)
    with open(path, 'wb') as f:
        f.write(head + block_header + struct.pack('<I', size) + text)
        f.truncate(540 + len(block_header) + 4 + size)
line = b'a line of the huge text clipboard, long enough to be a line\n'
text = line * (80 * 1024 * 1024 // len(line))
remake(f'{work}/LOCAL/Bank0000.000', struct.pack('<I', 1), 1536 << 20, text)
name = b'application/x-kestrix-huge'
remake(f'{work}/LOCAL/Bank0000.001', struct.pack('<I', 0xC001) + bytes([len(name)]) + name,
       1 << 30, b'head')
PY

peak_kb() {  # /usr/bin/time -v output file
  awk -F': ' '/Maximum resident set size/ { print $2 }' "$1"
}

for budget in "" 8; do
  # The window shows the first clipboard at start; its contents are read on another thread.
  KESTRIX_CACHE_MB=$budget QT_QPA_PLATFORM=offscreen /usr/bin/time -v -o "$work/time" \
    "$bin/kestrix-manager" 2>/dev/null &
  timer=$!
  sleep 8
  # The manager is time's child: the signal goes to it, and time reports once it has closed.
  kill -TERM "$(pgrep -P "$timer")" 2>/dev/null || true
  wait "$timer" || true
  echo "manager showing the 1.5 GB text (budget ${budget:-64} MB): peak $(($(peak_kb "$work/time") / 1024)) MB"
done

"$bin/kbank" put "$work/LOCAL/Bank0000.clb" 1
server=$(pgrep -n -x kbank-clipboard)
start=$(date +%s.%N)
got=$(xclip -o -selection clipboard -t application/x-kestrix-huge | wc -c)
end=$(date +%s.%N)
peak=$(awk '/VmHWM/ { print $2 }' "/proc/$server/status")
echo "kbank serving 1 GB to xclip: $got bytes in $(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", b - a }')s," \
     "server peak $((peak / 1024)) MB"
end_server
