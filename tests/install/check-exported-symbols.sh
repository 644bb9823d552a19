#!/usr/bin/env bash
# Lists the dynamic symbols the build's shared libraries export and fails on any that is not the
# library's own: a name outside namespace zendrova, other than the type information, virtual
# tables and guard variables of zendrova's own types and the few objects Asio keeps one of per
# process. Instances of JSON, Asio or standard
# library templates among the exports would tie applications to those libraries' versions.
#
# Usage: check-exported-symbols.sh BUILD_DIR
set -euo pipefail

if [ "$#" -ne 1 ]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
build_dir=$1

# The libraries the project installs; the test suite's preloaded helpers are no API.
mapfile -t libraries < <(find "$build_dir" -name 'libzendrova-*.so*' -type f -not -path '*/CMakeFiles/*' \
  -not -path "$build_dir/tests/*" | sort)
if [ "${#libraries[@]}" -eq 0 ]; then
  echo "no shared library of the project under $build_dir" >&2
  exit 1
fi

own='^((typeinfo for|typeinfo name for|vtable for|VTT for|guard variable for) )?zendrova::'
# Asio's one-per-process objects (data, never functions: a function's name ends in its
# parameters), which the library and the application must share; see cmake/zendrova-symbols.map.
shared='^(guard variable for )?asio::.*::(instance|instance_|top_|id|value_)$'
status=0
for library in "${libraries[@]}"; do
  # POSIX format keeps one mangled name per line; demangled names hold spaces.
  exported=$(nm -D --defined-only -P "$library" | awk '{ print $1 }' | c++filt)
  count=$(printf '%s\n' "$exported" | grep -c . || true)
  strangers=$(printf '%s\n' "$exported" | grep -Ev "$own" | grep -Ev "$shared" || true)
  if [ -n "$strangers" ]; then
    printf '%s exports %d symbols that are not its own (of %d):\n' "$library" \
      "$(printf '%s\n' "$strangers" | grep -c .)" "$count" >&2
    printf '%s\n' "$strangers" | head -n 40 >&2
    status=1
  else
    echo "$(basename "$library"): $count exported symbols, all of namespace zendrova but" \
      "$(printf '%s\n' "$exported" | grep -cE "$shared" || true) of Asio's shared objects"
  fi
done
exit "$status"
