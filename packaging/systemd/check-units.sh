#!/usr/bin/env bash
# Installs the helper's units from a build tree into a temporary prefix, checks them with
# `systemd-analyze verify`, and fails when the service's exposure rating rises above 2.5, so that
# a loosened unit cannot go unnoticed.
#
#   packaging/systemd/check-units.sh BUILD_DIR
set -euo pipefail

build=${1:?usage: check-units.sh BUILD_DIR}
threshold=25   # tenths: an exposure of at most 2.5

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

units="$prefix/lib/systemd/system"
service="$units/com.zendrova.helper.service"
socket="$units/com.zendrova.helper.socket"

# The units' Documentation= pages are looked up with man(1) among the installed pages.
MANPATH="$prefix/share/man" SYSTEMD_LOG_LEVEL=notice systemd-analyze verify "$service" "$socket"
echo "systemd-analyze verify: both units are valid"

systemd-analyze security --offline=true --threshold="$threshold" "$service" | tail -n 1
