#!/usr/bin/env bash
# Boots this machine's own systemd as PID 1 of a container (systemd-nspawn on a throwaway overlay
# of /) and checks the Debian packages built by tests/packages/check-packages.sh there, as an
# administrator would meet them: installed with apt-get, the socket listening after a reboot,
# activation, the unit's sandbox in force, TUN devices, refusals and repairs in the journal, no
# system call refused by the helper's filter, retirement, an upgrade while a device is held, and
# removal and purge. One line per check; anything wrong ends the run with a failure, including a
# machine that cannot boot a container at all. Everything it made (container, overlay, control
# groups) is gone afterwards, whichever way it ends.
#
# Usage (as root): check-boot.sh BUILD_DIR
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
boot_seconds=${ZENDROVA_BOOT_SECONDS:-120}

fail() {
  echo "check-boot: FAILED: $*" >&2
  exit 1
}
pass() { echo "check-boot: ok: $*"; }

# ---------------------------------------------------------------------------------------------
# Inside a private mount namespace, in a control group of the stage's own.
# ---------------------------------------------------------------------------------------------
inside() {
  # The stage's control group, relative to the root of the unified hierarchy.
  local work=$1 packages=$2 cgroup_path=$3
  local root=$work/overlay/root console=$work/console.log
  nspawn_pid=
  # Stopping the container first lets its systemd shut down, and lets go of the overlay.
  trap 'stop_container' EXIT
  trap 'exit 130' INT TERM
  mount --make-rprivate /

  # The writable layer on a tmpfs: / may itself be an overlay, which cannot be an upper layer.
  mkdir -p "$work/overlay"
  mount -t tmpfs -o mode=0755 zendrova-boot "$work/overlay"
  mkdir "$work/overlay/upper" "$work/overlay/work" "$root"
  mount -t overlay zendrova-boot-root -o "lowerdir=/,upperdir=$work/overlay/upper,workdir=$work/overlay/work" "$root"
  # systemd in the container needs a cgroup2 hierarchy: this namespace sees the unified one
  # where the machine's usual place (hybrid or legacy on a host whose PID 1 is not systemd) may
  # hold version 1 controllers.
  umount -R /sys/fs/cgroup 2>/dev/null || true
  mount -t cgroup2 cgroup2 /sys/fs/cgroup
  cgroup=/sys/fs/cgroup$cgroup_path

  # The image is this machine's /: a policy that forbids starting services (usual in build
  # containers) would keep the packages' socket from starting.
  rm -f "$root/usr/sbin/policy-rc.d"
  echo zendrova-boot >"$root/etc/hostname"
  mkdir -p "$root/root/zendrova-packages"
  cp -r "$packages/current" "$packages/upgrade" "$root/root/zendrova-packages/"

  local chroot_path=/usr/sbin:/usr/bin:/sbin:/bin
  in_image() { chroot "$root" /usr/bin/env -i PATH="$chroot_path" LC_ALL=C "$@"; }
  # ada and carol are administrators, with homes under /home and /srv; bob is not one.
  in_image groupadd -f admin
  in_image useradd -m -d /home/zendrova-ada -N -g users -G admin zendrova-ada
  in_image mkdir -p /srv
  in_image useradd -m -d /srv/zendrova-carol -N -g users -G admin zendrova-carol
  in_image useradd -m -N -g users zendrova-bob

  boot
  pass "boot: systemd $(in_container systemctl --version | sed -n '1s/^systemd \([0-9]*\).*/\1/p') is PID 1 of the container ($(system_state))"

  # Refused system calls end the helper with SIGSYS here instead of failing with EPERM, so that
  # none can go unseen: the check at the end looks for such an end in the journal.
  mkdir -p "$root/etc/systemd/system/com.zendrova.helper.service.d"
  printf '[Service]\nSystemCallErrorNumber=kill\n' >"$root/etc/systemd/system/com.zendrova.helper.service.d/zz-check-boot.conf"

  in_container sh -c 'DEBIAN_FRONTEND=noninteractive apt-get install -y /root/zendrova-packages/current/*.deb' \
    >"$work/install.log" 2>&1 || { cat "$work/install.log" >&2; fail "apt-get install of the packages"; }
  pass "installed with apt-get: $(cd "$packages/current" && echo *.deb)"
  # systemd 252 shows the "kill" action as its internal number.
  local action
  action=$(in_container systemctl show -p SystemCallErrorNumber --value com.zendrova.helper.service)
  case "$action" in "" | kill | 2147483646) ;; *) fail "the stage's drop-in making refused system calls fatal is not in force ($action)" ;; esac

  reboot_container
  [ "$(in_container systemctl is-enabled com.zendrova.helper.socket)" = enabled ] || fail "the socket is not enabled"
  [ "$(in_container systemctl is-active com.zendrova.helper.socket)" = active ] || fail "the socket is not active after a reboot"
  in_container test -S /run/zendrova/com.zendrova.helper.sock || fail "nothing listens on /run/zendrova/com.zendrova.helper.sock"
  [ "$(in_container systemctl is-active com.zendrova.helper.service)" != active ] ||
    fail "the service runs before anyone connected"
  pass "after a reboot: com.zendrova.helper.socket enabled, active, listening; the service waits for a connection"

  local ctl=/usr/bin/zendrova-helperctl
  as zendrova-ada "$ctl" hello >/dev/null || fail "hello as the administrator zendrova-ada"
  [ "$(in_container systemctl is-active com.zendrova.helper.service)" = active ] || fail "hello did not activate the service"
  local main_pid
  main_pid=$(in_container systemctl show -p MainPID --value com.zendrova.helper.service)
  pass "an administrator's hello activates com.zendrova.helper.service (pid $main_pid in the container)"

  check_sandbox "$main_pid"

  local tun
  tun=$(as zendrova-ada "$ctl" open-tun 10.77.0.2 10.77.0.0/24 1280 -- sh -c 'ip -o -4 addr show; ip -4 route') ||
    fail "open-tun as zendrova-ada: $tun"
  # The same local and peer address: iproute2 shows one address, /32.
  if ! grep -Eq '^[0-9]+: utun[0-9]+ +inet 10\.77\.0\.2(/32| peer 10\.77\.0\.2/32)' <<<"$tun" ||
    ! grep -Eq '^10\.77\.0\.0/24 dev utun[0-9]+' <<<"$tun"; then
    fail "open-tun: no device with its address and route: $tun"
  fi
  pass "open-tun in the container's network namespace: $(grep -Eo 'utun[0-9]+ +inet [0-9./]+' <<<"$tun" | head -n 1 | tr -s ' '), route 10.77.0.0/24"

  check_refusals
  check_repairs
  check_retirement
  check_upgrade_while_held
  check_removal

  local refused
  refused=$(journal | grep 'status=31/SYS' || true)
  [ -z "$refused" ] || fail "the helper's filter refused a system call: $refused"
  pass "no system call of the helper was refused by its filter (refusals were made fatal for this run)"
}

