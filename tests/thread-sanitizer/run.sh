#!/usr/bin/env bash
# Builds the whole suite with ThreadSanitizer in a clang tree of its own and runs every test, so
# the test programs and the programs they start (the helper, zendrova-helperctl, the launcher,
# the stand-ins and fixture programs) are all instrumented. The tests of the concurrent parts
# then run again a few times, since a race may show only in some runs. A report from any
# process, a test program or a child started as another user, fails the stage.
#
#     tests/thread-sanitizer/run.sh [BUILD_DIR]        (default build/tsan)
#     ZENDROVA_TSAN_REPEAT=N   further runs of the concurrent tests (default 3)
#     CMAKE_ARGS=...           extra configure arguments (compiler cache, unity build)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build/tsan}
repeat=${ZENDROVA_TSAN_REPEAT:-3}
jobs=$(nproc)

# The tests of the parts where threads meet: the poller and its own-thread queries, the control
# channel, the clipboard conduit with its reader and write queue, the desktop socket, the serial
# queue and the helper's per-connection threads.
concurrent='^(OwnThread|SerialQueue|MeshPollerTest|ControlClientTest|ControlChannelTest|ControlConnection|DaemonClipboardConduitTest|DesktopSocketTest|HelperServiceTest|HelperEndToEndTest)\.'

# clang, as for the other sanitizer tree; g++ also warns that ThreadSanitizer cannot see the
# atomic fences inside Asio, which is not ours to change.
# shellcheck disable=SC2086
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DZENDROVA_WERROR=ON -DCMAKE_BUILD_TYPE= \
  -DZENDROVA_SANITIZE=thread -DZENDROVA_BUILD_BENCH=OFF ${CMAKE_ARGS:-} >/dev/null
build_start=$SECONDS
cmake --build "$build" -j "$jobs"
echo "thread-sanitizer: built in $((SECONDS - build_start))s"

# Reports go to files in a fresh directory every user can reach and write: tests start children
# as other users, whose standard error a test may not show and whose exit status it may not
# look at. The suppressions file is read there too, for the same reason.
reports=$(mktemp -d "${TMPDIR:-/tmp}/zendrova-tsan.XXXXXX")
trap 'rm -rf "$reports"' EXIT
chmod 0755 "$reports"
mkdir -m 1777 "$reports/logs"
install -m 0644 "$here/suppressions.txt" "$reports/suppressions.txt"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$reports/suppressions.txt:log_path=$reports/logs/report"

# Kernels with many bits of mmap randomisation place mappings where ThreadSanitizer cannot
# work; running without address randomisation (inherited by every child) avoids that where
# setarch allows it.
norandom=()
if setarch "$(uname -m)" -R true 2>/dev/null; then
  norandom=(setarch "$(uname -m)" -R)
fi

status=0
run_start=$SECONDS
"${norandom[@]}" ctest --test-dir "$build" --output-on-failure -j "$jobs" || status=$?
echo "thread-sanitizer: every test once in $((SECONDS - run_start))s"
if [ "$repeat" -gt 0 ]; then
  repeat_start=$SECONDS
  "${norandom[@]}" ctest --test-dir "$build" --output-on-failure -j "$jobs" -R "$concurrent" \
    --repeat "until-fail:$repeat" --schedule-random || status=$?
  echo "thread-sanitizer: the concurrent tests $repeat more times in $((SECONDS - repeat_start))s"
fi

shopt -s nullglob
found=("$reports"/logs/report.*)
if [ "${#found[@]}" -gt 0 ]; then
  echo "thread-sanitizer: ${#found[@]} report(s):" >&2
  for report in "${found[@]}"; do
    echo "--- $report" >&2
    cat "$report" >&2
  done
  status=1
fi
exit "$status"
