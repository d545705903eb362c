# shellcheck shell=bash disable=SC2034
# Sourced by the scripts: sets `data_folder` to the folder that holds the database and
# `database_file` to the database itself, found as the
# store finds it: the folder of $VELLOQUIN_DB when that is set (a relative path is taken from the
# working folder, so source this before changing it), otherwise $XDG_DATA_HOME (when absolute) or
# ~/.local/share, followed by /Velloquin. Calls `fail`, which the sourcing script defines, when
# there is none.
if [ "${VELLOQUIN_DB+set}" = set ]; then
  [ -n "$VELLOQUIN_DB" ] || fail "VELLOQUIN_DB is empty"
  case "$VELLOQUIN_DB" in
  /*) database_file=$VELLOQUIN_DB ;;
  *) database_file=$PWD/$VELLOQUIN_DB ;;
  esac
  data_folder=$(dirname -- "$database_file")
else
  case "${XDG_DATA_HOME:-}" in
  /*) data_home=$XDG_DATA_HOME ;;
  *)
    home=${HOME:-}
    [ -n "$home" ] || home=$(getent passwd "$(id -u)" | cut -d: -f6)
    case "$home" in
    /*) ;;
    *) fail "no home folder to keep the data in" ;;
    esac
    data_home=$home/.local/share
    ;;
  esac
  data_folder=$data_home/Velloquin
  database_file=$data_folder/velloquin.sqlite
fi
