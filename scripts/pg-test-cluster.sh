#!/usr/bin/env bash
# A throw-away PostgreSQL cluster for the tests: created in a folder of its own, listening on
# a free loopback port and on a socket in that folder, with no durability (tests only).
#
#   scripts/pg-test-cluster.sh start DIR   initialises DIR (an empty or missing folder), starts
#                                          the server, prints its URL postgresql://postgres@127.0.0.1:PORT/postgres
#   scripts/pg-test-cluster.sh stop DIR    stops the server of DIR and removes DIR
#   scripts/pg-test-cluster.sh run CMD...  starts a cluster in a temporary folder, runs CMD with
#                                          DEVADA_PG_TEST_URL set, stops the cluster whatever happens
#
# Run as root, the server runs as the unprivileged user "postgres" (the server refuses root).
# A start that fails prints why on stderr and exits non-zero; nothing is left running.
set -uo pipefail

die() { echo "pg-test-cluster: $*" >&2; exit 1; }

# The newest server binaries installed by Debian's packages, else those on the PATH.
find_bindir() {
  local dir
  dir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
  if [ -n "$dir" ] && [ -x "$dir/initdb" ] && [ -x "$dir/pg_ctl" ]; then
    echo "$dir"
  elif command -v initdb >/dev/null 2>&1 && command -v pg_ctl >/dev/null 2>&1; then
    dirname "$(command -v pg_ctl)"
  else
    return 1
  fi
}

# Runs a server program as the cluster's owner.
as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

port_in_use() {
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

start() {
  local dir=$1 bin port tries
  bin=$(find_bindir) || die "PostgreSQL server programs not found (Debian package postgresql)"
  if [ "$(id -u)" -eq 0 ] && ! id postgres >/dev/null 2>&1; then
    die "running as root needs the user postgres to run the server"
  fi
  mkdir -p "$dir" || die "cannot create $dir"
  [ -z "$(ls -A "$dir")" ] || die "$dir is not empty"
  if [ "$(id -u)" -eq 0 ]; then
    chown postgres: "$dir" || die "cannot give $dir to postgres"
  fi
  chmod 700 "$dir"
  # C collation (byte order, as SQLite's, and LIKE prefixes use plain indexes); UTF-8 character
  # classes so that lower() and ILIKE fold accented letters.
  as_owner "$bin/initdb" -D "$dir/data" -U postgres -A trust -E UTF8 --lc-collate=C --lc-ctype=C.UTF-8 --no-sync \
    --lc-messages=C >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; die "initdb failed"; }
  # Several test runs may share the machine: try ports until one starts.
  for tries in $(seq 1 20); do
    port=$(( 20000 + (RANDOM % 20000) ))
    port_in_use "$port" && continue
    if as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 30 \
        -o "-p $port -k $dir -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off \
            -c full_page_writes=off -c max_connections=60 -c shared_buffers=64MB" start >/dev/null 2>&1; then
      echo "$port" >"$dir/port"
      echo "postgresql://postgres@127.0.0.1:$port/postgres"
      return 0
    fi
    grep -q "could not bind\|already in use" "$dir/server.log" 2>/dev/null || break
  done
  tail -n 20 "$dir/server.log" >&2 2>/dev/null
  die "the server did not start"
}

stop() {
  local dir=$1 bin
  [ -d "$dir" ] || return 0
  if [ -f "$dir/data/postmaster.pid" ] && bin=$(find_bindir); then
    as_owner "$bin/pg_ctl" -D "$dir/data" -m immediate -w -t 30 stop >/dev/null 2>&1
  fi
  rm -rf "$dir"
}

run() {
  local url status
  RUN_DIR=$(mktemp -d "${TMPDIR:-/tmp}/devada-pg.XXXXXX") || die "no temporary folder"
  trap 'stop "$RUN_DIR"' EXIT
  trap 'exit 130' INT TERM
  if url=$(start "$RUN_DIR"); then
    export DEVADA_PG_TEST_URL=$url
  else
    echo "pg-test-cluster: PostgreSQL unavailable, the PostgreSQL tests will be skipped" >&2
  fi
  "$@"
  status=$?
  return $status
}

case "${1:-}" in
  start) [ $# -eq 2 ] || die "usage: $0 start DIR"; start "$2" ;;
  stop) [ $# -eq 2 ] || die "usage: $0 stop DIR"; stop "$2" ;;
  run) shift; [ $# -ge 1 ] || die "usage: $0 run CMD..."; run "$@" ;;
  *) die "usage: $0 start DIR | stop DIR | run CMD..." ;;
esac
