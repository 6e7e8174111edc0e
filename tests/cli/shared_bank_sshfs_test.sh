#!/usr/bin/env bash
# Two machines on one shared bank: an sshd of this test's own on 127.0.0.1 serves one folder,
# and two sshfs mounts of it stand for two machines (flock is not shared between them, as
# between SMB or NFS clients). From both at once, kbank names, locks and unlocks clipboards of
# one bank, and with a display also captures the desktop clipboard into it: every change must
# stay and no file may be torn. A writer killed while
# it holds the bank's lock leaves the lock file, which the next writer takes over.
#
# usage: shared_bank_sshfs_test.sh KBANK KILL_POINT_SHIM [CHANGES_PER_MACHINE]
# Exit 77 (skipped) where FUSE, sshd or sshfs is missing.
set -euo pipefail

kbank=$1
kill_point=$2
changes=${3:-300}

skip() {
  echo "SKIPPED: $*"
  exit 77
}
[ -c /dev/fuse ] || skip "no /dev/fuse: FUSE is not available here (a container without it)"
sshd=$(command -v sshd || echo /usr/sbin/sshd)
[ -x "$sshd" ] || skip "no sshd (package openssh-server; scripts/install-deps.sh installs it)"
command -v sshfs >/dev/null || skip "no sshfs (scripts/install-deps.sh installs it)"
unmount=$(command -v fusermount3 || command -v fusermount || true)
[ -n "$unmount" ] || skip "no fusermount (package fuse3)"

work=$(mktemp -d "${TMPDIR:-/tmp}/kestrix-sshfs-XXXXXX")
sshd_pid=""
offer_pid=""
mounts=()
cleanup() {
  local status=$?
  [ -z "$offer_pid" ] || kill "$offer_pid" 2>/dev/null || true
  for mount in "${mounts[@]}"; do
    "$unmount" -u "$mount" 2>/dev/null || "$unmount" -uz "$mount" 2>/dev/null || true
  done
  if [ -n "$sshd_pid" ]; then
    # The mounts' sessions end with them: let sshd see them go before it stops itself.
    for _ in $(seq 20); do
      pgrep -P "$sshd_pid" >/dev/null || break
      sleep 0.1
    done
    kill "$sshd_pid" 2>/dev/null || true
    wait "$sshd_pid" 2>/dev/null || true
  fi
  if [ $status -ne 0 ] && [ -f "$work/sshd.log" ]; then
    echo "--- sshd log" && cat "$work/sshd.log"
  fi
  rm -rf "$work"
  exit $status
}
trap cleanup EXIT
trap 'exit 130' INT TERM

fail() {
  echo "FAILED: $*"
  exit 1
}

# The server: its own host key, one user key, its own configuration, a free port.
user=$(id -un)
ssh-keygen -q -t ed25519 -N '' -C kestrix-test-host -f "$work/host_key"
ssh-keygen -q -t ed25519 -N '' -C kestrix-test-user -f "$work/user_key"
cp "$work/user_key.pub" "$work/authorized_keys"
chmod 600 "$work/authorized_keys" "$work/host_key" "$work/user_key"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat >"$work/sshd_config" <<EOF
ListenAddress 127.0.0.1
Port $port
HostKey $work/host_key
PidFile none
AuthorizedKeysFile $work/authorized_keys
AllowUsers $user
PubkeyAuthentication yes
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
# The keys lie in a temporary folder that sshd would find too open.
StrictModes no
PermitRootLogin prohibit-password
Subsystem sftp internal-sftp
LogLevel ERROR
EOF
# sshd run as root checks for its privilege separation folder, which Debian makes at boot.
[ "$(id -u)" -ne 0 ] || mkdir -p /run/sshd
"$sshd" -D -f "$work/sshd_config" -E "$work/sshd.log" &
sshd_pid=$!

ssh_options=(-o "IdentityFile=$work/user_key" -o StrictHostKeyChecking=no
  -o "UserKnownHostsFile=$work/known_hosts" -o BatchMode=yes -o IdentitiesOnly=yes)
for _ in $(seq 100); do
  ssh -p "$port" "${ssh_options[@]}" "$user@127.0.0.1" true 2>/dev/null && break
  kill -0 "$sshd_pid" 2>/dev/null || fail "sshd ended at start"
  sleep 0.1