# Starts the container and waits until its systemd has finished booting.
boot() {
  : >"$console"
  systemd-nspawn --quiet --directory="$root" --boot --register=no --keep-unit --private-network \
    --system-call-filter=bpf >>"$console" 2>&1 </dev/null &
  nspawn_pid=$!
  # The container's systemd puts itself into init.scope of the control group made for it.
  leader=
  local deadline=$((SECONDS + boot_seconds)) state
  while [ $SECONDS -lt $deadline ]; do
    kill -0 "$nspawn_pid" 2>/dev/null || { tail -n 30 "$console" >&2; fail "this machine cannot boot a container (systemd-nspawn ended)"; }
    if [ -z "$leader" ]; then
      # (Control group files have no size to test for.)
      leader=$(head -n 1 "$cgroup/payload/init.scope/cgroup.procs" 2>/dev/null || true)
    fi
    if [ -n "$leader" ]; then
      state=$(in_container systemctl is-system-running 2>&1 || true)
      case "$state" in running | degraded) return ;; esac
    fi
    sleep 0.5
  done
  tail -n 30 "$console" >&2
  fail "this machine cannot boot a container: systemd did not finish booting within ${boot_seconds}s" \
    "(container's PID 1: ${leader:-not found}; its state: ${state:-unknown})"
}

system_state() {
  local state failed
  state=$(in_container systemctl is-system-running || true)
  failed=$(in_container systemctl list-units --failed --plain --no-legend | awk '{print $1}' | tr '\n' ' ')
  echo "$state${failed:+; failed units of the image, not checked here: $failed}"
}

