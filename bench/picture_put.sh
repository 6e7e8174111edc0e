#!/usr/bin/env bash
# Putting a stored picture back on the desktop clipboard: `kbank put` of a clipboard holding a
# 40 MB PNG (and the DIB a capture stores beside it), then a reader of image/png, against the
# same picture put by the clipboard tools and read back: `xclip -i` + `xclip -o` on X11 (when
# DISPLAY names a server), `wl-copy` + `wl-paste` on a headless sway that this script starts (as
# the unprivileged user 65534 when run as root, in a runtime folder of its own, stopped by its
# process id). Each run checks with cmp that the reader got the PNG's own bytes, and reads the
# peak resident memory of the process left serving the clipboard (ours: the background kbank;
# theirs: xclip's or wl-copy's background child). Medians of interleaved runs, ours beside the
# reference, with the ratio. Needs xclip, sway, wl-clipboard; the machine should be idle:
#   xvfb-run -a bash bench/picture_put.sh [build/bin] [runs]
set -euo pipefail
bin=$(cd "${1:-build/bin}" && pwd)
runs=${2:-5}
work=$(mktemp -d)
runtime=$(mktemp -d)
sway_pid=
# Only the processes this script started are ended; a server of the clipboard ends when another
# program takes the clipboard.
stop() {
  if [[ -n $sway_pid ]]; then kill "$sway_pid" 2>/dev/null || true; wait "$sway_pid" 2>/dev/null || true; fi
  rm -rf "$work" "$runtime"
}
trap stop EXIT

python3 - "$work" <<'PY'
import random, struct, sys, zlib
work = sys.argv[1]
random.seed(1)
# A 4400 x 3100 picture: a smooth channel and two noisy ones, so that the PNG is about 40 MB.
w, h = 4400, 3100
grad = bytes(x * 255 // w for x in range(w))
rows = bytearray()
for y in range(h):
    noise = random.randbytes(w * 2)
    row = bytearray(w * 3)
    row[0::3] = grad
    row[1::3] = noise[0::2]
    row[2::3] = bytes(v & 0x3f for v in noise[1::2])
    rows.append(0)
    rows += row
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
with open(f'{work}/picture.png', 'wb') as f:
    f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(bytes(rows), 6)) + chunk(b'IEND', b''))
# An empty bank: signature, name, ten clipboard entries, the rest zero (3367 bytes).
bank = b'Kestrix bank\0' + b'Bench'.ljust(257, b'\0')
with open(f'{work}/Bench.clb', 'wb') as f:
    f.write(bank.ljust(3367, b'\0'))
PY
png=$work/picture.png
echo "image/png: $(stat -c %s "$png") bytes; load average $(cut -d' ' -f1-3 /proc/loadavg)"

now() { date +%s.%N; }
median() {  # file column: the median of a column
  sort -g -k"$2" "$1" | awk -v c="$2" '{ v[NR] = $c } END { print v[int((NR + 1) / 2)] }'
}
peak_mb() {  # pid: its peak resident memory so far, in MB
  local mb
  mb=$(awk '/^VmHWM/ { printf "%.1f", $2 / 1024 }' "/proc/$1/status" 2>/dev/null || true)
  echo "${mb:-0}"
}
# Waits until process $1 has ended (another program took the clipboard from it).
wait_gone() { for _ in $(seq 200); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.05; done; }

# One run: put (ours or theirs), read image/png into a file, compare; records seconds and the
# server's peak in $work/LABEL.
# The server is found by a path of this run's own on its command line: other people's servers of
# the same programs may be running.
run() {  # label server-pattern put-command... -- read-command...
  local label=$1 name=$2 put=() read=() start end server ok
  shift 2
  while [[ $1 != -- ]]; do put+=("$1"); shift; done
  shift
  read=("$@")
  start=$(now)
  "${put[@]}" >/dev/null 2>&1
  "${read[@]}" >"$work/got" 2>/dev/null || true
  end=$(now)
  server=$(pgrep -n -f -- "$name" || true)
  cmp -s "$work/got" "$png" && ok=same || ok=DIFFERENT
  local mb=0
  [[ -n $server ]] && mb=$(peak_mb "$server")
  echo "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }') $mb $ok" >>"$work/$label"
  printf '    %-12s %7.3f s  server %6.1f MB  %s (%s bytes)\n' "$label" \
    "$(tail -1 "$work/$label" | cut -d' ' -f1)" "$mb" "$ok" "$(stat -c %s "$work/got")"
  LAST_SERVER=$server
}

