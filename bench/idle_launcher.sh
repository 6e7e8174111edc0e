#!/usr/bin/env bash
# The idle launcher with the history kept and without it: resident memory, and wake-ups (context
# switches of all its threads) per second while nothing is copied, after three copies by another
# program have made and filled the bank History. The goal: with history on, memory as without it
# (about 26 MB) and no wake-ups while idle. In an X session the copies are made with xclip; with
# --sway the script starts a headless sway of its own (as the unprivileged user 65534 when run as
# root, stopped by its process id) and copies with wl-copy through data-control:
#   xvfb-run -a dbus-run-session bash bench/idle_launcher.sh [build/bin] [seconds]
#   dbus-run-session bash bench/idle_launcher.sh --sway [build/bin] [seconds]
set -euo pipefail
sway=
if [[ ${1:-} == --sway ]]; then sway=1; shift; fi
bin=$(cd "${1:-build/bin}" && pwd)
seconds=${2:-10}
work=$(mktemp -d)
runtime=$(mktemp -d)
launcher=
sway_pid=
# Only the processes this script started are ended.
stop() {
  if [[ -n $launcher ]]; then kill "$launcher" 2>/dev/null || true; wait "$launcher" 2>/dev/null || true; fi
  if [[ -n $sway_pid ]]; then kill "$sway_pid" 2>/dev/null || true; wait "$sway_pid" 2>/dev/null || true; fi
  rm -rf "$work" "$runtime"
}
trap stop EXIT
chmod 700 "$runtime"

if [[ -n $sway ]]; then
  printf 'xwayland disable\n' > "$runtime/config"
  as_user=()
  if [[ $(id -u) -eq 0 ]]; then
    chown -R 65534:65534 "$runtime"
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  fi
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
  # The socket by its whole path: the launcher's runtime folder (its one-instance lock) is its own.
  export WAYLAND_DISPLAY=$runtime/$socket XDG_SESSION_TYPE=wayland QT_QPA_PLATFORM=offscreen
  unset DISPLAY
  copy() { printf '%s' "$1" | XDG_RUNTIME_DIR=$runtime wl-copy; }
else
  [[ -n ${DISPLAY:-} ]] || { echo "needs an X display (xvfb-run -a) or --sway" >&2; exit 1; }
  export XDG_SESSION_TYPE=x11
  unset WAYLAND_DISPLAY
  copy() { printf '%s' "$1" | xclip -selection clipboard -i; }
fi

# Context switches of every thread of process $1, voluntary and not.
switches() {
  cat /proc/"$1"/task/*/status 2>/dev/null |
    awk '/^(voluntary|nonvoluntary)_ctxt_switches/ { n += $2 } END { print n + 0 }'
}

run() {  # label keep(0|1)
  local label=$1 keep=$2 home="$work/$1/"
  mkdir -p "$home"
  printf 'keep=%s\n' "$keep" > "$home/history.conf"
  KESTRIX_HOME=$home XDG_RUNTIME_DIR=$home "$bin/kestrix" 2>"$work/$label.log" &
  launcher=$!
  sleep 2
  for text in one two three; do copy "copy $text"; sleep 0.5; done
  sleep 2  # settled: notices shown, files written
  local before rss after
  before=$(switches "$launcher")
  sleep "$seconds"
  after=$(switches "$launcher")
  rss=$(awk '/^VmRSS/ { print $2 }' /proc/"$launcher"/status)
  local kept=0
  for i in 0 1 2; do [[ -s $home/LOCAL/History.00$i ]] && kept=$((kept + 1)); done
  awk -v l="$label" -v kb="$rss" -v w=$((after - before)) -v s="$seconds" -v k="$kept" \
    'BEGIN { printf "  %-12s %6.1f MB resident  %6.2f wake-ups/s idle  %d copies kept\n", l, kb / 1024, w / s, k }'
  kill "$launcher"; wait "$launcher" 2>/dev/null || true
  launcher=
}

echo "idle for $seconds s after three copies ($([[ -n $sway ]] && echo "headless sway, data-control" || echo "X11"))"
run history-off 0
run history-on 1