stop_container() {
  [ -n "${nspawn_pid:-}" ] || return 0
  if kill -0 "$nspawn_pid" 2>/dev/null; then
    # SIGTERM asks nspawn to shut the container down cleanly.
    kill -TERM "$nspawn_pid" 2>/dev/null || true
    local waited=0
    while kill -0 "$nspawn_pid" 2>/dev/null && [ $waited -lt 60 ]; do
      sleep 0.5
      waited=$((waited + 1))
    done
    kill -KILL "$nspawn_pid" 2>/dev/null || true
  fi
  wait "$nspawn_pid" 2>/dev/null || true
  nspawn_pid=
  leader=
}

reboot_container() {
  in_container systemctl poweroff >/dev/null 2>&1 || true
  wait "$nspawn_pid" 2>/dev/null || true
  nspawn_pid=
  leader=
  boot
}

# A command in the container's namespaces, as root, with a clean environment.
in_container() {
  nsenter --target "$leader" --mount --uts --ipc --net --pid --cgroup --root --wd \
    /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C "$@"
}

# A command in the container as one of its users, with that user's groups.
as() {
  local user=$1
  shift
  in_container setpriv --reuid="$user" --regid=users --init-groups env HOME=/ "$@"
}

journal() {
  in_container journalctl --quiet --no-pager -o cat -u com.zendrova.helper.service -u com.zendrova.helper.socket
}

# Waits up to five seconds for a journal line matching the extended expression.
journal_has() {
  local pattern=$1
  for _ in $(seq 50); do
    journal | grep -Eq -- "$pattern" && return 0
    sleep 0.1
  done
  return 1
}

# Runs a shell command in the container, its error output included, either in the helper's
# control group ("inside", so that the group's device and IP filters apply to it) or in the
# stage's own ("outside", for comparison). The process joins the group from this side, before it
# enters the container: the kernel refuses a process inside the container the move (EINVAL).
in_helper_cgroup() {
  local where=$1 script=$2 group=$cgroup
  [ "$where" = inside ] && group=$cgroup/payload/system.slice/com.zendrova.helper.service
  (echo "$BASHPID" >"$group/cgroup.procs" && in_container bash -c "$script" 2>&1) || true
}

check_sandbox() {
  local pid=$1 status
  status=$(in_container cat "/proc/$pid/status")
  # CAP_CHOWN, CAP_DAC_OVERRIDE, CAP_FOWNER, CAP_NET_ADMIN, CAP_SYS_PTRACE.
  local expected=000000000008100b field
  for field in CapBnd CapEff CapPrm; do
    [ "$(awk -v f="$field:" '$1 == f {print $2}' <<<"$status")" = $expected ] ||
      fail "sandbox: $field is $(awk -v f="$field:" '$1 == f {print $2}' <<<"$status"), expected $expected"
  done
  [ "$(awk '$1 == "NoNewPrivs:" {print $2}' <<<"$status")" = 1 ] || fail "sandbox: new privileges are not off"
  [ "$(awk '$1 == "Seccomp:" {print $2}' <<<"$status")" = 2 ] || fail "sandbox: no seccomp filter"
  pass "sandbox: capabilities $expected (chown, dac_override, fowner, net_admin, sys_ptrace) only, no new privileges, seccomp filter"

  # A character device no driver answers: opening it gives ENXIO where the device filter lets it
  # through and EPERM where it does not. Without bpf() in the container, systemd would drop
  # DeviceAllow= and IPAddressDeny= with a mere warning: these two comparisons notice that.
  in_container sh -c 'rm -f /root/zendrova-device && mknod /root/zendrova-device c 240 0'
  local outside inside
  outside=$(in_helper_cgroup outside 'exec 3</root/zendrova-device && echo opened')
  inside=$(in_helper_cgroup inside 'exec 3</root/zendrova-device && echo opened')
  grep -q 'No such device or address' <<<"$outside" || fail "sandbox: the comparison device did not give ENXIO outside the unit: $outside"
  grep -q 'Operation not permitted' <<<"$inside" || fail "sandbox: DeviceAllow= is not enforced (a device other than /dev/net/tun: $inside)"
  pass "sandbox: DeviceAllow= enforced (another device: ENXIO outside the unit, EPERM in its control group)"

  outside=$(in_helper_cgroup outside 'echo x >/dev/udp/127.0.0.1/9 && echo sent')
  inside=$(in_helper_cgroup inside 'echo x >/dev/udp/127.0.0.1/9 && echo sent')
  [ "$outside" = sent ] || fail "sandbox: UDP to 127.0.0.1 fails outside the unit too: $outside"
  grep -q 'Operation not permitted' <<<"$inside" || fail "sandbox: IPAddressDeny= is not enforced (UDP: $inside)"
  pass "sandbox: IPAddressDeny= enforced (UDP to 127.0.0.1: sent outside the unit, EPERM in its control group)"
}

