#!/usr/bin/env bash
# Installs a build tree into temporary prefixes and checks what an application developer gets:
# - a whole install finishes with its manifest and stamps nothing outside a system prefix;
# - a library-only install (the runtime and development components) holds no helper, units or
#   manual pages;
# - the installed headers are the public ones, each compiling alone (check-headers.sh);
# - the consumer program, built against the library-only install with g++ and with clang++,
#   through find_package(ZendrovaCore) and through pkg-config, prints exactly the expected output;
# - the example programs build out of tree against the library-only install.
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

# Runs a command quietly, showing its output only when it fails.
quietly() {
  local log=$1
  shift
  "$@" >"$log" 2>&1 || {
    cat "$log" >&2
    exit 1
  }
}

echo "--- whole install into $work/whole"
rm -f "$build_dir/install_manifest.txt"
quietly "$work/whole.log" "$cmake" --install "$build_dir" --prefix "$work/whole"
helper=$(find "$work/whole" -name zendrova-helper -type f -print -quit)
[ -n "$helper" ] || { echo "the whole install has no helper" >&2; exit 1; }
grep -qx "$helper" "$build_dir/install_manifest.txt" ||
  { echo "the whole install wrote no manifest naming the helper" >&2; exit 1; }
if command -v getfattr >/dev/null &&
  getfattr --absolute-names -m '^security\.zendrova\.' -d "$helper" 2>/dev/null | grep -q zendrova; then
  echo "an install into $work/whole stamped the helper: only system prefixes are stamped" >&2
  exit 1
fi
echo "whole install: manifest written, nothing stamped"

prefix="$work/library"
echo "--- library-only install into $prefix"
for component in runtime development; do
  quietly "$work/$component.log" "$cmake" --install "$build_dir" --prefix "$prefix" --component "$component"
done
strays=$(find "$prefix" \( -name 'zendrova-helper*' -o -name 'zendrova-launcher*' -o -name '*.service' \
  -o -name '*.socket' -o -path '*/man/*' \) -print)
if [ -n "$strays" ]; then
  printf 'the library-only install holds pieces of the helper:\n%s\n' "$strays" >&2
  exit 1
fi

# The library directory as installed (lib, lib64 or a multiarch directory).
library=$(find "$prefix" -name 'libzendrova-core.so' -print -quit)
if [ -z "$library" ]; then
  echo "libzendrova-core.so was not installed" >&2
  exit 1
fi
libdir=$(dirname "$library")

version=$(PKG_CONFIG_PATH="$libdir/pkgconfig" "$pkg_config" --modversion zendrova-core)
"$(dirname "$0")/check-headers.sh" "$(cd "$(dirname "$0")/../.." && pwd)" "$prefix" "$libdir/pkgconfig" \
  "$pkg_config" g++ clang++
run_consumer() {
  local program=$1 label=$2
  LD_LIBRARY_PATH="$libdir" "$program" >"$work/$label.out"
  # The first line names the running library's version, which must be the packaged one.
  if [ "$(head -n 1 "$work/$label.out")" != "library version: $version" ]; then
    echo "$label consumer runs with another version than the package's $version:" >&2
    head -n 1 "$work/$label.out" >&2
    exit 1
  fi
  if ! tail -n +2 "$work/$label.out" | diff -u "$consumer_dir/expected-output.txt" -; then
    echo "$label consumer printed something else" >&2
    exit 1
  fi
  echo "$label consumer: expected output"
}

compilers=("$cxx")
for other in g++ clang++; do
  path=$(command -v "$other" || true)
  if [ -z "$path" ]; then
    echo "$other is not installed: the consumer is built without it" >&2
    exit 1
  fi
  [ "$(readlink -f "$path")" = "$(readlink -f "$cxx")" ] || compilers+=("$path")
done

for compiler in "${compilers[@]}"; do
  name=$(basename "$compiler")
  echo "--- $name: consumer through find_package(ZendrovaCore), with the compiler's default standard"
  quietly "$work/configure-$name.log" "$cmake" -S "$consumer_dir" -B "$work/cmake-$name" -G "$generator" \
    -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_PREFIX_PATH="$prefix"
  quietly "$work/build-$name.log" "$cmake" --build "$work/cmake-$name"
  run_consumer "$work/cmake-$name/zendrova-consumer" "cmake-$name"

  echo "--- $name: consumer through pkg-config"
  flags=$(PKG_CONFIG_PATH="$libdir/pkgconfig" "$pkg_config" --cflags --libs zendrova-core)
  echo "pkg-config: $flags"
  # Word splitting of the flags is intended.
  # shellcheck disable=SC2086
  "$compiler" "$consumer_dir/main.cpp" -o "$work/pc-$name" $flags
  run_consumer "$work/pc-$name" "pkg-config-$name"
done

echo "--- the examples, built out of tree against the library-only install"
quietly "$work/examples-configure.log" "$cmake" -S "$(dirname "$0")/../../examples" -B "$work/examples" \
  -G "$generator" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_PREFIX_PATH="$prefix"
quietly "$work/examples-build.log" "$cmake" --build "$work/examples"
echo "examples: built against the installed package"
