#!/usr/bin/env bash
# Runs a test program in a PID namespace of its own, on a display of its own
# (Xvfb) and a private session bus that starts no services: no notification
# server runs unless the test starts one, and every process the test starts
# ends with it. Its own network namespace (abstract sockets), socket folder
# and keymap folder keep the X servers of tests run side by side apart, as
# the end-to-end harness does.
set -euo pipefail
if [ "${SKIFF_PRIVATE_BUS:-}" != 1 ]; then
  SKIFF_PRIVATE_BUS=1 exec unshare -rpfn --mount-proc --kill-child "$0" "$@"
fi
mkdir -p /tmp/.X11-unix
mount -t tmpfs -o mode=1777 tmpfs /tmp/.X11-unix
if [ -d /var/lib/xkb ]; then mount -t tmpfs -o mode=755 tmpfs /var/lib/xkb; fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$work</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
DBUS_SESSION_BUS_ADDRESS=$(dbus-daemon --config-file="$work/bus.conf" --fork --print-address=1)
export DBUS_SESSION_BUS_ADDRESS
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
for _ in $(seq 1 200); do
  [ -s "$work/display" ] && break
  sleep 0.05
done
[ -s "$work/display" ] || { echo "Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
export NO_AT_BRIDGE=1
"$@"
