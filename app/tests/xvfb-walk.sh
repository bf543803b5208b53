#!/usr/bin/env bash
# VexaPro as a user starts it: the real program on a virtual display in a
# private home, each module opened through the Go menu's keys (Alt+G, the
# module's line, Enter), then ended by SIGTERM. It must end with exit code 0,
# close its window by the orderly path and write its settings. Started again
# on the same files on a display of its own that then goes away, it must end
# at once with exit code 1, not crash.
#   xvfb-walk.sh PATH-TO-VexaPro
set -euo pipefail
program="$1"
if [ -z "${VEXA_XVFB_INNER:-}" ]; then
  for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "xvfb-walk: $tool is missing; run scripts/deps" >&2; exit 1; }
  done
  export VEXA_XVFB_INNER=1
  exec bash "$(dirname "$0")/../../testing/with-display.sh" 1600x1000x24 bash "$0" "$@"
fi

home="$(mktemp -d)"
trap '[ -n "${VEXA_XVFB_KEEP:-}" ] || rm -rf "$home"' EXIT
mkdir -p "$home/config/Vexa Pro" "$home/run" "$home/data" "$home/cache" "$home/state" "$home/tmp"
chmod 700 "$home/run"
# Nothing reaches outside this machine: no new-version check, no weather
# position. The question whether to become the mail program is not asked:
# it could come up between two keys of the walk (it has tests of its own).
printf '[Options]\r\nAutoCheckUpdates=0\r\n[Tasks]\r\nWeatherEnabled=0\r\n[Mail]\r\nCheckDefClient=0\r\n' > "$home/config/Vexa Pro/Vexa.ini"
chmod 600 "$home/config/Vexa Pro/Vexa.ini"
log="$home/VexaPro.log"
unset QT_QPA_PLATFORM
HOME="$home/home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
  XDG_STATE_HOME="$home/state" XDG_RUNTIME_DIR="$home/run" VEXA_RUNTIME_DIR="$home/run" TMPDIR="$home/tmp" \
  TZ=Europe/Berlin LANG=C.UTF-8 "$program" >"$log" 2>&1 &
pid=$!

fail() {
  echo "xvfb-walk: $*" >&2
  echo "---- VexaPro's output" >&2
  tail -n 60 "$log" >&2 || true
  kill -KILL "$pid" 2>/dev/null || true
  # The second display, when there is one, does not outlive the walk.
  [ -z "${xpid:-}" ] || kill -TERM "$xpid" 2>/dev/null || true
  exit 1
}
# Waits until the log holds a line, or the program ended, or time ran out.
wait_for() {
  local text="$1" seconds="${2:-30}"
  for _ in $(seq 1 $((seconds * 10))); do
    grep -qF -- "$text" "$log" && return 0
    kill -0 "$pid" 2>/dev/null || fail "VexaPro ended while waiting for \"$text\""
    sleep 0.1
  done
  fail "no \"$text\" within ${seconds} s"
}

wait_for "MainForm: DBOpen OK" 60
# The main window's caption names the database ("test.vexa - Vexa Pro").
window="$(xdotool search --sync --onlyvisible --name ' - Vexa Pro$' | head -1)"
# Questions on top of the main window (the first start asks whether to
# become the mail program): No.
dismiss_others() {
  for question in $(xdotool search --onlyvisible --name '.' 2>/dev/null); do
    [ "$question" = "$window" ] && continue
    xdotool windowfocus --sync "$question" 2>/dev/null && xdotool key Escape || true
  done
}
# The Go menu's lines, top to bottom: Today, Calendar, To-Dos, Notes,
# Contacts, Mail, Passwords, Trash (the view index of each line).
views=(0 1 2 3 4 5 6 7)
for line in 2 3 4 6 7 1 0; do
  view="${views[$line]}"
  before="$(grep -c "MainForm: SetViewMode $view\$" "$log" || true)"
  # A question that came up late, or a menu that opened after the keys were
  # sent, costs one more try, not the case.
  for attempt in 1 2 3 4 5; do
    dismiss_others
    xdotool windowfocus --sync "$window"
    shown="$(xdotool search --onlyvisible --name '' 2>/dev/null | wc -l)"
    xdotool key alt+g
    # The keys go to the menu only once it is on the screen: a busy window
    # (module windows made in idle moments) opens it late.
    for _ in $(seq 1 40); do
      [ "$(xdotool search --onlyvisible --name '' 2>/dev/null | wc -l)" -gt "$shown" ] && break
      sleep 0.1
    done
    sleep 0.2
    for _ in $(seq 1 "$line"); do xdotool key Down; done
    xdotool key Return
    opened=0
    for _ in $(seq 1 50); do
      now="$(grep -c "MainForm: SetViewMode $view\$" "$log" || true)"
      if [ "$now" -gt "$before" ] && grep -q "MainForm: SetViewMode OK" <(tail -n 3 "$log"); then opened=1; break; fi
      kill -0 "$pid" 2>/dev/null || fail "VexaPro ended after opening module $view"
      sleep 0.1
    done
    [ "$opened" -eq 1 ] && break
    xdotool key Escape
  done
  [ "$(grep -c "MainForm: SetViewMode $view\$" "$log" || true)" -gt "$before" ] ||
    fail "the Go menu's line $line did not open module $view"
  kill -0 "$pid" 2>/dev/null || fail "VexaPro ended after opening module $view"
  echo "opened module $view through the Go menu"
