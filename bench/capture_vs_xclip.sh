#!/usr/bin/env bash
# Whole-process figures of `kbank capture` against `xclip -o` reading the same target from the
# same owner: 30 MB of text and a 4000 x 3000 PNG, each offered by xclip; both write what they
# read to a file (kbank its clipboard file, synced). Each case ends with the medians against the
# goals: at most twice the time of xclip (plus one decode of the PNG, timed by png_decode_clock,
# for the picture) and a peak resident memory of at most three times the target. Needs an X
# display and /usr/bin/time; the machine should be otherwise idle:
#   xvfb-run -a bash bench/capture_vs_xclip.sh [build/bin] [runs]
set -euo pipefail
bin=$(cd "${1:-build/bin}" && pwd)
runs=${2:-3}
work=$(mktemp -d)
owner=
# Only the xclip this script started is ended.
stop_owner() { if [[ -n $owner ]]; then kill "$owner" 2>/dev/null || true; wait "$owner" 2>/dev/null || true; owner=; fi; }
trap 'stop_owner; rm -rf "$work"' EXIT

python3 - "$work" <<'PY'
import random, struct, sys, zlib
work = sys.argv[1]
random.seed(1)
words = [''.join(random.choice('abcdefghijklmnopqrstuvwxyz') for _ in range(random.randint(2, 9))) for _ in range(5000)]
with open(f'{work}/text.txt', 'w') as f:
    size = 0
    while size < 30 * 1024 * 1024:
        line = ' '.join(random.choice(words) for _ in range(12)) + '\n'
        f.write(line); size += len(line)
# A photo-like 4000 x 3000 picture: smooth colour with noise, so the PNG is not trivially small.
w, h = 4000, 3000
rows = bytearray()
noise = bytes(random.getrandbits(8) & 15 for _ in range(w * 3 + 97))
for y in range(h):
    rows.append(0)
    base = bytes(((x * 255 // w) + noise[(x * 3 + y) % len(noise)]) & 255 for x in range(w))
    row = bytearray(w * 3)
    row[0::3] = base
    row[1::3] = bytes((y * 255 // h + v) & 255 for v in noise[y % 97: y % 97 + w])
    row[2::3] = base[::-1]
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

measure() {  # label command...: wall seconds and peak resident memory, kept in $work/LABEL
  local label=$1 out
  shift
  /usr/bin/time -f "%e %M" -o "$work/time" "$@" >"$work/out" 2>/dev/null || true
  out=$(tail -1 "$work/time")
  echo "$out" >>"$work/${label// /_}"
  awk -v label="$label" -v s="${out% *}" -v kb="${out#* }" \
    'BEGIN { printf "  %-14s %6.2f s  %7.1f MB\n", label, s, kb / 1024 }'
}

median() {  # file column: the median of a column
  sort -g -k"$2" "$1" | awk -v c="$2" '{ v[NR] = $c } END { print v[int((NR + 1) / 2)] }'
}

for case in "text/plain;charset=utf-8 text.txt" "image/png picture.png"; do
  type=${case% *}; file=$work/${case#* }
  size=$(stat -c %s "$file")
  echo "$type: $size bytes"
  stop_owner
  # -quiet keeps xclip in the foreground, so its process id is known.
  xclip -selection clipboard -t "$type" -quiet -i "$file" >/dev/null 2>&1 &
  owner=$!
  sleep 0.5
  rm -f "$work/xclip_-o" "$work/kbank_capture"
  for ((i = 0; i < runs; ++i)); do
    measure "xclip -o" xclip -selection clipboard -o -t "$type"
    measure "kbank capture" "$bin/kbank" capture "$work/Bench.clb" 0
  done
  echo "  stored: $(stat -c %s "$work/Bench.000") bytes"
  xclip_s=$(median "$work/xclip_-o" 1)
  kbank_s=$(median "$work/kbank_capture" 1)
  kbank_kb=$(median "$work/kbank_capture" 2)
  decode_s=0
  if [[ $type == image/png && -x $bin/png_decode_clock ]]; then
    decode_s=$("$bin/png_decode_clock" "$file" "$runs")
    echo "  one decode of the PNG: $decode_s s"
  fi
  awk -v x="$xclip_s" -v k="$kbank_s" -v d="$decode_s" -v kb="$kbank_kb" -v size="$size" 'BEGIN {
    goal = 2 * x + d
    printf "  medians: xclip %.2f s, kbank %.2f s (goal %.2f s: %s), %.1f MB (goal %.1f MB: %s)\n",
      x, k, goal, k <= goal ? "met" : "MISSED", kb / 1024, 3 * size / 1048576,
      kb * 1024 <= 3 * size ? "met" : "MISSED" }'
done