done

share=$work/share
mkdir "$share" "$work/a" "$work/b"
sshfs_options="IdentityFile=$work/user_key,StrictHostKeyChecking=no,UserKnownHostsFile=$work/known_hosts,BatchMode=yes,IdentitiesOnly=yes"
for machine in a b; do
  sshfs -p "$port" -o "$sshfs_options" "$user@127.0.0.1:$share" "$work/$machine" ||
    fail "cannot mount the share as machine $machine"
  mounts+=("$work/$machine")
done

"$kbank" new "$work/a/Team" >/dev/null
[ -f "$work/b/Team.clb" ] || fail "the bank made on machine a is not seen on machine b"

host=$(hostname)
refusal="kbank: The bank Team is being changed on $host; try again."

# With a display, captures of the desktop clipboard (offered by xclip) into the shared bank are
# part of the run: clipboard files written under the same lock as the header. `captured` is how
# `kbank show` lists such a clipboard, taken from a capture into a bank outside the share.
captured=""
# The desktop clipboard is that of the X server the test was given, also when it was started
# from a Wayland session.
unset WAYLAND_DISPLAY WAYLAND_SOCKET XDG_SESSION_TYPE
if [ -n "${DISPLAY:-}" ] && command -v xclip >/dev/null; then
  printf 'words for both machines' | xclip -selection clipboard -quiet >/dev/null 2>&1 &
  offer_pid=$!
  "$kbank" new "$work/Scratch" >/dev/null
  for _ in $(seq 50); do
    "$kbank" capture "$work/Scratch.clb" 0 2>/dev/null && break
    sleep 0.1
  done
  captured=$("$kbank" show "$work/Scratch.clb" | sed -n 's/^00  clipboard 00  \(text  [0-9]* bytes\)  .*/\1/p')
  [ -n "$captured" ] || fail "kbank capture of xclip's text did not work outside the share"
else
  echo "no display or no xclip: names and locks only, no captures"
fi
# A bank's clipboard lines without the date and what follows.
show_clips() { "$kbank" show "$1" | grep '^0[0-9]  ' | sed -E 's/  [0-9]{4}-[0-9]{2}-[0-9]{2}T.*$//'; }

# One machine's run: `changes` changes to its own five clipboards, a name or a lock flipped in
# turn. Before each, the clipboard must still show this machine's previous change to it: the
# other machine's writes, each a merge of the header, must not have undone it. A refused change
# (the other holds the bank's lock past the wait) is tried again, as the refusal says.
machine() {
  local name=$1 bank=$2/Team.clb first=$3
  local -a names locks types
  local i k c line expected out refused=0 captures=0
  for i in 0 1 2 3 4; do
    names[i]="clipboard 0$((first + i))"
    locks[i]=""
    types[i]="empty"
  done
  for ((k = 0; k < changes; k++)); do
    i=$((k % 5))
    c=$((first + i))
    line=$(show_clips "$bank" | grep "^0$c  ") || {
      echo "$name: kbank show failed before change $k"
      return 1
    }
    expected="0$c  ${locks[i]}${names[i]}  ${types[i]}"
    if [ "$line" != "$expected" ]; then
      echo "$name: change lost on clipboard $c before change $k: \"$line\", expected \"$expected\""
      return 1
    fi
    local command=(name "$bank" "$c" "$name-$k")
    if ((k / 5 % 2)); then
      if [ -n "${locks[i]}" ]; then command=(unlock "$bank" "$c"); else command=(lock "$bank" "$c"); fi
    fi
    [ -z "$captured" ] || ((k % 4 != 3)) || command=(capture "$bank" "$c")
    until out=$("$kbank" "${command[@]}" 2>&1); do
      if [ "$out" != "$refusal" ]; then
        echo "$name: kbank ${command[*]}: $out"
        return 1
      fi
      refused=$((refused + 1))
    done
    case ${command[0]} in
      name) names[i]="$name-$k" ;;
      lock) locks[i]="[locked] " ;;
      unlock) locks[i]="" ;;
      capture) types[i]=$captured captures=$((captures + 1)) ;;
    esac
  done
  for i in 0 1 2 3 4; do echo "0$((first + i))  ${locks[i]}${names[i]}  ${types[i]}"; done >"$work/expected-$name"
  echo "machine $name: $changes changes ($captures captures), $refused refused and tried again"
}

