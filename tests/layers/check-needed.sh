#!/bin/bash
# The root helper and its command-line client load only the libraries they call: their DT_NEEDED
# entries, and those of any of the project's own libraries among them, must all be in the list
# below. A root daemon's dependency closure is the first thing a security review audits.
#
#   tests/layers/check-needed.sh BUILD_DIR
set -euo pipefail

build=${1:?usage: check-needed.sh BUILD_DIR}

# Each library the helper's side may need, and why.
declare -A allowed=(
  [libc.so.6]="the C library"
  [ld-linux-x86-64.so.2]="the dynamic loader, named by glibc's thread-local storage calls"
  [libstdc++.so.6]="the C++ runtime"
  [libgcc_s.so.1]="exception unwinding"
  [libm.so.6]="ldexp and trunc, for JSON numbers and CBOR half-precision floats"
  [libsystemd.so.0]="socket activation (sd_listen_fds) and the journal"
  [libmnl.so.0]="rtnetlink (device address, MTU, route) and socket diagnostics (peer pinning)"
  [libuuid.so.1]="the helper's runtime identifier"
)

needed() { readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p'; }

# Where the loader finds a needed library of this program (from the binary's own search path).
resolved() { ldd "$1" | awk -v name="$2" '$1 == name { print $3 }'; }

failures=0
declare -A seen
check() {
  local binary=$1 library
  for library in $(needed "$binary"); do
    [[ -z ${seen[$library]:-} ]] || continue
    seen[$library]=1
    if [[ $library == libzendrova-* ]]; then
      # One of the project's own libraries: it counts as part of the program, so what it needs
      # must be allowed too.
      echo "  $library (the project's own; its needs follow)"
      local path
      path=$(resolved "$binary" "$library")
      if [[ -z $path || ! -f $path ]]; then
        echo "  FAIL: cannot find $library" >&2
        failures=$((failures + 1))
        continue
      fi
      check "$path"
    elif [[ -n ${allowed[$library]:-} ]]; then
      echo "  $library: ${allowed[$library]}"
    else
      echo "  FAIL: $library is not among the libraries the helper's side may load" >&2
      failures=$((failures + 1))
    fi
  done
}

for program in ZendrovaHelper/zendrova-helper tools/helperctl/zendrova-helperctl; do
  if [[ ! -x $build/$program ]]; then
    echo "FAIL: $build/$program is not built" >&2
    exit 1
  fi
  echo "$program:"
  seen=()
  check "$build/$program"
done

if ((failures)); then
  echo "FAIL: $failures libraries outside the allowed list" >&2
  exit 1
fi
echo "OK: the helper and its client load only allowed libraries"
