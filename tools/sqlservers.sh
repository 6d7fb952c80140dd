#!/usr/bin/env bash
# Throw-away database servers for the tests: a MariaDB and a PostgreSQL instance in a temporary
# folder, listening on loopback only, with a fresh user, password and database each.
#
#   sqlservers.sh start mariadb|postgres <folder> [owner-pid]
#       creates <folder> (must not exist), starts the server and prints its connection as
#       KEY=VALUE lines (HOST, PORT, SOCKET, USER, PASS, DATABASE). With an owner pid the server
#       is stopped and the folder removed once that process has ended, even after a crash.
#       The server also takes TLS, with a certificate for 127.0.0.1 only from a test CA made in
#       <folder>/tls: CAFILE names that CA, OTHERCA an unrelated one, SERVERCERT the server's certificate.
#   sqlservers.sh stop <folder>
#       stops whatever runs from <folder> and removes it.
#   sqlservers.sh halt <folder> / sqlservers.sh resume <folder>
#       stops the server cleanly and keeps its folder / starts it again as it was (same port,
#       data, user and password) and waits until it answers: an outage for the tests.
#   sqlservers.sh crash <folder>
#       kills the MariaDB server of <folder> with SIGKILL (a crash: nothing flushed, no clean
#       close of its tables) and keeps its folder; "resume" starts it again.
#   sqlservers.sh createdb <folder> <name> / sqlservers.sh dropdb <folder> <name>
#       a database more on the running server of <folder> / removes it again.
#   sqlservers.sh shared-start <file> [owner-pid] / sqlservers.sh shared-stop <file>
#       one MariaDB and one PostgreSQL for a whole test run (the CTest fixture): both start at
#       once and <file> gets their connections as lines "mariadb.KEY=VALUE" / "postgres.KEY=VALUE"
#       (with DIR, the server's folder), or "KIND.MISSING=why" when the programs are not
#       installed. The owner defaults to the calling process (ctest): when it ends, the servers
#       stop. shared-stop stops both and removes <file>.
#
# Exit code 77 when the server programs are not installed (tools/install-deps.sh installs them).
# PostgreSQL refuses to run as root, so under root it runs as the user "postgres" (or "nobody").
set -euo pipefail

SELF=$(readlink -f "$0")
die() { echo "sqlservers: $*" >&2; exit 1; }

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'
}

new_secret() { head -c 18 /dev/urandom | base64 | tr -d '/+='; }

pg_bindir() {
  local d
  for d in $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V -r); do
    [ -x "$d/initdb" ] && [ -x "$d/pg_ctl" ] && { echo "$d"; return 0; }
  done
  return 1
}

# Runs a command as the unprivileged server user when we are root.
as_pg() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u "$PGUSER_OS" -- "$@"; else "$@"; fi
}

# A test CA, a server certificate for the IP address 127.0.0.1 signed by it, and an unrelated CA.
make_tls() {  # folder
  local t=$1/tls
  mkdir -p "$t"
  command -v openssl >/dev/null || die "openssl missing"
  (
    cd "$t"
    openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj "/CN=Morvane test CA" \
      -keyout ca.key -out ca.crt
    openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj "/CN=Other CA" \
      -keyout other.key -out other.crt
    openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj "/CN=127.0.0.1" \
      -keyout server.key -out server.csr
    printf 'subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' > server.ext
    openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial -days 2 -extfile server.ext \
      -out server.crt
    rm -f ca.key other.key server.csr server.ext
    chmod 600 server.key
  ) >"$1/tls.log" 2>&1 || { cat "$1/tls.log" >&2; die "test certificates could not be made"; }
}

tls_lines() {  # folder
  printf 'CAFILE=%s\nOTHERCA=%s\nSERVERCERT=%s\n' "$1/tls/ca.crt" "$1/tls/other.crt" "$1/tls/server.crt"
}

