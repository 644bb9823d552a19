#!/bin/sh
# Runs a command inside a private D-Bus session with an unlocked gnome-keyring holding only the
# secrets component. HOME and the XDG directories point into a fresh temporary directory, so the
# machine's own keyrings are never read or written; the keyring daemon ends with the session.
# The throwaway login password must not be empty: with an empty one gnome-keyring creates no
# login keyring, and storing into the default collection would ask a (missing) prompter.
set -eu
scratch=$(mktemp -d "${TMPDIR:-/tmp}/zendrova-keyring.XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM
mkdir -m 700 "$scratch/runtime" "$scratch/data" "$scratch/config" "$scratch/cache"
HOME="$scratch" XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config" \
XDG_CACHE_HOME="$scratch/cache" XDG_RUNTIME_DIR="$scratch/runtime" \
  dbus-run-session -- sh -c 'printf "zendrova-test" | gnome-keyring-daemon --unlock --components=secrets >/dev/null; exec "$@"' sh "$@"
