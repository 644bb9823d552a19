#!/usr/bin/env bash
# Checks the headers a library-only install holds against the library's sources:
# - exactly the headers listed in cmake/ZendrovaPublicHeaders.cmake are installed, none of them is
#   marked internal, and every header left out is;
# - no installed header includes a library header that is not installed, or nlohmann/json;
# - each installed header compiles alone with every given compiler, with the package's flags.
#
# Usage: check-headers.sh SOURCE_DIR PREFIX PKG_CONFIG_PATH PKG_CONFIG COMPILER...
set -euo pipefail

if [ "$#" -lt 5 ]; then
  echo "usage: $0 SOURCE_DIR PREFIX PKG_CONFIG_PATH PKG_CONFIG COMPILER..." >&2
  exit 2
fi
source_dir=$1 prefix=$2 pc_path=$3 pkg_config=$4
shift 4
compilers=("$@")
marker='// Internal to the library: not installed.'
include_dir="$prefix/include"
failed=0
fail() {
  echo "$*" >&2
  failed=1
}

listed=$(sed -n 's|^  \(zendrova/.*\.hpp\)$|\1|p' "$source_dir/cmake/ZendrovaPublicHeaders.cmake" | sort)
installed=$(cd "$include_dir" && find zendrova -type f | sort)
[ -n "$listed" ] || { echo "no public header is listed" >&2; exit 1; }
if [ "$listed" != "$installed" ]; then
  fail "the installed headers differ from the public list (- listed, + installed):"
  diff <(echo "$listed") <(echo "$installed") | grep '^[<>]' | sed 's/^</-/; s/^>/+/' >&2 || true
fi

while IFS= read -r header; do
  relative=${header#"$source_dir/ZendrovaCore/"}
  first=$(head -n 1 "$header")
  if grep -qxF "$relative" <<<"$listed"; then
    [ "$first" != "$marker" ] || fail "$relative is public but marked internal"
  else
    [ "$first" = "$marker" ] || fail "$relative is neither listed as public nor marked internal"
  fi
done < <(find "$source_dir/ZendrovaCore/zendrova" -name '*.hpp' | sort)

while IFS= read -r header; do
  while IFS= read -r included; do
    [ -f "$include_dir/$included" ] || fail "$header includes $included, which is not installed"
  done < <(sed -n 's|^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]\(zendrova/[^>"]*\)[>"].*|\1|p' \
    "$include_dir/$header")
  if grep -Eq '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]nlohmann/' "$include_dir/$header"; then
    fail "$header includes nlohmann/json"
  fi
done <<<"$installed"

flags=$(PKG_CONFIG_PATH="$pc_path" "$pkg_config" --cflags zendrova-core)
export flags include_dir
for compiler in "${compilers[@]}"; do
  echo "--- $(basename "$compiler"): each installed header alone ($flags)"
  # Each header is compiled as the only include of an otherwise empty file, in parallel.
  # shellcheck disable=SC2016
  if ! xargs -P "$(nproc)" -I{} sh -c '
      out=$(printf "#include <%s>\n" "$1" | "$0" -x c++ -fsyntax-only -Wall -Wextra -Werror $flags - 2>&1) ||
        { printf "%s\n" "$out" | sed "s|^|$1: |" >&2; exit 1; }' "$compiler" {} <<<"$installed"; then
    fail "$(basename "$compiler"): some installed headers do not compile alone"
  fi
done

[ "$failed" = 0 ] || exit 1
echo "installed headers: $(wc -l <<<"$installed") public, each compiles alone, none includes an internal header or nlohmann/json"
