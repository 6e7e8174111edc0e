#!/usr/bin/env bash
# Start-up of the manager with 10,000 banks against an empty home (the reference), in one run:
# seconds until its window appears, its peak resident memory once it shows the first clipboard,
# and the seconds it takes to close (it saves its options then); the medians of RUNS interleaved
# runs (ours, reference, ours, reference...), and the ratios. The banks are local, 10 clipboards of 1 MB each, sparse but for the first bank's (see
# store_maker); the page cache is warm. Needs an X display and about 500 MB of free disk (the clipboard files' first blocks):
#   xvfb-run -a bash bench/startup_many_banks.sh [build/bin] [runs] [banks]
set -euo pipefail
bin=$(cd "${1:-build/bin}" && pwd)
runs=${2:-5}
banks=${3:-10000}
work=$(mktemp -d)
source "$(dirname "$0")/lib.sh"
hold_launcher_lock
trap 'release_launcher_lock; rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"
"$bin/store_maker" "$work/made" "$banks" 10 1024 --sparse
echo "store: $banks banks, $(find "$work/made/LOCAL" -type f | wc -l) files," \
     "$(du -sh --apparent-size "$work/made" | cut -f1) ($(du -sh "$work/made" | cut -f1) on disk)"

cp "$work/made/options.dat" "$work/options.made"

# Every run starts from the homes as made: a manager writes its options (the window's layout)
# at close.
clock() {  # made|empty: "seconds peak-MB close-seconds"
  local home=$work/made
  if [[ $1 == empty ]]; then
    home=$work/empty
    rm -rf "$home" && mkdir "$home"
  else
    cp "$work/options.made" "$home/options.dat"
  fi
  KESTRIX_HOME=$home/ "$bin/window_clock" 1500 "$bin/kestrix-manager" 2>/dev/null |
    awk '{ print $2, $8, $11 }'
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

# A first run of each, not counted, warms the page cache (reading the sparse files whole would
# read 100 GB of zeros).
clock made >/dev/null && clock empty >/dev/null
: >"$work/ours" && : >"$work/reference"
for ((i = 0; i < runs; ++i)); do
  clock made >>"$work/ours"
  clock empty >>"$work/reference"
done
ours_s=$(cut -d' ' -f1 "$work/ours" | median)
ours_mb=$(cut -d' ' -f2 "$work/ours" | median)
ours_close=$(cut -d' ' -f3 "$work/ours" | median)
ref_s=$(cut -d' ' -f1 "$work/reference" | median)
ref_mb=$(cut -d' ' -f2 "$work/reference" | median)
ref_close=$(cut -d' ' -f3 "$work/reference" | median)
printf '%-22s %10s %10s %10s\n' "" "window s" "peak MB" "close s"
printf '%-22s %10.3f %10.1f %10.3f\n' "$banks banks" "$ours_s" "$ours_mb" "$ours_close" \
  "empty home" "$ref_s" "$ref_mb" "$ref_close"
awk -v a="$ours_s" -v b="$ref_s" -v c="$ours_mb" -v d="$ref_mb" -v e="$ours_close" -v f="$ref_close" \
  'BEGIN { printf "%-22s %9.2fx %9.2fx %9.2fx   (goal: within 3x of the time, under 80 MB)\n", "ratio", a / b, c / d, (f > 0 ? e / f : 0) }'
echo "runs: ours $(tr '\n' ';' <"$work/ours")"
echo "      reference $(tr '\n' ';' <"$work/reference")"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
