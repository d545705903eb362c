# A virtual desktop for the demonstration and the latency benchmark, sourced by their scripts:
# Xvfb on a display it picks itself (-displayfd), kept alive between clients (-noreset), the
# layouts "us,ru", a private D-Bus session (the accessibility bus starts on demand) and openbox.
# vd_start FOLDER exports DISPLAY and DBUS_SESSION_BUS_ADDRESS; vd_launch LOG PROGRAM ARGS...
# starts a program in it and remembers its pid; vd_stop stops everything by pid, the last
# started first. Everything runs with HOME and XDG_RUNTIME_DIR in FOLDER.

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
