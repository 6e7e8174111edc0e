#!/usr/bin/env bash
# Whole-process figures of `kbank compress` / `kbank decompress` against the classic stdio form
# of the same codec (lzss_classic, -O2): CPU seconds (user + system, the best of RUNS runs, as
# other builds share the machine) and peak resident memory, on text and on random bytes.
#   bench/compare.sh [BUILD_DIR] [MIB] [RUNS]
set -euo pipefail
build=${1:-build}
mib=${2:-8}
runs=${3:-3}
kbank=$build/bin/kbank
classic=$build/bin/lzss_classic
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Text: the system's license texts, repeated as needed; random: bytes of /dev/urandom.
while [ "$(stat -c %s "$work/text" 2>/dev/null || echo 0)" -lt $((mib << 20)) ]; do
  cat /usr/share/common-licenses/* >> "$work/text"
done
truncate -s $((mib << 20)) "$work/text"
head -c $((mib << 20)) /dev/urandom > "$work/random"

# Prints "cpu-seconds peak-kB" of the best run.
measure() {
  local best="" rss=0
  for _ in $(seq "$runs"); do
    local line
    line=$( { /usr/bin/time -f "%U %S %M" "$@" > /dev/null; } 2>&1 | tail -1)
    read -r user sys kb <<< "$line"
    local cpu
    cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }')
    if [ -z "$best" ] || awk -v c="$cpu" -v b="$best" 'BEGIN { exit !(c < b) }'; then best=$cpu; fi
    [ "$kb" -gt "$rss" ] && rss=$kb
  done
  echo "$best $rss"
}

row() {  # input step ours theirs ourRss theirRss
  awk -v k="$1" -v st="$2" -v o="$3" -v t="$4" -v orss="$5" -v trss="$6" \
    'BEGIN { printf "%-8s %-11s %10.2f %10.2f %8.2f %10.1f %10.1f\n", k, st, o, t, t / o, orss / 1024, trss / 1024 }'
}

printf '%-8s %-11s %10s %10s %8s %10s %10s\n' input step kbank-s classic-s ratio kbank-MB classic-MB
for kind in text random; do
  in=$work/$kind
  read -r ours ourRss <<< "$(measure "$kbank" compress "$in" "$work/ours.lz")"
  read -r theirs theirRss <<< "$(measure "$classic" e "$in" "$work/classic.lz")"
  cmp -s "$work/ours.lz" "$work/classic.lz" || { echo "compressed streams differ on $kind" >&2; exit 1; }
  row "$kind" compress "$ours" "$theirs" "$ourRss" "$theirRss"
  read -r ours ourRss <<< "$(measure "$kbank" decompress "$work/ours.lz" "$work/ours.out")"
  read -r theirs theirRss <<< "$(measure "$classic" d "$work/ours.lz" "$work/classic.out")"
  cmp -s "$work/ours.out" "$in" && cmp -s "$work/classic.out" "$in" || { echo "decoded bytes differ on $kind" >&2; exit 1; }
  row "$kind" decompress "$ours" "$theirs" "$ourRss" "$theirRss"
done