report() {  # session ours theirs reference-name
  local ours_s theirs_s ours_mb theirs_mb other
  ours_s=$(median "$work/$2" 1); theirs_s=$(median "$work/$3" 1)
  ours_mb=$(median "$work/$2" 2); theirs_mb=$(median "$work/$3" 2)
  other=$(awk '$3 != "same"' "$work/$2" | wc -l)
  echo "  medians of $(wc -l < "$work/$2") runs:"
  awk -v s="$1" -v r="$4" -v o="$ours_s" -v t="$theirs_s" 'BEGIN {
    printf "  %-8s put + read of image/png: ours %6.3f s   %-8s %6.3f s   ratio %5.2fx\n", s, o, r, t, o / t }'
  awk -v s="$1" -v r="$4" -v o="$ours_mb" -v t="$theirs_mb" 'BEGIN {
    printf "  %-8s server peak memory:      ours %6.1f MB  %-8s %6.1f MB  ratio %5.2fx\n", s, o, r, t, o / t }'
  echo "  ${1}: runs whose reader got other bytes than the stored PNG: $other"
}

# Another image type is made from the DIB only when a reader asks for it: what that one costs.
on_request() {  # reader-command...
  local start end server
  start=$(now)
  "$bin/kbank" put "$work/Bench.clb" 0 >/dev/null 2>&1
  "$@" >"$work/got" 2>/dev/null || true
  end=$(now)
  server=$(pgrep -n -f -- "kbank put $work/Bench.clb" || true)
  printf '  made on request: put + read of image/bmp %.3f s, %s bytes, server peak %s MB\n' \
    "$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')" "$(stat -c %s "$work/got")" \
    "$([[ -n $server ]] && peak_mb "$server" || echo 0)"
}

# The clipboard file as a capture stores it: the PNG and its DIB.
store_picture() {  # offer-command...
  "$@" "$png"
  sleep 0.5
  "$bin/kbank" capture "$work/Bench.clb" 0
  echo "  stored: $(stat -c %s "$work/Bench.000") bytes (the PNG and its DIB)"
}

if [[ -n ${DISPLAY:-} ]] && command -v xclip >/dev/null; then
  echo "X11 ($DISPLAY): kbank put + xclip -o  against  xclip -i + xclip -o"
  store_picture sh -c 'xclip -selection clipboard -t image/png -i "$1"' _
  rm -f "$work/x11_ours" "$work/x11_xclip"
  for ((i = 0; i < runs; ++i)); do
    run x11_ours "kbank put $work/Bench.clb" "$bin/kbank" put "$work/Bench.clb" 0 -- \
      xclip -selection clipboard -o -t image/png
    run x11_xclip "xclip .* -i $png" xclip -selection clipboard -t image/png -i "$png" -- \
      xclip -selection clipboard -o -t image/png
  done
  report X11 x11_ours x11_xclip xclip
  on_request xclip -selection clipboard -o -t image/bmp
  # kbank's last server ends once xclip's copy has taken the clipboard; then so does xclip.
  echo done | xclip -selection clipboard -i
fi

if command -v sway >/dev/null && command -v wl-copy >/dev/null; then
  printf 'xwayland disable\n' > "$runtime/config"
  as_user=()
  if [[ $(id -u) -eq 0 ]]; then
    chown -R 65534:65534 "$runtime"
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  fi
  chmod 700 "$runtime"
  env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR="$runtime" WLR_BACKENDS=headless \
    WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman "${as_user[@]}" sway -c "$runtime/config" \
    > "$work/sway.log" 2>&1 &
  sway_pid=$!
  socket=
  for _ in $(seq 200); do
    socket=$(find "$runtime" -maxdepth 1 -name 'wayland-*' -type s -printf '%f\n' | head -1)
    [[ -n $socket ]] && break
    sleep 0.05
  done
  [[ -n $socket ]] || { cat "$work/sway.log" >&2; echo "sway did not start" >&2; exit 1; }
  # wl-copy under a name of this run's own, to be told apart from other people's.
  cp "$(command -v wl-copy)" "$work/wl-copy"
  export XDG_RUNTIME_DIR=$runtime WAYLAND_DISPLAY=$socket
  unset DISPLAY
  echo "Wayland (headless sway $(sway --version | awk '{ print $3 }')): kbank put + wl-paste  against  wl-copy + wl-paste"
  [[ -s $work/Bench.000 ]] || store_picture sh -c 'wl-copy --type image/png < "$1"' _
  rm -f "$work/wl_ours" "$work/wl_copy"
  for ((i = 0; i < runs; ++i)); do
    run wl_ours "kbank put $work/Bench.clb" "$bin/kbank" put "$work/Bench.clb" 0 -- \
      wl-paste --no-newline --type image/png
    ours=$LAST_SERVER
    run wl_copy "$work/wl-copy" sh -c '"$1" --type image/png < "$2"' _ "$work/wl-copy" "$png" -- \
      wl-paste --no-newline --type image/png
    [[ -n $ours ]] && wait_gone "$ours"
  done
  report Wayland wl_ours wl_copy wl-copy
  on_request wl-paste --no-newline --type image/bmp
  echo "  types kbank offers: $(wl-paste --list-types | tr '\n' ' ')"
  wl-copy done
fi
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
