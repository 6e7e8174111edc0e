#!/usr/bin/env bash
# Start-up of the manager on large stores: seconds until its window appears, resident memory once
# it shows the first clipboard, and, in the same run, `cat` of all the store's files and of the
# bank files alone. Stores: 100 banks x 10 clipboards of 1 MB written out (1 GB); as sparse files
# (holes but for the first bank), 1000 banks x 10 clipboards of 1 MB and 100 banks x 10
# clipboards of 10 MB (10 GB each). Then the time until the viewer shows a 30 MB text and a 30 MB
# picture. The page cache is warm: every store is read once before it is timed. Needs an X
# display and about 1.2 GB of free disk:
#   xvfb-run -a bash bench/startup.sh [build/bin] [runs]
set -euo pipefail
bin=$(cd "${1:-build/bin}" && pwd)
runs=${2:-3}
work=$(mktemp -d)
source "$(dirname "$0")/lib.sh"
hold_launcher_lock
trap 'release_launcher_lock; rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config

seconds() {  # command...: wall seconds
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }'
}

store() {  # label banks clips kb [--sparse]
  local label=$1 dir=$work/$1
  shift
  "$bin/store_maker" "$dir" "$@"
  echo "$label: $(du -sh --apparent-size "$dir" | cut -f1) in $(find "$dir/LOCAL" -type f | wc -l) files" \
       "($(du -sh "$dir" | cut -f1) on disk)"
  find "$dir/LOCAL" -type f -print0 | xargs -0 cat >/dev/null  # warm the page cache
  for ((i = 0; i < runs; ++i)); do
    echo "  cat all files $(seconds sh -c "find '$dir/LOCAL' -type f -print0 | xargs -0 cat")s" \
         " cat bank files $(seconds sh -c "cat '$dir'/LOCAL/*.clb")s" \
         " manager: $(KESTRIX_HOME=$dir "$bin/window_clock" 1500 "$bin/kestrix-manager")"
  done
  rm -rf "$dir"
}

store 1GB 100 10 1024
store 10GB-sparse-1000-banks 1000 10 1024 --sparse
store 10GB-sparse-10MB-clipboards 100 10 10240 --sparse
echo "viewer, 30 MB clipboards selected from another bank:"
"$bin/viewer_bench" "$runs"
