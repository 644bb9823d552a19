#!/usr/bin/env bash
# Fails when a code block the README quotes from a file under examples/ differs from that file, or
# when an example is quoted nowhere. A quoted block follows a line "<!-- quoted from FILE -->".
#
# Usage: check-readme.sh SOURCE_DIR
set -euo pipefail

if [ "$#" -ne 1 ]; then
  echo "usage: $0 SOURCE_DIR" >&2
  exit 2
fi
source_dir=$1
readme="$source_dir/README.md"
work=$(mktemp -d "${TMPDIR:-/tmp}/zendrova-readme.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Writes each quoted block to $work/<n>.block and its file's name to $work/<n>.name.
awk -v work="$work" '
  match($0, /^<!-- quoted from [^ ]+ -->$/) { name = $4; pending = 1; next }
  pending && /^```/ { inside = 1; pending = 0; count++; print name > (work "/" count ".name"); next }
  inside && /^```$/ { inside = 0; close(work "/" count ".block"); next }
  inside { print > (work "/" count ".block") }
  END { if (inside) { print "README: a quoted block is not closed" > "/dev/stderr"; exit 1 } }
' "$readme"

failed=0
quoted=()
for name_file in "$work"/*.name; do
  [ -e "$name_file" ] || break
  name=$(cat "$name_file")
  block=${name_file%.name}.block
  touch "$block"
  quoted+=("$name")
  if [ ! -f "$source_dir/$name" ]; then
    echo "README quotes $name, which does not exist" >&2
    failed=1
  elif ! diff -u "$source_dir/$name" "$block" >&2; then
    echo "README's quote of $name differs from the file (- file, + README)" >&2
    failed=1
  fi
done
for example in "$source_dir"/examples/*.cpp; do
  name=examples/$(basename "$example")
  printf '%s\n' "${quoted[@]}" | grep -qxF "$name" || { echo "README does not quote $name" >&2; failed=1; }
done
[ "$failed" = 0 ] || exit 1
echo "README: ${#quoted[@]} quoted examples match their files"