# Prints the connection and keeps it in <folder>/conn (for createdb/dropdb).
conn_lines() {  # folder port socket user pass database
  local dir=$1
  ( umask 077
    { printf 'HOST=127.0.0.1\nPORT=%s\nSOCKET=%s\nUSER=%s\nPASS=%s\nDATABASE=%s\n' "$2" "$3" "$4" "$5" "$6"
      tls_lines "$dir"; } > "$dir/conn.new" )
  mv "$dir/conn.new" "$dir/conn"
  cat "$dir/conn"
}

conn_value() {  # file key
  sed -n "s/^$2=//p" "$1" | head -n 1
}

start_watch() {  # owner pid, folder
  local owner=$1 dir=$2
  [ -n "$owner" ] || return 0
  setsid bash -c 'while kill -0 '"$owner"' 2>/dev/null && [ -d "'"$dir"'" ]; do sleep 1; done
                  exec "'"$SELF"'" stop "'"$dir"'"' </dev/null >/dev/null 2>&1 &
}

start_mariadb() {
  local dir=$1 owner=${2:-}
  command -v mariadbd >/dev/null && command -v mariadb-install-db >/dev/null || {
    echo "sqlservers: mariadbd or mariadb-install-db missing" >&2; exit 77; }
  mkdir -p "$dir"/data "$dir"/tmp
  echo mariadb > "$dir/kind"
  make_tls "$dir"
  local port user pass db sock osuser
  port=$(free_port); user=mvtest; pass=$(new_secret); db=mvtest; sock="$dir/mysqld.sock"
  osuser=$(id -un)
  mariadb-install-db --no-defaults --datadir="$dir/data" --user="$osuser" --skip-test-db \
    --auth-root-authentication-method=socket >"$dir/install.log" 2>&1 || {
    cat "$dir/install.log" >&2; die "mariadb-install-db failed"; }
  cat >"$dir/init.sql" <<EOF
CREATE DATABASE IF NOT EXISTS $db CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci;
CREATE USER IF NOT EXISTS '$user'@'127.0.0.1' IDENTIFIED BY '$pass';
CREATE USER IF NOT EXISTS '$user'@'localhost' IDENTIFIED BY '$pass';
GRANT ALL ON *.* TO '$user'@'127.0.0.1' WITH GRANT OPTION;
GRANT ALL ON *.* TO '$user'@'localhost' WITH GRANT OPTION;
EOF
  chmod 600 "$dir/init.sql"
  echo "$port" > "$dir/port"
  cat >"$dir/run.sh" <<EOF
mariadbd --no-defaults --datadir="$dir/data" --tmpdir="$dir/tmp" --socket="$sock" --port="$port" \\
  --bind-address=127.0.0.1 --pid-file="$dir/mysqld.pid" --log-error="$dir/error.log" --user="$osuser" \\
  --character-set-server=utf8mb4 --collation-server=utf8mb4_general_ci --skip-log-bin \\
  --innodb-buffer-pool-size=64M --innodb-log-file-size=16M --innodb-flush-log-at-trx-commit=2 \\
  --init-file="$dir/init.sql" --skip-name-resolve \\
  --ssl-ca="$dir/tls/ca.crt" --ssl-cert="$dir/tls/server.crt" --ssl-key="$dir/tls/server.key" </dev/null >/dev/null 2>&1 &
echo \$! > "$dir/server.pid"
EOF
  bash "$dir/run.sh"
  start_watch "$owner" "$dir"
  local i
  for i in $(seq 1 300); do
    if mariadb --no-defaults -h 127.0.0.1 -P "$port" -u "$user" -p"$pass" -e 'SELECT 1' "$db" >/dev/null 2>&1; then
      conn_lines "$dir" "$port" "$sock" "$user" "$pass" "$db"
      return 0
    fi
    kill -0 "$(cat "$dir/server.pid")" 2>/dev/null || { cat "$dir/error.log" >&2; die "mariadbd ended at start"; }
    sleep 0.1
  done
  die "mariadbd did not answer within 30 s"
}