check_refusals() {
  local uid status=0
  as zendrova-bob /usr/bin/zendrova-helperctl hello >/dev/null 2>&1 || status=$?
  [ "$status" -eq 2 ] || fail "hello as zendrova-bob (no administrator) ended with status $status, expected 2"
  uid=$(in_container id -u zendrova-bob)
  journal_has "^zendrova-helper: refusing uid $uid: not an administrator$" || fail "no refusal of zendrova-bob in the journal"
  pass "journal: refusing uid $uid: not an administrator"

  # A copy carries no identity attributes (cp keeps none), though root owns it.
  in_container cp /usr/bin/zendrova-helperctl /usr/local/bin/unstamped-helperctl
  status=0
  as zendrova-ada /usr/local/bin/unstamped-helperctl hello >/dev/null 2>&1 || status=$?
  [ "$status" -eq 2 ] || fail "an unstamped program of zendrova-ada was served (status $status)"
  uid=$(in_container id -u zendrova-ada)
  journal_has "^zendrova-helper: refusing uid $uid: /usr/local/bin/unstamped-helperctl is not the application's program$" ||
    fail "no refusal of the unstamped program in the journal"
  pass "journal: refusing uid $uid: /usr/local/bin/unstamped-helperctl is not the application's program"
  in_container rm /usr/local/bin/unstamped-helperctl
}

check_repairs() {
  local user home owner
  for user in zendrova-ada zendrova-carol; do
    home=$(in_container getent passwd "$user" | cut -d: -f6)
    # As a root-run tool would have left it: root's file in the user's directory.
    in_container sh -c "install -d -o $user -g users -m 0700 $home/.zendrova &&
      printf '[peer.a]\n' >$home/.zendrova/config.toml && chmod 0644 $home/.zendrova/config.toml"
    local reply
    reply=$(as "$user" /usr/bin/zendrova-helperctl repair-config 2>&1) || fail "repair-config for $user ($home): $reply"
    owner=$(in_container stat -c '%U %a' "$home/.zendrova/config.toml" "$home/.zendrova/config.toml.lock" | sort -u)
    [ "$owner" = "$user 600" ] || fail "repair-config for $user ($home) left: $owner"
    pass "repair-config for $user, home $home: config.toml and its lock are $user's, mode 0600"
  done
}

check_retirement() {
  local before after
  before=$(in_container systemctl show -p MainPID --value com.zendrova.helper.service)
  as zendrova-ada /usr/bin/zendrova-helperctl retire >/dev/null || fail "retire as zendrova-ada"
  for _ in $(seq 50); do
    [ "$(in_container systemctl is-active com.zendrova.helper.service)" = active ] || break
    sleep 0.1
  done
  [ "$(in_container systemctl show -p ExecMainStatus --value com.zendrova.helper.service)" = 0 ] ||
    fail "the retired helper did not end with status 0"
  [ "$(in_container systemctl show -p Result --value com.zendrova.helper.service)" = success ] ||
    fail "systemd does not count the retirement as a success"
  as zendrova-ada /usr/bin/zendrova-helperctl hello >/dev/null || fail "hello after the retirement"
  after=$(in_container systemctl show -p MainPID --value com.zendrova.helper.service)
  if [ "$after" = 0 ] || [ "$after" = "$before" ]; then
    fail "the next connection did not start a new helper"
  fi
  pass "retire: the helper ended with status 0; the next connection started a new one (pid $before, then $after)"
}

