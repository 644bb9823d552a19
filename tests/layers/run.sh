#!/bin/bash
# The library's layering, checked on a built tree: folders depend only downward, and the helper's
# programs load only the libraries they may.
#
#   tests/layers/run.sh BUILD_DIR
set -euo pipefail
here=$(dirname "$0")
"$here/check-folders.sh" "$@"
"$here/check-needed.sh" "$@"