start=$(date +%s.%N)
machine A "$work/a" 0 &
machine_a=$!
machine B "$work/b" 5 &
machine_b=$!
status_a=0 status_b=0
wait $machine_a || status_a=$?
wait $machine_b || status_b=$?
end=$(date +%s.%N)
[ $status_a -eq 0 ] && [ $status_b -eq 0 ] || fail "a change was lost or refused wrongly (see above)"
echo "$((2 * changes)) changes from two machines in $(python3 -c "print(round($end - $start, 1))") s"

# The file as the server holds it: whole, and with the last change of each clipboard.
[ "$(stat -c %s "$share/Team.clb")" -eq 3367 ] || fail "the bank file is torn: $(stat -c %s "$share/Team.clb") bytes"
cat "$work/expected-A" "$work/expected-B" >"$work/expected"
show_clips "$share/Team.clb" >"$work/final" || fail "the bank file cannot be read"
diff "$work/expected" "$work/final" || fail "the bank does not hold every machine's last changes"
# Every capture wrote the same clipboard file, whole.
for clip in "$share"/Team.0[0-9]; do
  [ -e "$clip" ] || continue
  cmp "$clip" "$work/Scratch.000" || fail "$clip is not the whole captured clipboard"
done
leftovers=$(ls -A "$share" | grep -v '^Team\.\(clb\|00[0-9]\)$' || true)
[ -z "$leftovers" ] || fail "files left beside the bank: $leftovers"

# A writer killed while it holds the bank's lock (just before it writes the bank file) leaves the
# lock file; the next writer, on the other machine of the same host, sees its holder is gone and
# takes it over at once instead of refusing.
set +e
LD_PRELOAD=$kill_point KESTRIX_KILL_AT=2 "$kbank" lock "$work/a/Team.clb" 0 2>/dev/null
killed=$?
set -e
[ $killed -eq 137 ] || fail "the writer was not killed while it held the lock (exit $killed)"
[ -f "$share/Team.clb.lock" ] || fail "the killed writer left no lock file"
holder=$(sed -n 's/^pid //p' "$share/Team.clb.lock")
kill -0 "$holder" 2>/dev/null && fail "the lock names a live process $holder"
before=$(date +%s%N)
"$kbank" name "$work/b/Team.clb" 0 "after the kill" || fail "the lock of a killed writer was not taken over"
took=$((($(date +%s%N) - before) / 1000000))
echo "lock of the killed writer (pid $holder) taken over in $took ms"
[ $took -lt 1500 ] || fail "taking over the dead holder's lock waited $took ms"
[ ! -e "$share/Team.clb.lock" ] || fail "the lock file stayed after the take-over"
# The name is the new one; all else is as before, since the killed writer wrote nothing.
expected=$(grep '^00  ' "$work/final" | sed -E 's/^(00  (\[locked\] )?)(A-[0-9]+|clipboard 00)  /\1after the kill  /')
shown=$(show_clips "$share/Team.clb" | grep '^00  ')
[ "$shown" = "$expected" ] || fail "not what the writer after the take-over changed: \"$shown\", expected \"$expected\""

# Another host's lock: refused while it is refreshed, taken over once it has not been for 30 s.
printf 'kestrix lock\nhost elsewhere\npid 1\ntime 0\nid 1\n' >"$share/Team.clb.lock"
set +e
out=$("$kbank" unlock "$work/a/Team.clb" 3 2>&1)
refused=$?
set -e
[ $refused -eq 1 ] && [ "$out" = "kbank: The bank Team is being changed on elsewhere; try again." ] ||
  fail "a fresh lock of another host was not refused: exit $refused, \"$out\""
touch -d '-31 seconds' "$share/Team.clb.lock"
"$kbank" unlock "$work/b/Team.clb" 3 || fail "a lock not refreshed for 31 s was not taken over"
[ ! -e "$share/Team.clb.lock" ] || fail "the stale lock of another host stayed"
echo "PASSED"