check_upgrade_while_held() {
  # The device's holder as a service of its own, so that it can be stopped cleanly.
  in_container systemd-run --quiet --unit=zendrova-check-holder -p User=zendrova-ada \
    /usr/bin/zendrova-helperctl open-tun 10.78.0.2 10.78.0.0/24 1280
  local device=
  for _ in $(seq 50); do
    device=$(in_container ip -o link show | grep -Eo 'utun[0-9]+' | head -n 1 || true)
    [ -n "$device" ] && break
    sleep 0.1
  done
  [ -n "$device" ] || fail "the holder did not get a device"
  local serving
  serving=$(in_container systemctl show -p MainPID --value com.zendrova.helper.service)

  check_peer_diagnostics "$(in_container systemctl show -p MainPID --value zendrova-check-holder.service)"

  in_container sh -c 'DEBIAN_FRONTEND=noninteractive apt-get install -y /root/zendrova-packages/upgrade/*.deb' \
    >"$work/upgrade.log" 2>&1 || { cat "$work/upgrade.log" >&2; fail "apt-get install of the upgrade"; }
  [ "$(in_container systemctl show -p MainPID --value com.zendrova.helper.service)" = "$serving" ] ||
    fail "the upgrade replaced the serving helper"
  in_container ip link show "$device" >/dev/null 2>&1 || fail "the upgrade took $device away"
  as zendrova-ada /usr/bin/zendrova-helperctl hello >/dev/null || fail "the serving helper refused the upgraded client"
  in_container systemctl stop zendrova-check-holder.service
  # shellcheck disable=SC2016 # a dpkg-query field name, not a shell expansion
  pass "upgrade to $(in_container dpkg-query -W -f='${Version}' zendrova-helper) while $device was held: the same helper (pid $serving) kept serving it and admits the upgraded client"
}

# Whether NETLINK_SOCK_DIAG and another user's /proc/<pid>/fd work under the unit's sandbox: a
# copy of the installed unit running `ss -x -p` instead of the helper, while `holder` (another
# user's client) holds a connection. Said either way; it is a finding, not a requirement.
check_peer_diagnostics() {
  local holder=$1 unit_dir
  unit_dir=$(in_container dpkg -L zendrova-helper | sed -n 's|/com\.zendrova\.helper\.service$||p')
  in_container sh -c "sed -e 's|^ExecStart=.*|ExecStart=/usr/bin/ss -x -p|' -e 's|^Type=.*|Type=oneshot|' \
    -e '/^Requires=/d' -e '/^After=/d' -e '/^Restart/d' -e '/^\[Install\]/,\$d' \
    $unit_dir/com.zendrova.helper.service >/run/systemd/system/zendrova-check-sockdiag.service &&
    systemctl daemon-reload"
  in_container systemctl start zendrova-check-sockdiag.service >/dev/null 2>&1 || true
  local output
  output=$(in_container journalctl --quiet --no-pager -o cat -u zendrova-check-sockdiag.service || true)
  in_container sh -c 'rm /run/systemd/system/zendrova-check-sockdiag.service && systemctl daemon-reload'
  if grep -q "pid=$holder," <<<"$output"; then
    pass "in the unit's sandbox, NETLINK_SOCK_DIAG answers and another user's /proc/<pid>/fd is readable (ss -x -p found the client's socket)"
  elif grep -q 'com.zendrova.helper.sock' <<<"$output"; then
    pass "in the unit's sandbox, NETLINK_SOCK_DIAG answers, but the client's /proc/<pid>/fd was not readable: $(grep -c . <<<"$output") lines"
  else
    pass "in the unit's sandbox, NETLINK_SOCK_DIAG does not work: $(tail -n 3 <<<"$output" | tr '\n' ' ')"
  fi
}

