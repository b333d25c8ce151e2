#!/bin/sh
# The Linux side of the window test with a unit on COM9 (unit_port_test.cpp):
#   unit_on_port.sh port DIR WINEPREFIX SIMULATOR  a socat pseudo-terminal pair
#       (DIR/port, DIR/board), the prefix's COM9 linked to the port end, and the
#       main-unit simulator (its address in DIR/sim.out)
#   unit_on_port.sh unit DIR UNIT_BIN   the virtual unit, on the simulator's
#       WiFi: its console in DIR/unit.out; its serial lines (not the virtual
#       board's "[unit] " lines) to the board end, with CR LF as a port has them
#   unit_on_port.sh unplug DIR WINEPREFIX  the unit ends and COM9's link goes,
#       as when a unit's cable is pulled; plug links it again
#   unit_on_port.sh stop DIR WINEPREFIX  ends all three, removes the link
# Each process id is kept in DIR/*.pid; only those are ended.
set -eu
cmd=$1
d=$2

waitFor() {  # waitFor TEST... : up to 10 s
  i=0
  until "$@"; do
    sleep 0.1
    i=$((i + 1))
    [ $i -lt 100 ] || return 1
  done
}

case $cmd in
port)
  rm -rf "$d" && mkdir -p "$d"
  socat PTY,link="$d/port",raw,echo=0 PTY,link="$d/board",raw,echo=0 >"$d/socat.log" 2>&1 &
  echo $! >"$d/socat.pid"
  waitFor [ -e "$d/port" ] && waitFor [ -e "$d/board" ]
  ln -sfn "$(readlink -f "$d/port")" "$3/dosdevices/com9"
  python3 "$4" --port 0 >"$d/sim.out" 2>&1 &
  echo $! >"$d/sim.pid"
  waitFor grep -q '^main unit simulator: http' "$d/sim.out"
  ;;
unit)
  url=$(sed -n 's|^main unit simulator: \(http://127\.0\.0\.1:[0-9]*\)/.*|\1|p' "$d/sim.out")
  # A process group of its own, so that stop ends the whole pipeline.
  setsid sh -c '
    (sleep 120; echo q) | "$1/tallybox-unit" --state "$2/unit.json" --port 0 --wifi Vendo:secret --server "$3" |
      tee "$2/unit.out" | grep --line-buffered -v "^\[unit\] " | sed -u "s/\$/\r/" >"$2/board"
  ' unit "$3" "$d" "$url" </dev/null >/dev/null 2>&1 &
  echo $! >"$d/unit.pid"
  ;;
unplug)
  if [ -f "$d/unit.pid" ]; then kill -- "-$(cat "$d/unit.pid")" 2>/dev/null || true; rm -f "$d/unit.pid"; fi
  rm -f "$3/dosdevices/com9" "$d/unit.json"
  ;;
plug)
  ln -sfn "$(readlink -f "$d/port")" "$3/dosdevices/com9"
  ;;
stop)
  for p in socat sim; do
    if [ -f "$d/$p.pid" ]; then kill "$(cat "$d/$p.pid")" 2>/dev/null || true; fi
  done
  if [ -f "$d/unit.pid" ]; then kill -- "-$(cat "$d/unit.pid")" 2>/dev/null || true; fi
  rm -f "$3/dosdevices/com9"
  ;;
esac
