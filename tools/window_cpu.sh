#!/bin/bash
# The window's share of a core while the demo doorbell plays: vardek under a
# virtual X server of its own, the bell rung every 10 s, `top` over 10 s.
#
#   tools/window_cpu.sh [--every-dock] [VARDEK [IMAGE]]
#
# With --every-dock the debugging layout's docks (a pause and a continue) and
# View's Scope, Notes, Serial, Memory Map and Pins are opened first. Needs Xvfb
# and xdotool; SDL's dummy audio driver stands in for a sound device.
set -euo pipefail
every=""
if [ "${1:-}" = "--every-dock" ]; then every=1; shift; fi
vardek=${1:-build/bin/vardek}
image=${2:-build/firmware/doorbell.ihx}
display=:$((90 + RANDOM % 100))
home=$(mktemp -d)
export DISPLAY=$display HOME=$home SDL_AUDIODRIVER=dummy
Xvfb "$display" -screen 0 1280x800x24 >/dev/null 2>&1 &
xvfb=$!
ringer=""
cleanup() {
    [ -n "$ringer" ] && kill "$ringer" 2>/dev/null || true
    [ -n "${window:-}" ] && kill "$window" 2>/dev/null || true
    kill "$xvfb" 2>/dev/null || true
    rm -rf "$home"
}
trap cleanup EXIT
sleep 1
"$vardek" "$image" >/dev/null 2>&1 &
window=$!
sleep 3
id=$(xdotool search --onlyvisible --name Vardek | head -1)
xdotool windowsize "$id" 1280 780
xdotool mousemove --window "$id" 300 300 click 1
if [ -n "$every" ]; then
    xdotool key F6; sleep 1; xdotool key F5; sleep 1
    for key in c n l m i; do xdotool key alt+v; sleep 0.4; xdotool key "$key"; sleep 0.6; done
    xdotool mousemove --window "$id" 300 300 click 1
fi
sleep 1
( while true; do xdotool keydown space; sleep 0.3; xdotool keyup space; sleep 9.7; done ) &
ringer=$!
top -b -d 10 -n 2 -p "$window" | awk -v pid="$window" '$1 == pid { cpu = $9 } END { print cpu " % of a core" }'
