#!/usr/bin/env bash
# Whole-process figures of `kbank capture` against `xclip -o` reading the same target from the
# same owner: 30 MB of text and a 4000 x 3000 PNG, each offered by xclip; both write what they
# read to a file (kbank its clipboard file, synced). Runs are interleaved (xclip, kbank, xclip,
# ...); each case ends with the medians side by side, their ratio and the goals: the text within
# 2x of xclip, the picture (whose capture also makes its DIB) within 2.5x, and a peak resident
# memory of at most three times the target. What each one read is compared with the file offered
# (`cmp`; for kbank the text or PNG block of its clipboard file), and the one decode of the PNG
# that the capture makes is timed apart, ours beside the toolkit's. Needs an X display and
# /usr/bin/time; the load average is printed with the figures:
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

# measure label command...: wall seconds, peak resident memory and the CPU seconds of the
# process (user and system; under load the wall time is mostly waiting for a core), kept in
# $work/LABEL.
measure() {
  local label=$1 out
  shift
  /usr/bin/time -f "%e %M %U %S" -o "$work/time" "$@" >"$work/out" 2>/dev/null || true
  out=$(tail -1 "$work/time" | awk '{ printf "%s %s %.2f", $1, $2, $3 + $4 }')
  echo "$out" >>"$work/${label// /_}"
  awk -v label="$label" -v line="$out" 'BEGIN { split(line, v, " ")
    printf "  %-14s %6.2f s  %7.1f MB  cpu %.2f s\n", label, v[1], v[2] / 1024, v[3] }'
}

median() {  # file column: the median of a column
  sort -g -k"$2" "$1" | awk -v c="$2" '{ v[NR] = $c } END { print v[int((NR + 1) / 2)] }'
}

# stored CLIPFILE NAME OUT: the block of format NAME ("PNG", "DIB" for the picture, "TEXT") of a
# clipboard file written to OUT; fails when the file has none.
stored() {
  python3 - "$@" <<'PY2'
import struct, sys
data = open(sys.argv[1], 'rb').read()
want, at, count = sys.argv[2], 540, struct.unpack_from('<i', data, 536)[0]
for _ in range(count):
    ident = struct.unpack_from('<I', data, at)[0]; at += 4
    name = {1: 'TEXT', 8: 'DIB'}.get(ident, '')
    if ident >= 0xC000:
        name = data[at + 1:at + 1 + data[at]].decode('latin-1'); at += 1 + data[at]
    size = struct.unpack_from('<I', data, at)[0]; at += 4
    if name == want:
        block = data[at:at + size]
        if want == 'TEXT': block = block.rstrip(b'\0')
        open(sys.argv[3], 'wb').write(block); sys.exit(0)
    at += size
sys.exit(1)
PY2
}

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
for case in "text/plain;charset=utf-8 text.txt TEXT 2" "image/png picture.png PNG 2.5"; do
  read -r type name block goal <<<"$case"
  file=$work/$name
  size=$(stat -c %s "$file")
  echo "$type: $size bytes"
  stop_owner
  # -quiet keeps xclip in the foreground, so its process id is known.
  xclip -selection clipboard -t "$type" -quiet -i "$file" >/dev/null 2>&1 &
  owner=$!
  sleep 0.5
  rm -f "$work/xclip_-o" "$work/kbank_capture"
  same=yes
  for ((i = 0; i < runs; ++i)); do
    measure "xclip -o" xclip -selection clipboard -o -t "$type"
    cmp -s "$work/out" "$file" || same=no
    measure "kbank capture" "$bin/kbank" capture "$work/Bench.clb" 0
  done
  echo "  xclip read the file's bytes: $same"
  if stored "$work/Bench.000" "$block" "$work/stored" && cmp -s "$work/stored" "$file"; then
    echo "  kbank stored the file's bytes: yes"
  else
    echo "  kbank stored the file's bytes: NO"
  fi
  if [[ $type == image/png ]]; then
    stored "$work/Bench.000" DIB "$work/dib" &&
      python3 -c 'import struct, sys; d = open(sys.argv[1], "rb").read(); w, h, b = struct.unpack_from("<iixxH", d, 4); print(f"  and its DIB: {w} x {h}, {b} bits, {len(d)} bytes")' "$work/dib"
    if [[ -x $bin/png_decode_clock ]]; then
      read -r _ toolkit _ ours < <("$bin/png_decode_clock" "$file" "$runs")
      echo "  one decode of the PNG: ours $ours s, the toolkit's $toolkit s"
    fi
  fi
  xclip_s=$(median "$work/xclip_-o" 1)
  kbank_s=$(median "$work/kbank_capture" 1)
  kbank_kb=$(median "$work/kbank_capture" 2)
  echo "  median cpu: kbank $(median "$work/kbank_capture" 3) s, xclip $(median "$work/xclip_-o" 3) s"
  awk -v x="$xclip_s" -v k="$kbank_s" -v g="$goal" -v kb="$kbank_kb" -v size="$size" 'BEGIN {
    ratio = x > 0 ? k / x : 0
    printf "  medians: kbank %.3f s, xclip %.3f s, ratio %.2fx (goal %gx: %s); kbank %.1f MB (goal %.1f MB: %s)\n",
      k, x, ratio, g, k <= g * x ? "met" : "MISSED", kb / 1024, 3 * size / 1048576,
      kb * 1024 <= 3 * size ? "met" : "MISSED" }'
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
