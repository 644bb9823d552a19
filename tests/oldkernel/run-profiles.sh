#!/usr/bin/env bash
# Runs the platform tests, the helper's end-to-end tests and the launcher's road tests as if on
# the older kernels the product supports (tests/oldkernel/profile): 6.1 (Debian 12; also stands
# for Ubuntu 22.04's 5.15 and RHEL 9's 5.14, which lack the same facilities) and 5.10 (Debian 11).
# The filter is inherited, so the helper and every client the tests start see the older kernel.
#
#   tests/oldkernel/run-profiles.sh BUILD_DIR
set -euo pipefail

build=${1:?usage: run-profiles.sh BUILD_DIR}
oldkernel="$build/tests/oldkernel/zendrova-oldkernel"
programs=(
  "$build/tests/zendrova-tests-platform"
  "$build/tests/helper/zendrova-tests-helper --gtest_filter=HelperEndToEndTest.*:HelperTunEndToEndTest.*"
  "$build/tests/launcher/zendrova-tests-launcher"
)

for profile in 6.1 5.10; do
  for program in "${programs[@]}"; do
    echo "--- Linux $profile profile: ${program#"$build"/}"
    # The probe test checks that the profile took effect: clients are pinned by the connection
    # holder, not by SO_PEERPIDFD.
    # shellcheck disable=SC2086
    ZENDROVA_EXPECT_PEER_PINNING=connectionHolder "$oldkernel" --profile "$profile" -- $program --gtest_brief=1
  done
done
