# Shared by the benchmark scripts (sourced).

# A runtime folder in which a launcher "runs": its one-instance lock is held by this script until
# it ends. A manager started with autostart on would otherwise start a launcher, which outlives
# it, keeps the pipe of a `... | awk` open (so the script waits for ever) and reads every bank
# while the next run is timed. Exports XDG_RUNTIME_DIR; needs flock (util-linux).
hold_launcher_lock() {
  bench_runtime=$(mktemp -d)
  chmod 700 "$bench_runtime"
  exec {bench_lock_fd}>"$bench_runtime/kestrix-launcher.lock"
  flock -n "$bench_lock_fd"
  export XDG_RUNTIME_DIR=$bench_runtime
}

# Removes the folder hold_launcher_lock made; for the script's EXIT trap.
release_launcher_lock() {
  if [[ -n ${bench_runtime:-} ]]; then rm -rf "$bench_runtime"; fi
}
