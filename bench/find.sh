#!/usr/bin/env bash
# Find across a 1 GB store: `kbank find` against `grep -ril` (and `rg -a -il` where installed) over
# the same files, in one run, for a word early in every clipboard (kestrel), one near the end of
# every 97th (zebrafish), one found nowhere (quokka) and one found by folding (STRASSE). The store
# (100 banks x 10 clipboards of 1 MB, nine in ten plain text, the rest HTML and RTF) is made in a
# temporary folder and removed at the end; the page cache is warm (every file is read once before
# anything is timed). Reports the best of RUNS wall times, the ratios, and kbank's peak resident
# memory; then kbank's peak memory and time on one 300 MB text clipboard and on a 10 GB sparse
# clipboard whose block claims 0xFFFFFFF0 bytes. Needs about 1.5 GB of free space under $TMPDIR.
#   bash bench/find.sh [build/bin] [runs]
set -euo pipefail
bin=$(cd "${1:-build/bin}" && pwd)
runs=${2:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C.UTF-8

free_kb=$(df -Pk "$work" | awk 'NR == 2 { print $4 }')
if ((free_kb < 1500 * 1024)); then
  echo "find.sh: needs 1.5 GB free in $(dirname "$work"), has $((free_kb / 1024)) MB" >&2
  exit 1
fi

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"
"$bin/find_store_maker" "$work/store" 100 10 1024
echo "store: $(du -sh --apparent-size "$work/store" | cut -f1) in $(find "$work/store/LOCAL" -type f | wc -l) files"
find "$work/store/LOCAL" -type f -print0 | xargs -0 cat >/dev/null  # warm the page cache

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
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }

have_rg=0
command -v rg >/dev/null && have_rg=1
for word in kestrel zebrafish quokka STRASSE; do
  find_s=$(best env KESTRIX_HOME="$work/store" "$bin/kbank" find "$word")
  grep_s=$(best grep -ril "$word" "$work/store/LOCAL")
  found=$(KESTRIX_HOME="$work/store" "$bin/kbank" find "$word" | wc -l || true)
  grepped=$(grep -ril "$word" "$work/store/LOCAL" | wc -l || true)
  /usr/bin/time -f "%M" -o "$work/time" env KESTRIX_HOME="$work/store" "$bin/kbank" find "$word" >/dev/null 2>&1 || true
  peak_kb=$(tail -1 "$work/time")
  line=$(printf '%-10s kbank find %6.3fs (%4d)   grep -ril %6.3fs (%4d) ratio %6s' \
    "$word" "$find_s" "$found" "$grep_s" "$grepped" "$(ratio "$find_s" "$grep_s")")
  if ((have_rg)); then
    rg_s=$(best rg -a -il "$word" "$work/store/LOCAL")
    line+=$(printf '   rg -a -il %6.3fs ratio %6s' "$rg_s" "$(ratio "$find_s" "$rg_s")")
  fi
  echo "$line   kbank peak $((peak_kb / 1024)) MB"
done
((have_rg)) || echo "(rg not installed: apt-get install ripgrep)"
rm -rf "$work/store"

# Memory whatever a clipboard holds.
"$bin/find_store_maker" "$work/huge" huge 300
cat "$work/huge/LOCAL/Big.000" >/dev/null
"$bin/find_store_maker" "$work/lying" lying
for home in huge lying; do
  for word in quokka store; do
    /usr/bin/time -f "%M %e" -o "$work/time" env KESTRIX_HOME="$work/$home" "$bin/kbank" find "$word" >/dev/null 2>&1 || true
    read -r kb secs < <(tail -1 "$work/time")
    printf '%-6s clipboard (%s)  kbank find %-7s %6.3fs   peak %d MB (goal: under 64 MB)\n' \
      "$home" "$(du -h --apparent-size "$work/$home/LOCAL/Big.000" | cut -f1)" "$word" "$secs" "$((kb / 1024))"
  done
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