check_removal() {
  local owned
  owned=$(for deb in "$packages"/current/*.deb; do dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\./|/|'; done | sort -u)
  rm -rf "$root/etc/systemd/system/com.zendrova.helper.service.d"
  in_container sh -c 'DEBIAN_FRONTEND=noninteractive apt-get remove -y zendrova-helper libzendrova-core-dev libzendrova-core0' \
    >"$work/remove.log" 2>&1 || { cat "$work/remove.log" >&2; fail "apt-get remove"; }
  [ "$(in_container systemctl is-active com.zendrova.helper.socket)" != active ] || fail "the socket still listens after removal"
  [ "$(in_container systemctl is-active com.zendrova.helper.service)" != active ] || fail "the helper still runs after removal"
  # Purged: whichever of them dpkg still remembers after removal (those with maintainer scripts).
  local known
  known() {
    # shellcheck disable=SC2016 # dpkg-query field names, not shell expansions
    in_container dpkg-query -W -f='${Package} ${db:Status-Abbrev}\n' 'zendrova-*' 'libzendrova-*' 2>/dev/null |
      awk '$2 != "" && $2 != "un" {print $1}' || true
  }
  known=$(known | tr '\n' ' ')
  [ -n "$known" ] || fail "after removal dpkg remembers none of the packages: nothing to purge"
  # shellcheck disable=SC2086 # one word a package
  in_container env DEBIAN_FRONTEND=noninteractive apt-get purge -y $known >>"$work/remove.log" 2>&1 ||
    { cat "$work/remove.log" >&2; fail "apt-get purge"; }
  [ -z "$(known)" ] || fail "dpkg still knows: $(known | tr '\n' ' ')"
  local path left=()
  while read -r path; do
    path=${path%/}
    if [ -L "$root$path" ] || { [ -e "$root$path" ] && ! [ -d "$root$path" ]; }; then
      left+=("$path")
    fi
  done <<<"$owned"
  in_container test -e /run/zendrova && left+=(/run/zendrova)
  compgen -G "$root/etc/systemd/system/*/com.zendrova.helper.*" >/dev/null && left+=("an enablement link")
  [ ${#left[@]} -eq 0 ] || fail "left after removal and purge: ${left[*]}"
  [ -z "$(in_container systemctl list-unit-files --no-legend 'com.zendrova.*')" ] || fail "systemd still knows the units"
  pass "apt-get remove stops the socket and the helper; after purge nothing of the packages is left"
}

if [ "${1:-}" = "--inside-namespace" ]; then
  shift
  inside "$@"
  exit
fi

# ---------------------------------------------------------------------------------------------
# Outside: the control group and the namespace, and cleanup of both on every way out.
# ---------------------------------------------------------------------------------------------
[ "$#" -eq 1 ] || { echo "usage: $0 BUILD_DIR" >&2; exit 2; }
if [ "$(id -u)" -ne 0 ]; then
  echo "check-boot: skipped: needs root (it boots a container on an overlay of /)"
  exit 0
fi
build_dir=$(cd "$1" && pwd)
packages=$build_dir/debian-packages
for kind in current upgrade; do
  compgen -G "$packages/$kind/zendrova-helper_*.deb" >/dev/null ||
    fail "no packages in $packages/$kind (tests/packages/check-packages.sh $1 builds them)"
done
command -v systemd-nspawn >/dev/null || fail "this machine cannot boot a container: systemd-nspawn is missing (package systemd-container)"

# The unified (version 2) hierarchy: at /sys/fs/cgroup, or beside version 1 in a hybrid setup.
if [ "$(stat -f -c %T /sys/fs/cgroup)" = cgroup2fs ]; then
  unified=/sys/fs/cgroup
elif [ "$(stat -f -c %T /sys/fs/cgroup/unified 2>/dev/null)" = cgroup2fs ]; then
  unified=/sys/fs/cgroup/unified
else
  fail "this machine cannot boot a container: no cgroup2 hierarchy is mounted"
fi
cgroup=$unified$(sed -n 's/^0:://p' /proc/self/cgroup)
cgroup=${cgroup%/}/zendrova-boot.$$

work=$(mktemp -d "${TMPDIR:-/tmp}/zendrova-boot.XXXXXX")
cleanup() {
  if [ -d "$cgroup" ]; then
    # Whatever still runs in the stage's control group goes, then the groups, deepest first.
    if [ -e "$cgroup/cgroup.kill" ]; then
      echo 1 >"$cgroup/cgroup.kill" 2>/dev/null || true
    else
      local pid
      find "$cgroup" -name cgroup.procs -exec cat {} + 2>/dev/null | while read -r pid; do
        kill -KILL "$pid" 2>/dev/null || true
      done
    fi
    for _ in $(seq 50); do
      find "$cgroup" -depth -type d -exec rmdir {} + 2>/dev/null || true
      [ -d "$cgroup" ] || break
      sleep 0.1
    done
    [ ! -d "$cgroup" ] || echo "check-boot: could not remove the control group $cgroup" >&2
  fi
  rm -rf "$work"
}
trap cleanup EXIT
# Interrupted (a CI time limit, ^C): still clean up.
trap 'exit 130' INT TERM
mkdir "$cgroup"
started=$SECONDS
# Only the namespace's processes join the group: this shell stays where it is.
status=0
sh -c 'echo $$ >"$1/cgroup.procs" && shift && exec "$@"' sh "$cgroup" \
  unshare --mount --fork "$here/check-boot.sh" --inside-namespace "$work" "$packages" "${cgroup#"$unified"}" || status=$?
[ "$status" -eq 0 ] || fail "see above (status $status)"
echo "check-boot: all checks passed in $((SECONDS - started))s"
