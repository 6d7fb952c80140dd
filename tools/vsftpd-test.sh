#!/usr/bin/env bash
# A real vsftpd for the tests: anonymous FTP on 127.0.0.1, a port above 1024, everything in one
# temporary folder. The served tree is <folder>/root; its top is read-only (vsftpd refuses a
# writable anonymous root), the folders named with -w are writable by the anonymous user.
#
#   vsftpd-test.sh start <folder> [-w sub/dir]... [-r bytes/s]   prints "PORT <n>" once it accepts connections
#
# -r limits every transfer to that rate (a slow device's link).
#   vsftpd-test.sh stop <folder>
#
# vsftpd needs root (it chroots every session into the served tree); without root the script
# says so and exits with 77, which the tests take as "skipped".
set -euo pipefail

cmd=${1:-}
dir=${2:-}
[ -n "$cmd" ] && [ -n "$dir" ] || { echo "usage: $0 start|stop <folder> [-w sub/dir]..." >&2; exit 2; }

stop() {
  if [ -f "$dir/vsftpd.pid" ]; then
    pid=$(cat "$dir/vsftpd.pid")
    # the listener leads its own process group (setsid); its sessions are in it too
    kill -9 -- "-$pid" 2>/dev/null || kill -9 "$pid" 2>/dev/null || true
    # gone, or a zombie waiting for a parent that may never reap it
    for _ in $(seq 50); do
      st=$(ps -o stat= -p "$pid" 2>/dev/null || true)
      case "$st" in ""|Z*) break;; esac
      sleep 0.02
    done
    rm -f "$dir/vsftpd.pid"
  fi
}

if [ "$cmd" = stop ]; then stop; exit 0; fi
[ "$cmd" = start ] || { echo "unknown command $cmd" >&2; exit 2; }
shift 2

VSFTPD=$(command -v vsftpd || echo /usr/sbin/vsftpd)
[ -x "$VSFTPD" ] || { echo "vsftpd is not installed (tools/install-deps.sh)" >&2; exit 77; }
[ "$(id -u)" -eq 0 ] || { echo "vsftpd needs root to chroot its sessions" >&2; exit 77; }
id ftp >/dev/null 2>&1 || { echo "the user 'ftp' is missing (the vsftpd package makes it)" >&2; exit 77; }

mkdir -p "$dir/root" "$dir/empty"
chmod 0755 "$dir" "$dir/root" "$dir/empty"
rate=0
while [ $# -gt 0 ]; do
  case "$1" in
    -r) rate=$2; shift 2
        case "$rate" in ''|*[!0-9]*) echo "bad rate $rate" >&2; exit 2;; esac;;
    -w) sub=$2; shift 2
        case "$sub" in /*|*..*) echo "bad writable folder $sub" >&2; exit 2;; esac
        mkdir -p "$dir/root/$sub"
        # the parents stay read-only; only the named folder takes uploads
        p=$(dirname "$sub"); while [ "$p" != . ]; do chmod 0755 "$dir/root/$p"; p=$(dirname "$p"); done
        chown ftp:ftp "$dir/root/$sub"; chmod 0777 "$dir/root/$sub";;
    *) echo "unknown option $1" >&2; exit 2;;
  esac
done

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()')

cat >"$dir/vsftpd.conf" <<EOF
listen=YES
listen_ipv6=NO
listen_address=127.0.0.1
listen_port=$port
background=NO
anonymous_enable=YES
local_enable=NO
no_anon_password=YES
anon_root=$dir/root
write_enable=YES
anon_upload_enable=YES
anon_mkdir_write_enable=YES
anon_other_write_enable=YES
anon_umask=022
anon_world_readable_only=YES
ftp_username=ftp
pasv_enable=YES
pasv_address=127.0.0.1
pasv_min_port=1025
pasv_max_port=65000
port_enable=NO
connect_from_port_20=NO
secure_chroot_dir=$dir/empty
seccomp_sandbox=NO
isolate=NO
isolate_network=NO
hide_ids=YES
dirmessage_enable=NO
xferlog_enable=NO
log_ftp_protocol=NO
vsftpd_log_file=$dir/vsftpd.log
max_clients=50
idle_session_timeout=60
data_connection_timeout=30
anon_max_rate=$rate
EOF

stop
setsid "$VSFTPD" "$dir/vsftpd.conf" </dev/null >"$dir/vsftpd.out" 2>&1 &
echo $! >"$dir/vsftpd.pid"

for _ in $(seq 100); do
  if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then echo "PORT $port"; exit 0; fi
  kill -0 "$(cat "$dir/vsftpd.pid")" 2>/dev/null || break
  sleep 0.05
done
echo "vsftpd did not start: $(cat "$dir/vsftpd.out" 2>/dev/null)" >&2
stop
exit 1