done

kill -TERM "$pid"
rc=0
wait "$pid" || rc=$?
[ "$rc" -eq 0 ] || fail "exit code $rc after SIGTERM"
grep -q "MainForm: FormDestroy OK" "$log" || fail "no \"FormDestroy OK\" in the log"
if grep -q "Signal SIG" "$log"; then fail "a crash report in the log"; fi
grep -q "^\[MainForm " "$home/config/Vexa Pro/Vexa.ini" && grep -q "test.vexa" "$home/config/Vexa Pro/Vexa.ini" ||
  fail "the settings were not written back"

# The display goes away under a running program.
command -v Xvfb >/dev/null || fail "Xvfb is missing; run scripts/deps"
displayfile="$home/display"
# The server names its display once it listens; it is used only once a
# client gets through (a display the server chose but cannot serve, seen
# once, costs another try on another display).
second_display() {
  rm -f "$displayfile"
  Xvfb -displayfd 4 -screen 0 1280x800x24 4>"$displayfile" >/dev/null 2>&1 &
  xpid=$!
  for _ in $(seq 1 100); do [ -s "$displayfile" ] && break; sleep 0.1; done
  [ -s "$displayfile" ] || return 1
  for _ in $(seq 1 50); do
    # Our own server must still be the one there: two servers started at
    # once may both name the same free display, and the one that lost
    # ends while the other answers (and may end soon after).
    if DISPLAY=":$(head -1 "$displayfile")" xdotool getdisplaygeometry >/dev/null 2>&1; then
      sleep 0.2
      kill -0 "$xpid" 2>/dev/null && return 0
    fi
    kill -0 "$xpid" 2>/dev/null || break
    sleep 0.1
  done
  kill -TERM "$xpid" 2>/dev/null || true
  wait "$xpid" 2>/dev/null || true
  return 1
}
# A server that ends while ours takes over its display number can take our
# display's socket file with it: the program then finds nobody there, and
# that costs another display, not the case.
for attempt in 1 2 3; do
  started=0
  for _ in 1 2 3; do second_display && { started=1; break; }; done
  [ "$started" -eq 1 ] || fail "the second virtual display did not start"
  log="$home/VexaPro-display-lost.log"
  HOME="$home/home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
    XDG_STATE_HOME="$home/state" XDG_RUNTIME_DIR="$home/run" VEXA_RUNTIME_DIR="$home/run" TMPDIR="$home/tmp" \
    DISPLAY=":$(head -1 "$displayfile")" TZ=Europe/Berlin LANG=C.UTF-8 "$program" >"$log" 2>&1 &
  pid=$!
  for _ in $(seq 1 600); do
    grep -qF "MainForm: DBOpen OK" "$log" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if ! kill -0 "$pid" 2>/dev/null && grep -q "could not connect to display" "$log" && [ "$attempt" -lt 3 ]; then
    wait "$pid" 2>/dev/null || true
    kill -TERM "$xpid" 2>/dev/null || true
    wait "$xpid" 2>/dev/null || true
    echo "xvfb-walk: the second display could not be reached; another one"
    continue
  fi
  break
done
wait_for "MainForm: DBOpen OK" 60
sleep 1
kill -TERM "$xpid"
wait "$xpid" 2>/dev/null || true
rc=0
for _ in $(seq 1 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "VexaPro still runs 30 s after its display went"
wait "$pid" || rc=$?
[ "$rc" -eq 1 ] || fail "exit code $rc after the display went (1 expected)"
if grep -q "Signal SIG" "$log"; then fail "a crash report in the log after the display went"; fi
grep -q "The display is gone" "$log" || fail "no \"The display is gone\" in the log"
echo "xvfb-walk: passed"
