#!/usr/bin/env bash
# Runs COMMAND... with a private Avahi daemon: called inside `unshare -n -m` (a network namespace
# with only lo, a mount namespace of its own). A system bus of our own (dbus-daemon with this
# folder's config), avahi-daemon on lo only, then COMMAND with DBUS_SYSTEM_BUS_ADDRESS pointing
# at that bus. Everything started here is stopped by its own pid on the way out.
#   avahi_netns.sh FOLDER COMMAND...
set -euo pipefail
dir="$1"; shift
mkdir -p "$dir"
ip link set lo up
ip link set lo multicast on
# The daemon's pid file and socket live in /run/avahi-daemon: a private one here.
mount --make-rprivate / 2>/dev/null || true
mkdir -p /run/avahi-daemon
mount -t tmpfs tmpfs /run/avahi-daemon

cat >"$dir/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$dir/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
CONF
cat >"$dir/avahi.conf" <<CONF
[server]
use-ipv4=yes
use-ipv6=no
allow-interfaces=lo
enable-dbus=yes
ratelimit-interval-usec=1000000
ratelimit-burst=1000
[wide-area]
enable-wide-area=no
[publish]
publish-hinfo=no
publish-workstation=no
[reflector]
[rlimits]
CONF

pids=()
cleanup() {
  for ((i=${#pids[@]}-1; i>=0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT

dbus-daemon --config-file="$dir/bus.conf" --nofork --nopidfile &
pids+=($!)
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$dir/bus"
for _ in $(seq 1 300); do [ -S "$dir/bus" ] && break; sleep 0.1; done
avahi-daemon --no-drop-root --no-chroot --no-rlimits -f "$dir/avahi.conf" >"$dir/avahi.log" 2>&1 &
pids+=($!)
# Ready once it answers on the bus.
for _ in $(seq 1 300); do
  if avahi-browse -at >/dev/null 2>&1; then break; fi
  sleep 0.1
done
"$@"
