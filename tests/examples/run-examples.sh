#!/usr/bin/env bash
# Runs the example programs as an application's life runs them, in a temporary HOME, against the
# stand-in mesh daemon, and compares everything they print with expected-output.txt.
#
# Usage: run-examples.sh EXAMPLES_DIR STANDIN_DAEMON
set -euo pipefail

if [ "$#" -ne 2 ]; then
  echo "usage: $0 EXAMPLES_DIR STANDIN_DAEMON" >&2
  exit 2
fi
examples=$1 daemon_program=$2
home=$(mktemp -d "${TMPDIR:-/tmp}/zendrova-examples.XXXXXX")
daemon=
cleanup() {
  [ -z "$daemon" ] || { kill -TERM "$daemon" 2>/dev/null; wait "$daemon" 2>/dev/null || true; }
  rm -rf "$home"
}
trap cleanup EXIT
export HOME=$home

# Runs one step, printing its command line, its output and its exit status.
step() {
  echo "\$ $*"
  local status=0
  "$examples/zendrova-example-$1" "${@:2}" 2>&1 || status=$?
  echo "[exit $status]"
}

transcript() {
  step status-reply
  # In a network namespace of its own the machine's state is known: no route, loopback down.
  echo "\$ unshare --net validate-tun"
  local status=0
  unshare --net "$examples/zendrova-example-validate-tun" 2>&1 || status=$?
  echo "[exit $status]"
  step desktop-frames
  step exit
  step instance create
  step instance rename Office  # refused: no daemon has written the member list yet
  step poll                    # no daemon: unconfirmed, then failing

  "$daemon_program" --instance=work &
  daemon=$!
  for _ in $(seq 100); do
    [ -S "$home/.zendrova/peer/work/control.sock" ] && break
    sleep 0.05
  done
  step poll
  step instance rename Office
  kill -TERM "$daemon"
  wait "$daemon" || true
  daemon=

  step instance remove
  step instance show
}

if ! transcript | diff -u "$(dirname "$0")/expected-output.txt" -; then
  echo "the examples printed something else" >&2
  exit 1
fi
echo "examples: expected output"
