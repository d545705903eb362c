#!/usr/bin/env bash
# The setup's last step: the application at work in a virtual display. It starts `velloquin` on a
# copy of the data (so nothing of the user's changes), opens a GTK test window, types "ghbdtn"
# in the English layout and "руддщ" in the Russian one (the keys of "hello") as key presses,
# prints what the window shows and saves a screenshot. Fails when the window does not show
# "привет hello ". Skips with one line when this build has no `velloquin`.
#
#   scripts/demo-x11.sh [screenshot.png]      (default build/velloquin-demo.png)
set -euo pipefail
cd "$(dirname "$0")/.."
fail() {
  echo "setup: $*" >&2
  exit 1
}
program=$PWD/build/bin/velloquin
cli=$PWD/build/bin/velloquin-cli
window=$PWD/build/Tests/Desktop/velloquin-test-entry
shooter=$PWD/build/Tests/Desktop/velloquin-test-shot
shot=$(realpath -m "${1:-build/velloquin-demo.png}")
if [ ! -x "$program" ]; then
  echo "setup: no demonstration in a virtual display: this build has no velloquin program"
  exit 0
fi
for file in "$cli" "$window" "$shooter"; do
  [ -x "$file" ] || fail "the demonstration needs $file"
done
# shellcheck source=SCRIPTDIR/data-folder.sh
source scripts/data-folder.sh
[ -s "$database_file" ] || fail "no database at $database_file for the demonstration"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/velloquin-demo.XXXXXX")
# shellcheck source=SCRIPTDIR/virtual-desktop.sh
source scripts/virtual-desktop.sh
trap 'vd_stop; rm -rf "$scratch"' EXIT
# The data as it is, beside a settings file of the demonstration's own.
mkdir -p "$scratch/data"
for file in "$database_file" "$database_file-wal" "$data_folder/open.zro" "$data_folder/model.zrm"; do
  [ -f "$file" ] && cp -- "$file" "$scratch/data/"
done
export VELLOQUIN_DB=$scratch/data/$(basename -- "$database_file")
vd_start "$scratch"
export XDG_CONFIG_HOME=$scratch/config XDG_DATA_HOME=$scratch/share

"$cli" layout en >/dev/null
vd_launch "$scratch/velloquin.log" "$program"
vd_wait_line "$scratch/velloquin.log" "velloquin running" 60 || {
  cat "$scratch/velloquin.log" >&2
  fail "velloquin did not start in the virtual display"
}
vd_launch "$scratch/window.log" "$window" --out "$scratch/window.txt"
vd_wait_exists "$scratch/window.txt" 20 || fail "the test window did not start"

# Waits up to 20 s for the window to show $1.
shows() {
  for ((i = 0; i < 400; i++)); do
    [ "$(cat "$scratch/window.txt")" = "$1" ] && return 0
    sleep 0.05
  done
  return 1
}
"$cli" type "ghbdtn "
shows "привет " || true
# The correction left the Russian layout on: the same keys as "hello" type "руддщ".
"$cli" type "hello "
shows "привет hello " || true
shown=$(cat "$scratch/window.txt")
"$shooter" "$shot" || fail "no screenshot"
echo "setup: typed \"ghbdtn руддщ\" into a window of a virtual display; the window shows: $shown"
echo "setup: screenshot: $shot"
[ "$shown" = "привет hello " ] || {
  tail -20 "$scratch/velloquin.log" >&2
  fail "velloquin did not correct the words"
}
