#!/usr/bin/env bash
# The manager showing a 100 MB text clipboard against showing a small one (1 KB), in one run:
# seconds from making the window until the text page shows the current clipboard at start, and
# from selecting the next clipboard until the page shows it (its whole part in, painted); the
# peak resident memory of that process; and the peak of the real kestrix-manager started on the
# same store (SETTLE_MS after its window appears). Medians of RUNS interleaved runs (100 MB,
# small, 100 MB, ...); the page cache is warm. Needs an X display:
#   xvfb-run -a bash bench/text_view.sh [build/bin] [runs] [settle-ms]
set -euo pipefail
bin=$(cd "${1:-build/bin}" && pwd)
runs=${2:-5}
settle=${3:-2000}
work=$(mktemp -d)
source "$(dirname "$0")/lib.sh"
hold_launcher_lock
trap 'release_launcher_lock; rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config

# One bank of two text clipboards each: lines of words, about 72 bytes long.
"$bin/store_maker" "$work/huge" 1 2 102400
"$bin/store_maker" "$work/small" 1 2 1
cat "$work"/huge/LOCAL/* "$work"/small/LOCAL/* >/dev/null

median() {  # file: the median of its lines
  sort -g "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

for ((i = 0; i < runs; ++i)); do
  for store in huge small; do
    read -r _ start _ select _ peak < <("$bin/viewer_bench" --show "$work/$store" 2>/dev/null)
    echo "$start" >>"$work/$store.start"
    echo "$select" >>"$work/$store.select"
    echo "$peak" >>"$work/$store.peak"
    # window_clock: "window SECONDS s  rss MB MB  peak MB MB"
    KESTRIX_HOME=$work/$store/ "$bin/window_clock" "$settle" "$bin/kestrix-manager" 2>/dev/null |
      awk '{ print $8 }' >>"$work/$store.manager"
  done
done

echo "100 MB text clipboard against a 1 KB one; medians of $runs runs; load average $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-36s %10s %10s %8s\n' "" "100 MB" "1 KB" ratio
row() {  # label key
  local huge small
  huge=$(median "$work/huge.$2")
  small=$(median "$work/small.$2")
  awk -v l="$1" -v h="$huge" -v s="$small" 'BEGIN { printf "%-36s %10.3f %10.3f %8.2f\n", l, h, s, h / s }'
}
row "shown at start (s)" start
row "shown when selected (s)" select
row "peak of the timed process (MB)" peak
row "peak of kestrix-manager (MB)" manager
