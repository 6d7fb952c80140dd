#!/usr/bin/env bash
# What `make run` starts: the device simulator on a free loopback port with a fresh set of demo
# record and event files, a demo settings folder in the build folder whose tile "NovaSim" is that
# simulator, and MorvaneLite on it. The simulator stops when the program ends. SIGINT (Ctrl-C)
# and SIGTERM go on to MorvaneLite, which closes as by its close box. Further arguments go to
# MorvaneLite.
#   tools/run-demo.sh <build folder> [MorvaneLite switches...]
# The settings (MorvaneLite.xml: tiles the user added, options) stay from run to run; only the
# simulator's tile gets the simulator's new port. A MorvaneLite that still runs on the demo folder
# is left alone: nothing is changed and nothing started.
set -euo pipefail

build=${1:?build folder}
shift
prog="$build/MorvaneLite"
sim="$build/tools/devsim/devsim"
demo="$build/run-demo"
settings="$demo/MorvaneLite.xml"
lock="$demo/MorvaneLite.lock"
for f in "$prog" "$sim"; do
  [ -x "$f" ] || { echo "run-demo: $f is missing; build first" >&2; exit 1; }
done

# The program holds an exclusive lock on this file while it runs (never through a link).
if [ -f "$lock" ] && [ ! -L "$lock" ] && ! flock -n -s "$lock" true 2>/dev/null; then
  echo "run-demo: a MorvaneLite already runs on $demo (process $(head -c 20 "$lock" | tr -dc 0-9)):" \
       "nothing was changed; close it first" >&2
  exit 1
fi

mkdir -p "$demo"
# The device's files: a fresh set each run (deleting them on the device is part of the demo).
rm -rf "$demo/device"
mkdir -p "$demo/device"

# Both run in sessions of their own: Ctrl-C reaches only this script, which hands the signal on
# to MorvaneLite once and stops the simulator after the program has ended.
coproc DEVSIM { exec setsid "$sim" --port 0 --folder "$demo/device" --demo-files; }
simpid=$DEVSIM_PID
stop_sim() { kill "$simpid" 2>/dev/null || true; wait "$simpid" 2>/dev/null || true; }
trap stop_sim EXIT

port=""
if read -r -t 10 word value <&"${DEVSIM[0]}" && [ "$word" = "PORT" ]; then port=$value; fi
[ -n "$port" ] || { echo "run-demo: the simulator did not start" >&2; exit 1; }

demo_station="    <Stat ID=\"21001234\">
      <IP>127.0.0.1</IP>
      <Port>$port</Port>
      <Serial>0</Serial>
      <IPVer>0</IPVer>
      <ConType>0</ConType>
      <DevType>1</DevType>
      <Anlage>Umspannwerk</Anlage>
      <Feld>Feld1</Feld>
      <Geraet>NovaSim</Geraet>
      <X>20</X>
      <Y>20</Y>
    </Stat>"

if [ ! -s "$settings" ]; then
  printf '%s\n' '<?xml version="1.0" encoding="utf-8"?>' '<MvSettings>' '  <Stations>' "$demo_station" \
    '  </Stations>' '</MvSettings>' > "$settings"
  echo "run-demo: new demo settings in $demo"
else
  # The simulator's port changes from run to run: its tile (serial 21001234) gets the
  # new one, or comes back when it was deleted; everything else stays as the user left it.
  DEMO_PORT=$port DEMO_STATION=$demo_station perl -0777 -i -pe '
    my $p = $ENV{DEMO_PORT};
    my $n = s{(<Stat\b[^>]*\bID="21001234"[^>]*>(?:(?!</Stat>).)*?<Port>)[^<]*(</Port>)}{$1$p$2}s;
    if (!$n) { s{(\s*</Stations>)}{\n$ENV{DEMO_STATION}$1} or s{(</MvSettings>)}{  <Stations>\n$ENV{DEMO_STATION}\n  </Stations>\n$1}; }
  ' "$settings"
  grep -q "<Port>$port</Port>" "$settings" ||
    echo "run-demo: warning: the simulator's tile could not be set to port $port in $settings" >&2
  echo "run-demo: the settings in $demo are kept (tiles you added stay); the simulator's files start afresh"
fi
echo "run-demo: simulator on 127.0.0.1:$port with its files in $demo/device, settings in $demo"

set +e
setsid "$prog" -settings "$demo" "$@" &
progpid=$!
trap 'kill -INT "$progpid" 2>/dev/null' INT
trap 'kill -TERM "$progpid" 2>/dev/null' TERM
# A handed-on signal ends the wait early; the program is still closing then.
while :; do
  wait "$progpid"
  rc=$?
  kill -0 "$progpid" 2>/dev/null || break
done
set -e
exit $rc