start_postgres() {
  local dir=$1 owner=${2:-}
  local bin
  bin=$(pg_bindir) || { echo "sqlservers: PostgreSQL server programs missing" >&2; exit 77; }
  PGUSER_OS=postgres
  id -u postgres >/dev/null 2>&1 || PGUSER_OS=nobody
  mkdir -p "$dir"
  echo postgres > "$dir/kind"
  make_tls "$dir"
  local port user pass db
  port=$(free_port); user=mvtest; pass=$(new_secret); db=mvtest
  printf '%s\n' "$pass" > "$dir/pwfile"
  [ "$(id -u)" -eq 0 ] && { chown -R "$PGUSER_OS" "$dir"; chmod 711 "$dir"; }
  chmod 600 "$dir/pwfile"
  [ "$(id -u)" -eq 0 ] && chown "$PGUSER_OS" "$dir/pwfile"
  echo "$PGUSER_OS" > "$dir/osuser"
  as_pg "$bin/initdb" -D "$dir/data" -U "$user" --pwfile="$dir/pwfile" -A scram-sha-256 -E UTF8 \
    --locale=C.UTF-8 >"$dir/install.log" 2>&1 || {
    as_pg "$bin/initdb" -D "$dir/data" -U "$user" --pwfile="$dir/pwfile" -A scram-sha-256 -E UTF8 \
      --locale=C >"$dir/install.log" 2>&1 || { cat "$dir/install.log" >&2; die "initdb failed"; }; }
  rm -f "$dir/pwfile"
  echo "-c listen_addresses=127.0.0.1 -c port=$port -c unix_socket_directories=$dir -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c ssl=on -c ssl_cert_file=$dir/tls/server.crt -c ssl_key_file=$dir/tls/server.key" > "$dir/pgopts"
  as_pg "$bin/pg_ctl" -D "$dir/data" -l "$dir/data/server.log" -w -t 60 -o "$(cat "$dir/pgopts")" \
    start >/dev/null || { cat "$dir/data/server.log" >&2; die "pg_ctl start failed"; }
  start_watch "$owner" "$dir"
  PGPASSWORD="$pass" "$bin/psql" -q -h 127.0.0.1 -p "$port" -U "$user" -d postgres \
    -c "CREATE DATABASE $db ENCODING 'UTF8' TEMPLATE template0" >/dev/null || die "CREATE DATABASE failed"
  conn_lines "$dir" "$port" "$dir" "$user" "$pass" "$db"
}

stop_any() {
  local dir=$1
  [ -d "$dir" ] || return 0
  case "$(cat "$dir/kind" 2>/dev/null)" in
    mariadb)
      if [ -f "$dir/server.pid" ]; then
        local pid; pid=$(cat "$dir/server.pid")
        kill "$pid" 2>/dev/null || true
        for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$pid" 2>/dev/null || true
      fi ;;
    postgres)
      local bin
      PGUSER_OS=$(cat "$dir/osuser" 2>/dev/null || echo postgres)
      if bin=$(pg_bindir) && [ -f "$dir/data/postmaster.pid" ]; then
        as_pg "$bin/pg_ctl" -D "$dir/data" -m immediate -w -t 30 stop >/dev/null 2>&1 || true
      fi ;;
  esac
  rm -rf "$dir"
}

halt_any() {
  local dir=$1
  [ -d "$dir" ] || die "$dir missing"
  case "$(cat "$dir/kind")" in
    mariadb)
      local pid; pid=$(cat "$dir/server.pid")
      kill "$pid" 2>/dev/null || true
      for _ in $(seq 1 300); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.1; done
      die "mariadbd did not stop" ;;
    postgres)
      local bin; bin=$(pg_bindir) || die "PostgreSQL server programs missing"
      PGUSER_OS=$(cat "$dir/osuser")
      # a clean stop: what the server acknowledged stays (its commits are not synchronous here)
      as_pg "$bin/pg_ctl" -D "$dir/data" -m fast -w -t 30 stop >/dev/null || die "pg_ctl stop failed" ;;
  esac
}

