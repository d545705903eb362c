#!/usr/bin/env bash
# Latency of the main job in a virtual display: `velloquin` runs against a scratch copy of the
# database, the driver types 200 words in the wrong layout into the Xlib test field (alternating
# Russian and English words, as each correction switches the layout) and measures, per word,
# from the space's release to the corrected word in the window. It prints the percentiles and
# every word that did not end up exactly right, and fails when one did not.
#
#   Benchmarks/latency-x11.sh [words]
#
# BUILD names the build folder (default build). VELLOQUIN_DB, when set, is the database copied
# (default: the default base imported afresh). LATENCY_TIMINGS="A B" sets the re-typer's pause
# after the layout switch and before re-typing, in ms, in the copy (needs the sqlite3 program);
# without it the database's own timings are measured. LATENCY_LIST names a file for the
# latency of every word. LATENCY_WINDOW=entry types into the GTK entry instead of the Xlib field.
# LATENCY_OVERLAP=N types with N ms of key rollover (the next key down N ms before the last one
# comes up, also over the space).
set -euo pipefail
cd "$(dirname "$0")/.."
words=${1:-200}
build=${BUILD:-build}
program=$build/bin/velloquin
cli=$build/bin/velloquin-cli
field=$build/Tests/Desktop/velloquin-test-field
[ "${LATENCY_WINDOW:-field}" = entry ] && field=$build/Tests/Desktop/velloquin-test-entry
driver=$build/Benchmarks/latency-x11-driver
for file in "$program" "$cli" "$field" "$driver"; do
  [ -x "$file" ] || { echo "latency-x11: $file is not built" >&2; exit 1; }
done
program=$(realpath "$program") cli=$(realpath "$cli") field=$(realpath "$field") driver=$(realpath "$driver")
base=$(realpath "$build/share/velloquin/default-base.vbase")
source_db=${VELLOQUIN_DB:-}

# In memory where possible, so that disk writeback does not land on the measured path.
scratch=$(mktemp -d "$( [ -d /dev/shm ] && echo /dev/shm || echo /tmp )/velloquin-latency.XXXXXX")
# shellcheck source=../scripts/virtual-desktop.sh
source scripts/virtual-desktop.sh
trap 'vd_stop; rm -rf "$scratch"' EXIT
vd_start "$scratch"

export XDG_DATA_HOME=$scratch/data XDG_CONFIG_HOME=$scratch/config VELLOQUIN_DB=$scratch/velloquin.sqlite
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME"
vd_database "$VELLOQUIN_DB" "$source_db" "$base" "$cli"
echo "latency-x11: $(vd_set_timings "$VELLOQUIN_DB" "${LATENCY_TIMINGS:-}")"
"$cli" layout en >/dev/null

vd_launch "$scratch/velloquin.log" "$program"
vd_wait_line "$scratch/velloquin.log" "velloquin running" 60 || { cat "$scratch/velloquin.log" >&2; echo "latency-x11: velloquin did not start" >&2; exit 1; }

vd_launch "$scratch/field.log" "$field" --out "$scratch/field.txt" --log "$scratch/field-changes.log"
# The window writes its (empty) text once it has the focus.
vd_wait_exists "$scratch/field.txt" 10 || { echo "latency-x11: the test field did not start" >&2; exit 1; }

"$driver" --log "$scratch/field-changes.log" --words "$words" --overlap-ms "${LATENCY_OVERLAP:-0}" \
  --list "${LATENCY_LIST:-$scratch/words.tsv}"
