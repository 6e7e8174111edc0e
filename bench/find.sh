#!/usr/bin/env bash
# Find across a 1 GB store: `kbank find` against `grep -ril` over the same files, in one run.
# The store (100 banks x 10 clipboards of 1 MB, nine in ten plain text, the rest HTML and RTF) is
# made in a temporary folder and removed at the end; the page cache is warm (every file is read
# once before anything is timed). Reports the best of RUNS wall times and kbank's peak resident
# memory. Needs about 1.1 GB of free space under $TMPDIR (default /tmp).
#   bash bench/find.sh [build/bin] [runs]
set -euo pipefail
bin=$(cd "${1:-build/bin}" && pwd)
runs=${2:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C.UTF-8

free_kb=$(df -Pk "$work" | awk 'NR == 2 { print $4 }')
if ((free_kb < 1200 * 1024)); then
  echo "find.sh: needs 1.2 GB free in $(dirname "$work"), has $((free_kb / 1024)) MB" >&2
  exit 1
fi

"$bin/find_store_maker" "$work" 100 10 1024
echo "store: $(du -sh --apparent-size "$work" | cut -f1) in $(find "$work/LOCAL" -type f | wc -l) files"
find "$work/LOCAL" -type f -print0 | xargs -0 cat >/dev/null  # warm the page cache

best() {  # command...: the best wall time of $runs runs, in seconds
  local best=999999 start end t
  for ((i = 0; i < runs; ++i)); do
    start=$(date +%s.%N)
    "$@" >/dev/null || true
    end=$(date +%s.%N)
    t=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')
    best=$(awk -v a="$best" -v b="$t" 'BEGIN { print (b < a ? b : a) }')
  done
  echo "$best"
}

for word in quokka zebrafish STRASSE; do
  grep_s=$(best grep -ril "$word" "$work/LOCAL")
  find_s=$(best env KESTRIX_HOME="$work" "$bin/kbank" find "$word")
  found=$(KESTRIX_HOME="$work" "$bin/kbank" find "$word" | wc -l || true)
  grepped=$(grep -ril "$word" "$work/LOCAL" | wc -l || true)
  peak_kb=$( { /usr/bin/time -f "%M" env KESTRIX_HOME="$work" "$bin/kbank" find "$word" >/dev/null || true; } 2>&1 | tail -1)
  printf '%-10s grep -ril %6.3fs (%4d files)   kbank find %6.3fs (%4d clipboards)   ratio %.2f   kbank peak %d MB\n' \
    "$word" "$grep_s" "$grepped" "$find_s" "$found" "$(awk -v a="$find_s" -v b="$grep_s" 'BEGIN { print a / b }')" \
    "$((peak_kb / 1024))"
done
