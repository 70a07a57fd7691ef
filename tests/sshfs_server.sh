# An sshd on loopback and an sshfs mount over it, all in one folder: the
# server's host key, the user's key, its config, its log and its process id.
# Sourced by tests/sshfs_test.sh and bench/run.sh:
#   sshfs_missing              prints why sshfs cannot be had here (nothing when it can)
#   sshfs_start WORK SHARE MNT starts the server (a port it picks) and mounts SHARE at MNT
#   sshfs_stop                 unmounts and stops the server
# As root, sshd wants /run/sshd; where the host has none, the server runs in
# a mount namespace of its own with a folder of WORK over /run, so that
# nothing is written outside WORK.

sshfs_missing() {
  for tool in sshd:openssh-server ssh:openssh-client ssh-keygen:openssh-client sshfs:sshfs fusermount:fuse3; do
    command -v "${tool%%:*}" >/dev/null 2>&1 || [ -x "/usr/sbin/${tool%%:*}" ] ||
      { echo "${tool%%:*} is not installed (Debian package ${tool#*:})"; return; }
  done
  [ -c /dev/fuse ] || { echo "there is no /dev/fuse"; return; }
  if [ "$(id -u)" = 0 ] && [ ! -d /run/sshd ] && ! command -v unshare >/dev/null 2>&1; then
    echo "sshd needs /run/sshd, and unshare is missing"
  fi
}

sshfs_start() {
  sshfs_work=$1 sshfs_share=$2 sshfs_mnt=$3
  local sshd port attempt
  sshd=$(command -v sshd 2>/dev/null || echo /usr/sbin/sshd)
  mkdir -p "$sshfs_work/run" "$sshfs_mnt"
  ssh-keygen -q -t ed25519 -N '' -f "$sshfs_work/host_key" </dev/null >/dev/null
  ssh-keygen -q -t ed25519 -N '' -f "$sshfs_work/user_key" </dev/null >/dev/null
  cp "$sshfs_work/user_key.pub" "$sshfs_work/authorized_keys"
  for attempt in 1 2 3 4 5 6 7 8; do
    port=$((20000 + ($$ * 131 + attempt * 7919 + $(date +%N | sed 's/^0*//;s/^$/0/') % 977) % 40000))
    cat >"$sshfs_work/sshd_config" <<EOF
Port $port
ListenAddress 127.0.0.1
HostKey $sshfs_work/host_key
AuthorizedKeysFile $sshfs_work/authorized_keys
PidFile $sshfs_work/sshd.pid
StrictModes no
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
PermitRootLogin prohibit-password
Subsystem sftp internal-sftp
EOF
    : >"$sshfs_work/sshd.log"
    if [ "$(id -u)" = 0 ] && [ ! -d /run/sshd ]; then
      unshare -m --propagation private sh -c 'mount --bind "$1/run" /run && mkdir -m 755 /run/sshd && exec "$2" -D -e -f "$1/sshd_config"' \
        sh "$sshfs_work" "$sshd" 2>"$sshfs_work/sshd.log" &
    else
      "$sshd" -D -e -f "$sshfs_work/sshd_config" 2>"$sshfs_work/sshd.log" &
    fi
    sshfs_server=$!
    local i
    for i in $(seq 50); do
      grep -q "Server listening" "$sshfs_work/sshd.log" && break
      kill -0 "$sshfs_server" 2>/dev/null || break
      sleep 0.1
    done
    if grep -q "Server listening" "$sshfs_work/sshd.log"; then
      sshfs -p "$port" -o "IdentityFile=$sshfs_work/user_key,UserKnownHostsFile=$sshfs_work/known_hosts" \
        -o StrictHostKeyChecking=no,BatchMode=yes,LogLevel=ERROR \
        "$(id -un)@127.0.0.1:$sshfs_share" "$sshfs_mnt" 2>"$sshfs_work/sshfs.log" && return 0
      echo "sshfs cannot mount: $(head -n 1 "$sshfs_work/sshfs.log")" >&2
      sshfs_stop
      return 1
    fi
    kill "$sshfs_server" 2>/dev/null
    wait "$sshfs_server" 2>/dev/null
    sshfs_server=
    grep -q "in use" "$sshfs_work/sshd.log" || break
  done
  echo "sshd did not start: $(grep -v '^$' "$sshfs_work/sshd.log" | tail -n 1)" >&2
  return 1
}

sshfs_stop() {
  if [ -n "${sshfs_mnt:-}" ] && grep -qs " $sshfs_mnt " /proc/mounts; then
    fusermount -u "$sshfs_mnt" 2>/dev/null || fusermount -uz "$sshfs_mnt" 2>/dev/null || true
  fi
  if [ -n "${sshfs_server:-}" ]; then
    kill "$sshfs_server" 2>/dev/null
    wait "$sshfs_server" 2>/dev/null
  fi
  sshfs_server=
  return 0
}