crash_any() {
  local dir=$1
  [ -d "$dir" ] || die "$dir missing"
  [ "$(cat "$dir/kind")" = mariadb ] || die "crash: MariaDB only"
  local pid; pid=$(cat "$dir/server.pid")
  kill -9 "$pid" 2>/dev/null || true
  for _ in $(seq 1 300); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.1; done
  die "mariadbd did not end"
}

resume_any() {
  local dir=$1
  [ -d "$dir" ] || die "$dir missing"
  case "$(cat "$dir/kind")" in
    mariadb)
      bash "$dir/run.sh"
      local port; port=$(cat "$dir/port")
      for _ in $(seq 1 300); do
        mariadb-admin --no-defaults -h 127.0.0.1 -P "$port" --connect-timeout=1 ping >/dev/null 2>&1 && return 0
        sleep 0.1
      done
      die "mariadbd did not answer again within 30 s" ;;
    postgres)
      local bin; bin=$(pg_bindir) || die "PostgreSQL server programs missing"
      PGUSER_OS=$(cat "$dir/osuser")
      as_pg "$bin/pg_ctl" -D "$dir/data" -l "$dir/data/server.log" -w -t 60 -o "$(cat "$dir/pgopts")" \
        start >/dev/null || die "pg_ctl start failed" ;;
  esac
}

# CREATE or DROP DATABASE on the server of <folder>, as its user.
database_verb() {  # create|drop folder name
  local verb=$1 dir=$2 name=$3
  [[ "$name" =~ ^[a-z][a-z0-9_]{0,62}$ ]] || die "bad database name '$name'"
  [ -f "$dir/conn" ] || die "$dir/conn missing"
  local port user pass
  port=$(conn_value "$dir/conn" PORT); user=$(conn_value "$dir/conn" USER); pass=$(conn_value "$dir/conn" PASS)
  case "$(cat "$dir/kind")" in
    mariadb)
      local sql
      if [ "$verb" = create ]; then
        sql="CREATE DATABASE $name CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci"
      else
        # a session of the program still holding a table lock makes this give up, not hang
        sql="SET SESSION lock_wait_timeout=20; DROP DATABASE IF EXISTS $name"
      fi
      MYSQL_PWD="$pass" mariadb --no-defaults -h 127.0.0.1 -P "$port" -u "$user" -e "$sql" >/dev/null ;;
    postgres)
      local bin sql; bin=$(pg_bindir) || die "PostgreSQL server programs missing"
      if [ "$verb" = create ]; then
        sql="CREATE DATABASE $name ENCODING 'UTF8' TEMPLATE template0"
      else
        sql="DROP DATABASE IF EXISTS $name WITH (FORCE)"
      fi
      PGPASSWORD="$pass" "$bin/psql" -q -X -h 127.0.0.1 -p "$port" -U "$user" -d postgres -c "$sql" >/dev/null ;;
  esac
}

# Starts one server for shared_start into <folder>, trying again when another process took the
# picked port first; its lines go to <out>, prefixed with the kind.
shared_one() {  # kind folder out
  local kind=$1 dir=$2 out=$3 rc=0 attempt
  for attempt in 1 2 3; do
    rc=0
    "$SELF" start "$kind" "$dir" >"$out.lines" 2>"$out.err" || rc=$?
    [ $rc -eq 0 ] || [ $rc -eq 77 ] && break
    "$SELF" stop "$dir" >/dev/null 2>&1 || true
  done
  if [ $rc -eq 0 ]; then
    { sed "s/^/$kind./" "$out.lines"; echo "$kind.DIR=$dir"; } > "$out"
  elif [ $rc -eq 77 ]; then
    printf '%s.MISSING=%s\n' "$kind" "$(tr '\n' ' ' < "$out.err")" > "$out"
  else
    cat "$out.err" >&2
  fi
  rm -f "$out.lines" "$out.err"
  return $(( rc == 77 ? 0 : rc ))
}

