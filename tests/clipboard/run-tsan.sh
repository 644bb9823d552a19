#!/usr/bin/env bash
# Builds the clipboard test program with ThreadSanitizer in its own build directory and runs it:
# the conduit's reader thread, write queue and closing paths meet there.
#
#     tests/clipboard/run-tsan.sh [BUILD_DIR]   (default build/tsan)
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/tsan}

# clang, as for the other sanitizer tree; g++ also warns that ThreadSanitizer cannot see the
# atomic fences inside Asio, which is not ours to change.
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DZENDROVA_WERROR=ON -DCMAKE_BUILD_TYPE= \
  -DZENDROVA_SANITIZE=thread -DZENDROVA_BUILD_BENCH=OFF ${CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j "$(nproc)" --target zendrova-tests-clipboard

# Kernels with many bits of mmap randomisation place mappings where ThreadSanitizer cannot
# work; running without address randomisation avoids that where setarch allows it.
run=("$build/tests/zendrova-tests-clipboard")
if setarch "$(uname -m)" -R true 2>/dev/null; then
  run=(setarch "$(uname -m)" -R "${run[@]}")
fi
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 "${run[@]}"
