#!/bin/sh
# Runs a command inside a private D-Bus session with an unlocked gnome-keyring holding only the
# secrets component. HOME and the XDG directories point into a fresh temporary directory, so the
# machine's own keyrings are never read or written. The keyring daemon runs in the foreground
# as a child of this script and is stopped when the command ends, whatever happens to the bus.
# The throwaway login password must not be empty: with an empty one gnome-keyring creates no
# login keyring, and storing into the default collection would ask a (missing) prompter.
set -eu
scratch=$(mktemp -d "${TMPDIR:-/tmp}/zendrova-keyring.XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM
mkdir -m 700 "$scratch/runtime" "$scratch/data" "$scratch/config" "$scratch/cache"
HOME="$scratch" XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config" \
XDG_CACHE_HOME="$scratch/cache" XDG_RUNTIME_DIR="$scratch/runtime" \
  dbus-run-session -- sh -c '
    printf "zendrova-test" | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
    keyring=$!
    tries=0
    until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true"; do
      tries=$((tries + 1))
      if [ "$tries" -gt 100 ] || ! kill -0 "$keyring" 2>/dev/null; then
        echo "with-secret-service: gnome-keyring did not start" >&2
        kill "$keyring" 2>/dev/null || true
        exit 1
      fi
      sleep 0.05
    done
    status=0
    "$@" || status=$?
    kill "$keyring" 2>/dev/null || true
    wait "$keyring" 2>/dev/null || true
    exit "$status"
  ' sh "$@"
