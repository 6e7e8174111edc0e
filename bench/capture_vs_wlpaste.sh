#!/usr/bin/env bash
# Whole-process figures of `kbank capture` against `wl-paste` reading the same type from the same
# owner in a Wayland session: 30 MB of text offered by `wl-copy`, read through data-control on a
# headless sway that this script starts (as the unprivileged user 65534 when run as root, in a
# runtime folder of its own, stopped by its process id). Both write what they read to a file
# (kbank its clipboard file, synced). Ends with the medians against the goals: at most twice the
# time of wl-paste and a peak resident memory of at most three times the text. Needs sway,
# wl-clipboard and /usr/bin/time; the machine should be otherwise idle:
#   bash bench/capture_vs_wlpaste.sh [build/bin] [runs]
set -euo pipefail
bin=$(cd "${1:-build/bin}" && pwd)
runs=${2:-5}
work=$(mktemp -d)
runtime=$(mktemp -d)
sway_pid=
owner=
# Only the processes this script started are ended.
stop() {
  if [[ -n $owner ]]; then kill "$owner" 2>/dev/null || true; wait "$owner" 2>/dev/null || true; fi
  if [[ -n $sway_pid ]]; then kill "$sway_pid" 2>/dev/null || true; wait "$sway_pid" 2>/dev/null || true; fi
  rm -rf "$work" "$runtime"
}
trap stop EXIT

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
export XDG_RUNTIME_DIR=$runtime WAYLAND_DISPLAY=$socket
unset DISPLAY

python3 - "$work" <<'PY'
import random, sys
work = sys.argv[1]
random.seed(1)
words = [''.join(random.choice('abcdefghijklmnopqrstuvwxyz') for _ in range(random.randint(2, 9))) for _ in range(5000)]
with open(f'{work}/text.txt', 'w') as f:
    size = 0
    while size < 30 * 1024 * 1024:
        line = ' '.join(random.choice(words) for _ in range(12)) + '\n'
        f.write(line); size += len(line)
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

type="text/plain;charset=utf-8"
file=$work/text.txt
size=$(stat -c %s "$file")
echo "$type: $size bytes, sway $(sway --version | awk '{ print $3 }')"
# --foreground keeps wl-copy in this process's hands, so its process id is known.
wl-copy --foreground --type "$type" < "$file" &
owner=$!
for _ in $(seq 100); do wl-paste --list-types 2>/dev/null | grep -qxF "$type" && break; sleep 0.05; done
# wl-paste hands its own output file to the owner, which writes it there: wl-paste itself only
# waits. kbank must take the bytes through a pipe and write its file durably (synced, with its
# folder), so the same with `sync` of the file written is shown beside it.
for ((i = 0; i < runs; ++i)); do
  measure "wl-paste" wl-paste --no-newline --type "$type"
  cmp -s "$work/out" "$file" || echo "  wl-paste read other bytes" >&2
  measure "wl-paste, sync" sh -c 'wl-paste --no-newline --type "$1" > "$2" && sync "$2"' _ \
    "$type" "$work/synced"
  measure "kbank capture" "$bin/kbank" capture "$work/Bench.clb" 0
done
echo "  stored: $(stat -c %s "$work/Bench.000") bytes"
paste_s=$(median "$work/wl-paste" 1)
synced_s=$(median "$work/wl-paste,_sync" 1)
kbank_s=$(median "$work/kbank_capture" 1)
kbank_kb=$(median "$work/kbank_capture" 2)
awk -v p="$paste_s" -v ps="$synced_s" -v k="$kbank_s" -v kb="$kbank_kb" -v size="$size" 'BEGIN {
  printf "  medians: wl-paste %.2f s, with sync %.2f s; kbank %.2f s (goal 2x wl-paste %.2f s: %s;" \
    " 2x with sync %.2f s: %s), %.1f MB (goal %.1f MB: %s)\n",
    p, ps, k, 2 * p, k <= 2 * p ? "met" : "MISSED", 2 * ps, k <= 2 * ps ? "met" : "MISSED",
    kb / 1024, 3 * size / 1048576, kb * 1024 <= 3 * size ? "met" : "MISSED" }'
