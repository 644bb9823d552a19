#!/usr/bin/env bash
# Builds the Debian packages from an already built tree with CPack, checks them with lintian and
# checks that together they hold exactly what `cmake --install` installs. Then installs them into
# a throwaway copy of this system (an overlay of / on a tmpfs, in a private mount namespace,
# entered with chroot) and there checks that the identity attributes are stamped, that the helper
# answers an administrator and refuses anyone else, that a program builds against the installed
# -dev package through CMake and through pkg-config, and that remove and purge leave no file of
# the packages behind. Nothing outside the namespace changes.
#
# Usage (as root): check-packages.sh BUILD_DIR
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)

# Lintian warnings kept on purpose; each has its reason in the README.
accepted_warnings=(
  initial-upload-closes-no-bugs # not uploaded to Debian: no bug to close
  maintscript-calls-ldconfig    # CPack's own postinst and postrm for a shared library
)

fail() {
  echo "check-packages: $*" >&2
  exit 1
}

# ---------------------------------------------------------------------------------------------
# Inside the private mount namespace: build the throwaway system and run the checks in it.
# ---------------------------------------------------------------------------------------------
inside() {
  local work=$1 team=$2 upgrade_version=$3
  local top="$work/overlay" root="$work/overlay/root"
  helper_pid=
  # A helper left running would keep the namespace and its mounts alive.
  trap 'if [ -n "$helper_pid" ]; then kill "$helper_pid" 2>/dev/null || true; fi' EXIT
  mount --make-rprivate /

  # The overlay's writable layer lives on a tmpfs: / may itself be an overlay, which cannot be
  # the upper layer of another.
  mkdir -p "$top"
  mount -t tmpfs -o mode=0755 zendrova-packages "$top"
  mkdir "$top/upper" "$top/work" "$root"
  mount -t overlay zendrova-root -o "lowerdir=/,upperdir=$top/upper,workdir=$top/work" "$root"
  mount -t proc proc "$root/proc"
  mount --rbind /dev "$root/dev"
  # No /run/systemd/system in here: to the maintainer scripts, systemd does not run.
  mount -t tmpfs -o mode=0755 run "$root/run"
  mount -t tmpfs -o mode=1777 tmp "$root/tmp"

  mkdir "$root/tmp/debs" "$root/tmp/debs-upgrade"
  cp "$work"/debs/*.deb "$root/tmp/debs/"
  cp "$work"/debs-upgrade/*.deb "$root/tmp/debs-upgrade/"
  cp -r "$source_dir/tests/install/consumer" "$root/tmp/consumer"

  local chroot_path=/usr/sbin:/usr/bin:/sbin:/bin
  in_root() { chroot "$root" /usr/bin/env -i PATH="$chroot_path" HOME=/tmp LC_ALL=C "$@"; }
  # From here on the maintainer scripts see a running systemd; systemctl and deb-systemd-invoke
  # only record what they are asked to do.
  pretend_systemd() {
    mkdir -p "$root/run/systemd/system" "$root/tmp/fake-systemd"
    local tool
    for tool in systemctl deb-systemd-invoke; do
      printf '#!/bin/sh\necho "%s $*" >>/tmp/systemd-calls.log\n' "$tool" >"$root/tmp/fake-systemd/$tool"
      chmod 0755 "$root/tmp/fake-systemd/$tool"
    done
    chroot_path=/tmp/fake-systemd:$chroot_path
  }
  systemd_calls() { cat "$root/tmp/systemd-calls.log" 2>/dev/null || true; }

  # Which paths the packages own, as dpkg lists them (directories end in /).
  local owned="$work/owned.txt"
  for deb in "$work"/debs/*.deb; do
    dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\./|/|'
  done | sort -u >"$owned"

  echo "--- dpkg -i"
  in_root sh -c 'dpkg -i /tmp/debs/*.deb' >"$work/install.log" 2>&1 || {
    cat "$work/install.log" >&2
    fail "installation failed"
  }
  cat "$work/install.log"
  grep -q "systemd is not running here" "$work/install.log" ||
    fail "postinst did not say that systemd is not running"

  echo "--- identity attributes"
  local helper=/usr/libexec/zendrova-helper client=/usr/bin/zendrova-helperctl launcher=/usr/bin/zendrova-launcher
  check_stamps() {
    local entry file identifier expected
    for entry in "$helper com.zendrova.helper" "$client com.zendrova.app" "$launcher com.zendrova.app"; do
      read -r file expected <<<"$entry"
      identifier=$(in_root getfattr --absolute-names --only-values -n security.zendrova.identifier "$file")
      [ "$identifier" = "$expected" ] || fail "$file: identifier '$identifier', expected '$expected'"
      [ "$(in_root getfattr --absolute-names --only-values -n security.zendrova.team "$file")" = "$team" ] ||
        fail "$file: team is not $team"
      echo "$file: $identifier, team $team"
    done
  }
  check_stamps

  echo "--- systemd units"
  local unit_dir
  unit_dir=$(in_root dpkg -L zendrova-helper | sed -n 's|/com\.zendrova\.helper\.service$||p')
  [ -n "$unit_dir" ] || fail "the service unit is not in the package"
  local exec_start
  exec_start=$(sed -n 's/^ExecStart=//p' "$root$unit_dir/com.zendrova.helper.service")
  [ "$exec_start" = "$helper" ] || fail "the service starts '$exec_start', not $helper"
  [ -L "$root/etc/systemd/system/sockets.target.wants/com.zendrova.helper.socket" ] ||
    fail "the socket is not enabled"
  echo "ExecStart=$exec_start; com.zendrova.helper.socket enabled"

  echo "--- the helper answers an administrator"
  # Only in the throwaway system: zendrova-ada is an administrator, zendrova-bob is not.
  in_root groupadd -f admin
  in_root useradd -M -N -g users -G admin zendrova-ada
  in_root useradd -M -N -g users zendrova-bob
  # As the socket unit would make it.
  mkdir -m 0755 "$root/run/zendrova"
  local socket=/run/zendrova/com.zendrova.helper.sock
  in_root "$helper" --socket "$socket" 2>"$work/helper.log" &
  helper_pid=$!
  for _ in $(seq 100); do
    grep -q "listening on" "$work/helper.log" && break
    sleep 0.05
  done
  as() {
    local user=$1
    shift
    in_root setpriv --reuid="$user" --regid=users --init-groups "$@"
  }
  local status=0
  as zendrova-ada "$client" --socket "$socket" hello || status=$?
  [ "$status" -eq 0 ] || fail "hello as the administrator zendrova-ada ended with status $status"
  status=0
  as zendrova-bob "$client" --socket "$socket" hello 2>"$work/zendrova-bob.err" || status=$?
  [ "$status" -eq 2 ] || fail "hello as zendrova-bob (no administrator) ended with status $status, expected 2"
  echo "zendrova-bob (no administrator) is refused: $(cat "$work/zendrova-bob.err")"

  echo "--- upgrade while the helper runs, systemd present"
  pretend_systemd
  in_root sh -c 'dpkg -i /tmp/debs-upgrade/*.deb' >"$work/upgrade.log" 2>&1 || {
    cat "$work/upgrade.log" >&2
    fail "the upgrade failed"
  }
  systemd_calls
  # shellcheck disable=SC2016 # a dpkg-query field name, not a shell expansion
  [ "$(in_root dpkg-query -W -f='${Version}' zendrova-helper)" = "$upgrade_version" ] ||
    fail "zendrova-helper was not upgraded to $upgrade_version"
  systemd_calls | grep -qx "systemctl --system daemon-reload" || fail "the upgrade did not reload systemd"
  systemd_calls | grep -qx "deb-systemd-invoke start com.zendrova.helper.socket" ||
    fail "the upgrade did not make sure the socket is started"
  ! systemd_calls | grep -Eq "stop|restart" || fail "the upgrade stopped or restarted a unit"
  kill -0 "$helper_pid" 2>/dev/null || fail "the upgrade ended the running helper"
  # The new files came without attributes; the running helper must admit the new client.
  check_stamps
  as zendrova-ada "$client" --socket "$socket" hello >/dev/null || fail "the running helper refused the upgraded client"
  echo "the running helper kept running and answers the upgraded client"
  as zendrova-ada "$client" --socket "$socket" retire
  status=0
  wait "$helper_pid" || status=$?
  helper_pid=
  [ "$status" -eq 0 ] || fail "the helper ended with status $status after retiring"
  cat "$work/helper.log"

  echo "--- a consumer builds against the installed -dev package"
  # The consumer names the running library's version first: the packaged one.
  consumer_expects() {
    echo "library version: $(in_root pkg-config --modversion zendrova-core)"
    cat "$root/tmp/consumer/expected-output.txt"
  }
  in_root cmake -S /tmp/consumer -B /tmp/cmake-consumer -G Ninja >"$work/consumer.log" ||
    { cat "$work/consumer.log" >&2; fail "configuring the consumer failed"; }
  in_root cmake --build /tmp/cmake-consumer >>"$work/consumer.log" ||
    { cat "$work/consumer.log" >&2; fail "building the consumer failed"; }
  in_root /tmp/cmake-consumer/zendrova-consumer | diff -u <(consumer_expects) - ||
    fail "the CMake consumer printed something else"
  echo "find_package(ZendrovaCore): expected output"
  # shellcheck disable=SC2016 # expanded by the shell inside the throwaway system
  in_root sh -c 'c++ /tmp/consumer/main.cpp -o /tmp/pc-consumer $(pkg-config --cflags --libs zendrova-core)' ||
    fail "building the pkg-config consumer failed"
  in_root /tmp/pc-consumer | diff -u <(consumer_expects) - ||
    fail "the pkg-config consumer printed something else"
  echo "pkg-config zendrova-core: expected output"

  echo "--- dpkg -r, then dpkg -P"
  : >"$root/tmp/systemd-calls.log"
  in_root dpkg -r zendrova-helper libzendrova-core-dev libzendrova-core0
  systemd_calls | grep -qx "deb-systemd-invoke stop com.zendrova.helper.socket com.zendrova.helper.service" ||
    fail "removal did not stop the socket and the service"
  local path left=()
  while read -r path; do
    path=${path%/}
    # Directories the packages share with the system stay; their own files must go.
    if [ -e "$root$path" ] && ! [ -d "$root$path" ] || [ -L "$root$path" ]; then
      left+=("$path")
    fi
  done <"$owned"
  [ ${#left[@]} -eq 0 ] || fail "left after removal: ${left[*]}"
  in_root dpkg -P zendrova-helper libzendrova-core-dev libzendrova-core0
  [ ! -e "$root/run/zendrova" ] || fail "purge left /run/zendrova behind"

  # Everything the installation changed is in the overlay's upper layer. After the purge, only
  # dpkg's own records, the caches that the system's triggers rebuild (ldconfig's, man-db's index
  # of manual pages) and the test's users may remain there; directories of the system show up
  # because something below them was touched.
  left=()
  while IFS= read -r -d '' path; do
    path=${path#"$top/upper"}
    case "$path" in
    /var/lib/dpkg/* | /var/log/dpkg.log | /var/log/apt/* | /var/cache/ldconfig/* | /var/cache/man/* | /etc/ld.so.cache) continue ;;
    /etc/passwd | /etc/passwd- | /etc/group | /etc/group- | /etc/shadow | /etc/shadow- | /etc/gshadow | /etc/gshadow-) continue ;;
    /etc/.pwd.lock | /etc/subuid | /etc/subuid- | /etc/subgid | /etc/subgid- | /var/log/faillog | /var/log/lastlog) continue ;;
    esac
    if [ -d "$top/upper$path" ] && [ ! -L "$top/upper$path" ] && [ -d "$path" ]; then
      continue
    fi
    left+=("$path")
  done < <(find "$top/upper" -mindepth 1 -print0)
  [ ${#left[@]} -eq 0 ] || fail "left after purge: ${left[*]}"
  echo "nothing of the packages is left"
}

if [ "${1:-}" = "--inside-namespace" ]; then
  shift
  inside "$@"
  exit
fi

# ---------------------------------------------------------------------------------------------
# Outside: packages, lintian, completeness; then the namespace.
# ---------------------------------------------------------------------------------------------
[ "$#" -eq 1 ] || { echo "usage: $0 BUILD_DIR" >&2; exit 2; }
if [ "$(id -u)" -ne 0 ]; then
  echo "check-packages: skipped: needs root (it mounts an overlay of / in a private mount namespace)"
  exit 0
fi
build_dir=$(cd "$1" && pwd)
[ -f "$build_dir/CPackConfig.cmake" ] || fail "$build_dir is not a configured build tree"
team=$(sed -n 's/^ZENDROVA_TEAM_ID:STRING=//p' "$build_dir/CMakeCache.txt")
# A tree configured for /usr/local puts the library into /usr/lib, not a multiarch directory.
if [ "$(sed -n 's/^CMAKE_INSTALL_LIBDIR:[A-Z]*=//p' "$build_dir/CMakeCache.txt")" = lib ]; then
  accepted_warnings+=(pkg-config-unavailable-for-cross-compilation)
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/zendrova-packages.XXXXXX")
trap 'rm -rf "$work"' EXIT
chmod 0755 "$work"

echo "--- cpack -G DEB"
cpack --config "$build_dir/CPackConfig.cmake" -G DEB -B "$work/cpack" >"$work/cpack.log" 2>&1 || {
  cat "$work/cpack.log" >&2
  fail "cpack failed"
}
mkdir "$work/debs"
mv "$work"/cpack/*.deb "$work/debs/"
for name in zendrova-helper libzendrova-core0 libzendrova-core-dev; do
  compgen -G "$work/debs/${name}_*.deb" >/dev/null || fail "no $name package was built"
done
# The same packages with the next Debian revision, to upgrade to.
release=$(dpkg-deb --field "$work"/debs/zendrova-helper_*.deb Version | sed 's/.*-//')
cpack --config "$build_dir/CPackConfig.cmake" -G DEB -B "$work/cpack-upgrade" \
  -D CPACK_DEBIAN_PACKAGE_RELEASE=$((release + 1)) >"$work/cpack-upgrade.log" 2>&1 || {
  cat "$work/cpack-upgrade.log" >&2
  fail "cpack failed for the upgrade"
}
mkdir "$work/debs-upgrade"
mv "$work"/cpack-upgrade/*.deb "$work/debs-upgrade/"
upgrade_version=$(dpkg-deb --field "$work"/debs-upgrade/zendrova-helper_*.deb Version)
for deb in "$work"/debs/*.deb; do
  echo "$(basename "$deb"):"
  dpkg-deb --field "$deb" Depends | sed 's/^/  Depends: /'
done

echo "--- lintian"
status=0
# Lintian unpacks what it checks; it has no need for root.
setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME=/tmp \
  lintian --fail-on error --info --tag-display-limit 0 "$work"/debs/*.deb >"$work/lintian.txt" 2>&1 || status=$?
cat "$work/lintian.txt"
[ "$status" -eq 0 ] || fail "lintian found errors"
unexpected=$(grep '^W: ' "$work/lintian.txt" | awk '{print $3}' | sort -u |
  grep -vxF -f <(printf '%s\n' "${accepted_warnings[@]}" | sed 's/ *#.*//') || true)
[ -z "$unexpected" ] || fail "lintian warnings not accepted in this script and the README: $unexpected"

echo "--- the packages hold exactly what cmake --install installs"
DESTDIR="$work/installed" cmake --install "$build_dir" --prefix /usr >/dev/null
(cd "$work/installed" && find . ! -type d | sed 's|^\.||' | sort) >"$work/installed.txt"
for deb in "$work"/debs/*.deb; do
  dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\./|/|'
done | sort >"$work/packaged.txt"
# Debian documentation files and compressed manual pages are added by packaging.
grep -v '^/usr/share/doc/' "$work/packaged.txt" | sed -E 's|^(/usr/share/man/.*)\.gz$|\1|' >"$work/packaged-installed.txt"
diff -u "$work/installed.txt" "$work/packaged-installed.txt" ||
  fail "the packages and cmake --install differ (- only installed, + only packaged)"
duplicates=$(uniq -d "$work/packaged.txt")
[ -z "$duplicates" ] || fail "in more than one package: $duplicates"

echo "--- in a throwaway overlay of /"
unshare --mount --fork "$0" --inside-namespace "$work" "$team" "$upgrade_version"
# Kept for the stage that boots them under a real systemd (tests/systemd/check-boot.sh).
rm -rf "$build_dir/debian-packages"
mkdir -p "$build_dir/debian-packages"
cp -r "$work/debs" "$build_dir/debian-packages/current"
cp -r "$work/debs-upgrade" "$build_dir/debian-packages/upgrade"
echo "check-packages: all checks passed (packages kept in $build_dir/debian-packages)"
