#!/usr/bin/env bash
# The swallowing tap's figures in a nested desktop (scripts/virtual-desktop.sh with VD_NESTED=1):
# `velloquin` grabs the Xnest keyboard, the driver types on it through the Xvfb around it, as a
# person's keyboard. It measures a plain key's latency through the tap, a corrected word's
# latency from the space's press and release in the Xlib field and in the GTK entry, the
# wrong-layout words corrected with 0, 20, 50 and 100 ms of rollover (each key down before the
# last is up), and words typed back to back at 5 ms between keys (keys typed during
# corrections); it fails when a word
# did not end up exactly right. With VELLOQUIN_TAP=observe the same runs on the observe-only tap
# (the bed's own cost, for comparison).
#
#   Benchmarks/latency-x11-nested.sh [words] [plain keys]
#
# BUILD names the build folder (default build). VELLOQUIN_DB, when set, is the database copied
# (default: the default base imported afresh, which has no n-grams, so the program runs on the
# spell checker with the built-in pauses of 175 and 100 ms). LATENCY_TIMINGS="A B" sets the re-typer's pause
# after the layout switch and before re-typing, in ms (needs the sqlite3 program).
set -euo pipefail
cd "$(dirname "$0")/.."
words=${1:-100}
plain=${2:-500}
build=${BUILD:-build}
tap=${VELLOQUIN_TAP:-}
program=$(realpath "$build/bin/velloquin") cli=$(realpath "$build/bin/velloquin-cli")
field=$(realpath "$build/Tests/Desktop/velloquin-test-field") entry=$(realpath "$build/Tests/Desktop/velloquin-test-entry")
driver=$(realpath "$build/Benchmarks/latency-x11-driver")
base=$(realpath "$build/share/velloquin/default-base.vbase")
source_db=${VELLOQUIN_DB:-}

scratch=$(mktemp -d "$( [ -d /dev/shm ] && echo /dev/shm || echo /tmp )/velloquin-nested.XXXXXX")
# shellcheck source=../scripts/virtual-desktop.sh
source scripts/virtual-desktop.sh
trap 'vd_stop; rm -rf "$scratch"' EXIT
VD_NESTED=1 vd_start "$scratch"
[ -n "$tap" ] && export VELLOQUIN_TAP=$tap

export XDG_DATA_HOME=$scratch/data XDG_CONFIG_HOME=$scratch/config VELLOQUIN_DB=$scratch/velloquin.sqlite
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME"
vd_database "$VELLOQUIN_DB" "$source_db" "$base" "$cli"
echo "latency-x11-nested: $(vd_set_timings "$VELLOQUIN_DB" "${LATENCY_TIMINGS:-}")"
"$cli" layout en >/dev/null
vd_launch "$scratch/velloquin.log" "$program"
vd_wait_line "$scratch/velloquin.log" "velloquin running" 60 || { cat "$scratch/velloquin.log" >&2; exit 1; }
grep "event tap" "$scratch/velloquin.log" || true

status=0
run() { # NAME WINDOW DRIVER-ARGS...
  local name=$1 window=$2
  shift 2
  "$cli" layout en >/dev/null
  rm -f "$scratch/$name.txt" "$scratch/$name-changes.log"
  vd_launch "$scratch/$name-window.log" "$window" --out "$scratch/$name.txt" --log "$scratch/$name-changes.log"
  vd_wait_exists "$scratch/$name.txt" 10 || { echo "latency-x11-nested: the window did not start" >&2; exit 1; }
  # The program has seen the window come to the front once its frontmost application is it.
  sleep 0.5
  echo "== $name"
  "$driver" --keyboard "$vd_keyboard" --log "$scratch/$name-changes.log" "$@" || status=1
  kill "${vd_pids[-1]}" 2>/dev/null || true
  unset 'vd_pids[-1]'
}
run plain "$field" --plain "$plain" --key-ms 20
run burst "$field" --burst "$words" --key-ms 5
run field "$field" --words "$words"
run entry "$entry" --words "$words"
for overlap in 0 20 50 100; do
  run "rollover-$overlap" "$field" --words "$words" --overlap-ms "$overlap"
done
exit $status
