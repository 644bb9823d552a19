#!/usr/bin/env bash
# Installs a build tree into a temporary prefix, then builds and runs the consumer program
# against the installed library twice: through find_package(ZendrovaCore) and through
# pkg-config. Both must print exactly the expected output.
#
# Usage: check-install.sh BUILD_DIR CONSUMER_DIR CMAKE GENERATOR CXX PKG_CONFIG
set -euo pipefail

if [ "$#" -ne 6 ]; then
  echo "usage: $0 BUILD_DIR CONSUMER_DIR CMAKE GENERATOR CXX PKG_CONFIG" >&2
  exit 2
fi
build_dir=$1 consumer_dir=$2 cmake=$3 generator=$4 cxx=$5 pkg_config=$6

work=$(mktemp -d "${TMPDIR:-/tmp}/zendrova-install-check.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"

echo "--- cmake --install into $prefix"
"$cmake" --install "$build_dir" --prefix "$prefix" >"$work/install.log" || {
  cat "$work/install.log" >&2
  exit 1
}

# The library directory as installed (lib, lib64 or a multiarch directory).
library=$(find "$prefix" -name 'libzendrova-core.so' -print -quit)
if [ -z "$library" ]; then
  echo "libzendrova-core.so was not installed" >&2
  exit 1
fi
libdir=$(dirname "$library")

run_consumer() {
  local program=$1 label=$2
  LD_LIBRARY_PATH="$libdir" "$program" >"$work/$label.out"
  if ! diff -u "$consumer_dir/expected-output.txt" "$work/$label.out"; then
    echo "$label consumer printed something else" >&2
    exit 1
  fi
  echo "$label consumer: expected output"
}

echo "--- consumer through find_package(ZendrovaCore)"
"$cmake" -S "$consumer_dir" -B "$work/cmake-consumer" -G "$generator" \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_PREFIX_PATH="$prefix" >"$work/configure.log" || {
  cat "$work/configure.log" >&2
  exit 1
}
"$cmake" --build "$work/cmake-consumer"
run_consumer "$work/cmake-consumer/zendrova-consumer" cmake

echo "--- consumer through pkg-config"
pc_dir="$libdir/pkgconfig"
flags=$(PKG_CONFIG_PATH="$pc_dir" "$pkg_config" --cflags --libs zendrova-core)
echo "pkg-config: $flags"
# Word splitting of the flags is intended.
# shellcheck disable=SC2086
"$cxx" "$consumer_dir/main.cpp" -o "$work/pc-consumer" $flags
run_consumer "$work/pc-consumer" pkg-config
