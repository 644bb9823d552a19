#!/usr/bin/env bash
# Builds the API reference from the public headers' comments with Doxygen and fails on any
# warning: an undocumented public name, a broken reference or a malformed comment. Headers named
# in docs/reference-pending.txt are not yet documented throughout: their warnings are counted, not
# fatal, and with that list empty Doxygen itself treats every warning as an error.
#
# Usage: build-reference.sh SOURCE_DIR OUTPUT_DIR
set -euo pipefail

if [ "$#" -ne 2 ]; then
  echo "usage: $0 SOURCE_DIR OUTPUT_DIR" >&2
  exit 2
fi
source_dir=$(cd "$1" && pwd) output=$2
mkdir -p "$output"
output=$(cd "$output" && pwd)

headers=$(sed -n 's|^  \(zendrova/.*\.hpp\)$|\1|p' "$source_dir/cmake/ZendrovaPublicHeaders.cmake")
pending=$(grep -v -e '^#' -e '^$' "$source_dir/docs/reference-pending.txt" || true)
version=$(sed -n 's/^#define ZENDROVA_VERSION_\(MAJOR\|MINOR\|PATCH\) \([0-9]*\)$/\2/p' \
  "$source_dir/ZendrovaCore/zendrova/common/Version.hpp" | paste -sd.)
input=$(sed "s|^|$source_dir/ZendrovaCore/|" <<<"$headers" | paste -sd' ')
warn_as_error=FAIL_ON_WARNINGS
[ -z "$pending" ] || warn_as_error=NO

sed -e "s|@VERSION@|$version|" -e "s|@OUTPUT@|$output|g" -e "s|@INPUT@|$input|" \
  -e "s|@SOURCE@|$source_dir|g" -e "s|@WARN_AS_ERROR@|$warn_as_error|" \
  "$source_dir/docs/Doxyfile.in" >"$output/Doxyfile"
rm -f "$output/warnings.log"
doxygen_status=0
doxygen "$output/Doxyfile" || doxygen_status=$?

fatal=0 tolerated=0
while IFS= read -r line; do
  [ -n "$line" ] || continue
  file=${line%%:*}
  relative=${file#"$source_dir/ZendrovaCore/"}
  if [ -n "$pending" ] && grep -qxF "$relative" <<<"$pending"; then
    tolerated=$((tolerated + 1))
  else
    echo "$line" >&2
    fatal=$((fatal + 1))
  fi
done <"$output/warnings.log"
echo "API reference: $output/html/index.html; $(wc -l <<<"$headers") public headers," \
  "$(grep -c . <<<"$pending" || true) still pending with $tolerated warnings"
[ "$fatal" = 0 ] || { echo "$fatal warnings in documented headers" >&2; exit 1; }
[ "$doxygen_status" = 0 ] || { echo "doxygen failed with status $doxygen_status" >&2; exit 1; }
