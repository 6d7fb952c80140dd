#!/usr/bin/env bash
# A test SSH server on loopback, as the device links meet it: OpenSSH's sshd with its own
# configuration and ECDSA host key in a folder of the caller, password login for one test user,
# forwarding only to one local port (the simulator's), and a Lua 5.4 stub of the device's
# command shell for every command. Runs in the foreground (exec), so the caller stops it by pid.
#
#   sshd-peer.sh DIR PORT FORWARD_PORT USER PASSWORD
#
# DIR/host_ecdsa is made when missing (replace it to play a changed device key); DIR/stub.lua is
# the shell's configuration (see sshd-lua-shell.lua); DIR/authorized_keys, when present, allows
# key login too (the raw forwarding reference of the benchmark uses it).
set -euo pipefail
DIR=$1 PORT=$2 FWD=$3 USERNAME=$4 PASSWORD=$5
HERE=$(cd "$(dirname "$0")" && pwd)
SSHD=$(command -v sshd || echo /usr/sbin/sshd)

[ "$(id -u)" -eq 0 ] || { echo "sshd-peer: needs root (password login of a test user)" >&2; exit 3; }
# Tests run side by side: the user database is changed by one of them at a time, under a lock
# file in /run, a folder only root can write: there nobody else can plant a link for root to
# follow, nor hold the file locked. The lock is opened only when it is a plain file, never through
# a link, and never emptied. The home folder is "/" so that every session can enter it, whichever
# test folder comes and goes.
LOCK=/run/morvane-sshd-peer.lock
if [ -L /run ] || [ ! -d /run ] || [ "$(stat -c %u /run)" != 0 ] || (( 8#$(stat -c %a /run) & 8#022 )); then
  echo "sshd-peer: /run is not a folder only root can write" >&2; exit 3
fi
if [ -L "$LOCK" ] || { [ -e "$LOCK" ] && [ ! -f "$LOCK" ]; }; then
  echo "sshd-peer: $LOCK is not a plain file; refused" >&2; exit 3
fi
exec 9>>"$LOCK"
flock 9
if ! id "$USERNAME" >/dev/null 2>&1; then
  useradd --system --no-create-home --home-dir / --shell /bin/sh "$USERNAME"
fi
# Setting a password is slow (deliberately costly hashing): only when it changes.
MARK=/run/morvane-sshd-peer-$USERNAME
SUM=$(printf '%s' "$PASSWORD" | sha256sum | cut -d' ' -f1)
if [ "$(cat "$MARK" 2>/dev/null)" != "$SUM" ]; then
  echo "$USERNAME:$PASSWORD" | chpasswd
  (umask 077; echo "$SUM" > "$MARK")
fi
mkdir -p /run/sshd
chmod 0755 /run/sshd
# A record of this server (process id and start time, which sshd keeps from the exec below), so
# that whoever removes /run/sshd later can tell whether a server started here still needs it.
RECORDS=/run/morvane-sshd-peer.d
mkdir -p "$RECORDS"
STAT=$(cat /proc/$$/stat)
set -- ${STAT##*) }
echo "${20}" > "$RECORDS/$$"
flock -u 9
exec 9>&-
[ -f "$DIR/host_ecdsa" ] || ssh-keygen -q -t ecdsa -b 256 -N '' -f "$DIR/host_ecdsa" >/dev/null
[ -f "$DIR/stub.lua" ] || echo 'return {}' > "$DIR/stub.lua"
chmod 0755 "$DIR"
chmod 0644 "$DIR/stub.lua"
[ -f "$DIR/authorized_keys" ] && chmod 0644 "$DIR/authorized_keys"

cat > "$DIR/sshd_config" <<CFG
ListenAddress 127.0.0.1:$PORT
HostKey $DIR/host_ecdsa
PidFile $DIR/sshd.pid
UsePAM no
PasswordAuthentication yes
KbdInteractiveAuthentication no
PubkeyAuthentication yes
AuthorizedKeysFile $DIR/authorized_keys
PermitRootLogin no
AllowUsers $USERNAME
StrictModes no
AllowTcpForwarding local
PermitOpen 127.0.0.1:$FWD
AllowAgentForwarding no
X11Forwarding no
PermitTTY no
MaxStartups 50
MaxSessions 50
LogLevel ERROR
ForceCommand /usr/bin/env lua5.4 $HERE/sshd-lua-shell.lua $DIR/stub.lua
CFG
exec "$SSHD" -D -e -f "$DIR/sshd_config"
