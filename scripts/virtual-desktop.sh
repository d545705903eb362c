# A virtual desktop for the demonstration and the latency benchmark, sourced by their scripts:
# Xvfb on a display it picks itself (-displayfd), kept alive between clients (-noreset), the
# layouts "us,ru", a private D-Bus session (the accessibility bus starts on demand) and openbox.
# vd_start FOLDER exports DISPLAY and DBUS_SESSION_BUS_ADDRESS; vd_launch LOG PROGRAM ARGS...
# starts a program in it and remembers its pid; vd_stop stops everything by pid, the last
# started first. Everything runs with HOME and XDG_RUNTIME_DIR in FOLDER.
#
# With VD_NESTED=1, Xnest runs inside the Xvfb and DISPLAY names Xnest: its keyboard is a real
# slave keyboard, driven by XTest keys posted on the Xvfb, whose display vd_keyboard names (so
# the swallowing tap can grab it). Without it, programs keep to the observe-only tap
# (VELLOQUIN_TAP=observe), as keys posted with XTest do not pass a keyboard grab.

vd_pids=()

vd_fail() {
  echo "virtual desktop: $*" >&2
  return 1
}

# Waits up to $2 seconds for the file $1 to be non-empty.
vd_wait_file() {
  local i
  for ((i = 0; i < $2 * 20; i++)); do
    [ -s "$1" ] && return 0
    sleep 0.05
  done
  return 1
}

# Waits up to $2 seconds for the file $1 to exist (it may be empty).
vd_wait_exists() {
  local i
  for ((i = 0; i < $2 * 20; i++)); do
    [ -e "$1" ] && return 0
    sleep 0.05
  done
  return 1
}

# Waits up to $3 seconds for a line of the file $1 to hold the text $2.
vd_wait_line() {
  local i
  for ((i = 0; i < $3 * 20; i++)); do
    grep -qF -- "$2" "$1" 2>/dev/null && return 0
    sleep 0.05
  done
  return 1
}

# The database $1 for a run: a copy of $2 (with the open model beside it) when it is given, else
# the base $3 imported by the tool $4.
vd_database() {
  if [ -n "$2" ]; then
    sqlite3 "$2" ".backup '$1'" 2>/dev/null || cp "$2" "$1"
    # The open model beside the database comes along.
    [ -f "$(dirname "$2")/open.zro" ] && cp "$(dirname "$2")/open.zro" "$(dirname "$1")/"
    return 0
  fi
  "$4" import-base "$3" >/dev/null
}

# Sets the re-typer's pauses in the database $1 from "AFTER BEFORE" in $2 (ms after the layout
# switch, before re-typing; needs the sqlite3 program) and prints the timings it holds.
vd_set_timings() {
  if [ -n "$2" ]; then
    local after before
    read -r after before <<<"$2"
    sqlite3 "$1" "INSERT OR REPLACE INTO timing VALUES('delay_after_layout_switch_ms', $after);
      INSERT OR REPLACE INTO timing VALUES('delay_before_retype_ms', $before);"
  fi
  echo "timings $(sqlite3 "$1" "SELECT group_concat(key || '=' || value, ' ') FROM timing" 2>/dev/null || echo "of the database")"
}

vd_launch() {
  local log=$1
  shift
  "$@" </dev/null >>"$log" 2>&1 &
  vd_pids+=($!)
}

vd_start() {
  vd_folder=$1
  mkdir -p "$vd_folder/home" "$vd_folder/runtime"
  chmod 700 "$vd_folder/runtime"
  export HOME=$vd_folder/home XDG_RUNTIME_DIR=$vd_folder/runtime
  command -v Xvfb >/dev/null || vd_fail "Xvfb is not installed" || return 1
  Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 1024x768x24 3>"$vd_folder/display" </dev/null \
    >>"$vd_folder/xvfb.log" 2>&1 &
  vd_pids+=($!)
  vd_wait_file "$vd_folder/display" 20 || vd_fail "Xvfb did not start" || return 1
  export DISPLAY=:$(tr -d '[:space:]' <"$vd_folder/display")
  setxkbmap -layout us,ru || vd_fail "setxkbmap failed" || return 1
  vd_keyboard=$DISPLAY
  if [ "${VD_NESTED:-}" = 1 ]; then
    command -v Xnest >/dev/null || vd_fail "Xnest is not installed" || return 1
    Xnest -display "$DISPLAY" -displayfd 3 -noreset -nolisten tcp -geometry 1024x768+0+0 \
      3>"$vd_folder/nested-display" </dev/null >>"$vd_folder/xnest.log" 2>&1 &
    vd_pids+=($!)
    vd_wait_file "$vd_folder/nested-display" 20 || vd_fail "Xnest did not start" || return 1
    export DISPLAY=:$(tr -d '[:space:]' <"$vd_folder/nested-display")
    # The nested keyboard copies the outer map once, with one group: both get the compiled map.
    setxkbmap -layout us,ru && xkbcomp -xkm "$vd_keyboard" "$vd_folder/keymap.xkm" 2>/dev/null &&
      xkbcomp "$vd_folder/keymap.xkm" "$DISPLAY" 2>/dev/null &&
      xkbcomp "$vd_folder/keymap.xkm" "$vd_keyboard" 2>/dev/null || vd_fail "the keymap did not load" || return 1
    unset VELLOQUIN_TAP
  else
    export VELLOQUIN_TAP=observe
  fi
  dbus-daemon --session --nofork --nosyslog --print-address=3 3>"$vd_folder/bus" </dev/null \
    >>"$vd_folder/dbus.log" 2>&1 &
  vd_pids+=($!)
  vd_wait_file "$vd_folder/bus" 10 || vd_fail "dbus-daemon did not start" || return 1
  export DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$vd_folder/bus")
  # openbox runs its start-up command once it manages the screen.
  vd_launch "$vd_folder/openbox.log" openbox --sm-disable --startup "touch $vd_folder/openbox-ready"
  local i
  for ((i = 0; i < 200; i++)); do
    [ -e "$vd_folder/openbox-ready" ] && return 0
    sleep 0.05
  done
  vd_fail "openbox did not start"
}

vd_stop() {
  local i
  for ((i = ${#vd_pids[@]} - 1; i >= 0; i--)); do
    kill "${vd_pids[i]}" 2>/dev/null || true
    { wait "${vd_pids[i]}"; } 2>/dev/null || true
  done
  vd_pids=()
}
