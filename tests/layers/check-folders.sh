#!/bin/bash
# Subsystem folders depend only downward, and the library's lower layer (what the helper links)
# includes nothing from the upper one. The build writes both rules out from
# ZendrovaCore/CMakeLists.txt: layers/folders.txt ("folder:folders it may include") and
# layers/lower-layer.txt (the lower layer's sources).
#
#   tests/layers/check-folders.sh BUILD_DIR
set -euo pipefail

build=${1:?usage: check-folders.sh BUILD_DIR}
root=$(cd "$(dirname "$0")/../.." && pwd)/ZendrovaCore
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The library headers a file includes, as folder/Name.hpp.
included() { sed -n 's|^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]zendrova/\([^">]*\)[">].*|\1|p' "$1"; }

declare -A allowed
while IFS=: read -r folder below; do
  [[ -n $folder ]] && allowed[$folder]=" $below "
done <"$build/layers/folders.txt"

for directory in "$root"/zendrova/*/; do
  folder=$(basename "$directory")
  if [[ -z ${allowed[$folder]+set} ]]; then
    fail "zendrova/$folder has no place in the folder table of ZendrovaCore/CMakeLists.txt"
    continue
  fi
  for file in "$directory"*.hpp "$directory"*.cpp; do
    [[ -e $file ]] || continue
    for header in $(included "$file"); do
      other=${header%%/*}
      if [[ $other != "$folder" && ${allowed[$folder]} != *" $other "* ]]; then
        fail "zendrova/$folder/$(basename "$file") includes $header: $folder may include only${allowed[$folder]:- nothing}"
      fi
    done
  done
done

# The lower layer: its sources, their headers, and the header-only headers of its folders.
declare -A lower
while read -r source; do
  [[ -n $source ]] && lower[${source#zendrova/}]=1 && lower[$(sed 's/\.cpp$/.hpp/' <<<"${source#zendrova/}")]=1
done <"$build/layers/lower-layer.txt"
for folder in common platform helper-protocol; do
  for header in "$root/zendrova/$folder"/*.hpp; do
    name=${header#"$root/zendrova/"}
    [[ -e ${header%.hpp}.cpp ]] || lower[$name]=1
  done
done
for file in "${!lower[@]}"; do
  [[ -e $root/zendrova/$file ]] || continue
  for header in $(included "$root/zendrova/$file"); do
    [[ -n ${lower[$header]:-} ]] || fail "zendrova/$file is in the lower layer but includes $header, which is not"
  done
done

if ((failures)); then
  echo "FAIL: $failures includes against the layering" >&2
  exit 1
fi
echo "OK: folders depend only downward; the lower layer includes only itself"
