#!/bin/sh
# One Wine session for a ctest run of the Windows build:
#   wine_session.sh start DIR   a fresh Wine prefix and an Xvfb display in DIR
#   wine_session.sh run DIR PROGRAM ARGS...   PROGRAM under Wine in that session
#   wine_session.sh stop DIR    ends every Wine process of the prefix and Xvfb
set -eu
command=$1
dir=$(cd "$2" 2>/dev/null && pwd || echo "$2")
shift 2
export WINEPREFIX="$dir/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64

case $command in
start)
  [ -e "$dir/xvfb.pid" ] && "$0" stop "$dir"
  rm -rf "$dir"
  mkdir -p "$dir"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
  echo $! >"$dir/xvfb.pid"
  tries=0
  until [ -s "$dir/display" ]; do
    tries=$((tries + 1))
    [ $tries -gt 100 ] && { echo "Xvfb did not start" >&2; cat "$dir/xvfb.log" >&2; exit 1; }
    sleep 0.1
  done
  DISPLAY=:$(cat "$dir/display") "$wine" wineboot --init
  "$wineserver" -w
  ;;
run)
  DISPLAY=:$(cat "$dir/display") exec "$wine" "$@"
  ;;
stop)
  "$wineserver" -k 2>/dev/null || true
  if [ -e "$dir/xvfb.pid" ]; then
    kill "$(cat "$dir/xvfb.pid")" 2>/dev/null || true
    rm -f "$dir/xvfb.pid"
  fi
  ;;
*)
  echo "usage: $0 start|run|stop DIR [PROGRAM ARGS...]" >&2
  exit 2
  ;;
esac