shared_stop() {  # file
  local file=$1 kind dir
  [ -f "$file" ] || return 0
  for kind in mariadb postgres; do
    dir=$(conn_value "$file" "$kind.DIR")
    [ -n "$dir" ] || continue
    "$SELF" stop "$dir"
    rmdir "$(dirname "$dir")" 2>/dev/null || true
  done
  rm -f "$file"
}

shared_start() {  # file owner
  local file=$1 owner=$2
  shared_stop "$file"
  mkdir -p "$(dirname "$file")"
  local base rc=0
  base=$(mktemp -d "${TMPDIR:-/tmp}/mvsql_shared_XXXXXX")
  chmod 755 "$base"
  # the folders are known before the servers start, so a stop finds whatever did start
  printf 'mariadb.DIR=%s\npostgres.DIR=%s\n' "$base/mariadb" "$base/postgres" > "$file.new"
  mv "$file.new" "$file"
  # The watcher stops the servers only while the file still names them: a run started right after
  # this one ended writes the same file, and its servers are not this watcher's to stop.
  setsid bash -c 'while kill -0 '"$owner"' 2>/dev/null && [ -f "'"$file"'" ]; do sleep 1; done
                  grep -qF "DIR='"$base"'/" "'"$file"'" 2>/dev/null && "'"$SELF"'" shared-stop "'"$file"'"
                  rm -rf "'"$base"'"' </dev/null >/dev/null 2>&1 &
  shared_one mariadb "$base/mariadb" "$base/mariadb.out" & local pm=$!
  shared_one postgres "$base/postgres" "$base/postgres.out" & local pp=$!
  wait $pm || rc=1
  wait $pp || rc=1
  if [ $rc -ne 0 ]; then
    shared_stop "$file"
    die "the shared test servers did not start"
  fi
  ( umask 077; cat "$base/mariadb.out" "$base/postgres.out" > "$file.new" )
  rm -f "$base/mariadb.out" "$base/postgres.out"
  mv "$file.new" "$file"
  cat "$file" | grep -v '\.PASS='
}

case "${1:-}" in
  createdb) [ $# -ge 3 ] || die "usage: $0 createdb <folder> <name>"; database_verb create "$2" "$3" ;;
  dropdb) [ $# -ge 3 ] || die "usage: $0 dropdb <folder> <name>"; database_verb drop "$2" "$3" ;;
  shared-start) [ $# -ge 2 ] || die "usage: $0 shared-start <file> [owner-pid]"; shared_start "$2" "${3:-$PPID}" ;;
  shared-stop) [ $# -ge 2 ] || die "usage: $0 shared-stop <file>"; shared_stop "$2" ;;
  start)
    [ $# -ge 3 ] || die "usage: $0 start mariadb|postgres <folder> [owner-pid]"
    [ -e "$3" ] && die "$3 exists"
    case "$2" in
      mariadb) start_mariadb "$3" "${4:-}" ;;
      postgres) start_postgres "$3" "${4:-}" ;;
      *) die "unknown server $2" ;;
    esac ;;
  stop)
    [ $# -ge 2 ] || die "usage: $0 stop <folder>"
    stop_any "$2" ;;
  halt) [ $# -ge 2 ] || die "usage: $0 halt <folder>"; halt_any "$2" ;;
  resume) [ $# -ge 2 ] || die "usage: $0 resume <folder>"; resume_any "$2" ;;
  crash) [ $# -ge 2 ] || die "usage: $0 crash <folder>"; crash_any "$2" ;;
  *) die "usage: $0 start mariadb|postgres <folder> [owner-pid] | stop|halt|resume|crash <folder>" \
         "| createdb|dropdb <folder> <name> | shared-start <file> [owner-pid] | shared-stop <file>" ;;
esac
