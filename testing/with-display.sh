#!/usr/bin/env bash
# Runs a command on a virtual X display of its own, which goes when the
# command ends:   with-display.sh WIDTHxHEIGHTxDEPTH COMMAND [ARGS...]
# The server picks a free display number itself and names it once it
# listens (-displayfd), so that programs started at the same moment never
# meet on one display; a server that lost a display to another anyway is
# seen at the first connection and replaced.
set -uo pipefail
screen="$1"
shift
command -v Xvfb >/dev/null || { echo "with-display: Xvfb is missing; run scripts/deps" >&2; exit 1; }
folder="$(mktemp -d)"
xpid=
child=
cleanup() {
  [ -z "$child" ] || kill -TERM "$child" 2>/dev/null
  [ -z "$xpid" ] || { kill -TERM "$xpid" 2>/dev/null; wait "$xpid" 2>/dev/null; }
  rm -rf "$folder"
}
trap cleanup EXIT
trap 'exit 143' TERM INT

# Whether a client gets through to display $1.
answers() {
  if command -v xdotool >/dev/null; then
    DISPLAY=":$1" xdotool getdisplaygeometry >/dev/null 2>&1
  else
    [ -S "/tmp/.X11-unix/X$1" ]
  fi
}

start() {
  rm -f "$folder/display"
  Xvfb -displayfd 4 -nolisten tcp -screen 0 "$screen" 4>"$folder/display" >"$folder/xvfb.log" 2>&1 &
  xpid=$!
  for _ in $(seq 1 600); do
    [ -s "$folder/display" ] && break
    kill -0 "$xpid" 2>/dev/null || break
    sleep 0.1
  done
  if [ -s "$folder/display" ]; then
    display="$(head -1 "$folder/display")"
    for _ in $(seq 1 100); do
      answers "$display" && kill -0 "$xpid" 2>/dev/null && return 0
      kill -0 "$xpid" 2>/dev/null || break
      sleep 0.1
    done
  fi
  kill -TERM "$xpid" 2>/dev/null
  wait "$xpid" 2>/dev/null
  xpid=
  return 1
}

for _ in 1 2 3 4 5; do start && break; done
if [ -z "$xpid" ]; then
  echo "with-display: no virtual display could be started" >&2
  cat "$folder/xvfb.log" >&2 2>/dev/null
  exit 1
fi
export DISPLAY=":$display"
unset WAYLAND_DISPLAY XAUTHORITY
"$@" &
child=$!
wait "$child"
rc=$?
child=
exit "$rc"
