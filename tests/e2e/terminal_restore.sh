#!/usr/bin/env bash
# The terminal is given back as it was found, whichever way a run ends: the raw
# bytes each run writes (tmux pipe-pane) switch off every mode they switch on and
# leave the cursor in the terminal's own style. The shell is a plain `sh -i`,
# which repairs nothing after a program. The check-and-index run's wait for a key
# (after an engine report) gives the terminal settings back however it ends.
set -euo pipefail
build=$(cd "${1:?build dir}" && pwd)
tallisk="$build/app/tallisk"
tool="$build/app/tallisk-tool"
probe="$build/tests/screen_probe"
[ -x "$tallisk" ] || { echo "no $tallisk"; exit 1; }
source "$(dirname "$0")/terminal.bash"
terminal_start restore

"$tool" init "$work/run" >/dev/null
"$tool" add-drive "$work/run" E 0 >/dev/null

tm -f /dev/null new-session -d -s t -x 80 -y 25 \
  "cd $work/run && env -i PATH=/usr/bin:/bin TERM=xterm-256color LANG=C.UTF-8 HOME=$work PS1='$ ' sh -i"
tm send-keys -t t "stty -g > $work/stty.before; echo REA''DY" Enter
wait_for 'READY$'

# The interactive shell drops the rest of a line whose program a signal ended, so a
# script runs each program and says how it ended: runner NAME PROGRAM [ARGUMENT].
cat >"$work/runner" <<SCRIPT
#!/bin/sh
name=\$1
shift
sh -c 'echo \$\$ > "\$0"; exec "\$@"' "$work/\$name.pid" "\$@"
echo rc=\$?
stty -g > $work/stty.after
SCRIPT
chmod +x "$work/runner"

# record NAME COMMAND: runs COMMAND on a cleared terminal with its bytes going to
# $work/NAME.raw; the command's pid lands in $work/NAME.pid.
record() {
  local name=$1 command=$2
  rm -f "$work/$name.raw" "$work/$name.done" "$work/$name.pid"
  # Reset, so no status line of an earlier run is still on the pane.
  tm send-keys -R -t t
  tm pipe-pane -t t -o "cat > $work/$name.raw; touch $work/$name.done"
  tm send-keys -t t "$work/runner $name $command" Enter
}

# finish NAME STATUS: waits for the run's end, then checks its status, the bytes and
# the terminal modes.
finish() {
  local name=$1 status=$2
  wait_for "^rc=[0-9]*$"
  screen | grep -qx "rc=$status" || fail "$name: expected rc=$status"
  tm pipe-pane -t t
  for _ in $(seq 100); do [ -e "$work/$name.done" ] && break; sleep 0.1; done
  [ -e "$work/$name.done" ] || fail "$name: the byte capture did not end"
  grep -q $'\e\\[?1049h' "$work/$name.raw" || fail "$name: nothing captured"
  local left
  left=$(/usr/bin/python3 "$terminal_dir/terminal_modes.py" "$work/$name.raw")
  [ -z "$left" ] || fail "$name: the terminal was left with
$left"
  for _ in $(seq 100); do [ -s "$work/stty.after" ] && break; sleep 0.1; done
  cmp -s "$work/stty.before" "$work/stty.after" || fail "$name: tty settings not restored"
  rm -f "$work/stty.after"
}

# edit_then NAME ACTION...: the configuration run with the in-place edit open (the
# cursor showing, in a style of ours), then ACTION: keys, or a signal.
edit_then() {
  local name=$1
  shift
  record "$name" "$tallisk"
  wait_for '»E   0'
  tm send-keys -t t e
  for _ in $(seq 100); do [ "$(tm display -p -t t '#{cursor_flag}')" = 1 ] && break; sleep 0.1; done
  [ "$(tm display -p -t t '#{cursor_flag}')" = 1 ] || fail "$name: no cursor in the edit"
  if [[ $1 == -* ]]; then
    kill "$1" "$(cat "$work/$name.pid")"
  else
    tm send-keys -t t Escape
    wait_for '»E   0'
    tm send-keys -t t Escape
  fi
}

edit_then normal keys
finish normal 0
for signal in TERM HUP; do
  edit_then "$signal" "-$signal"
  finish "$signal" 0
done
edit_then INT -INT
finish INT 130
edit_then QUIT -QUIT
finish QUIT 131

record abort "$probe abort"
finish abort 0
record oom "$probe oom"
finish oom 1
# The check-and-index run waits for a key after the engine's report on a changer
# table it cannot open; Ctrl-C, Ctrl-\ and SIGTERM there end it, and the terminal
# keeps its echo and line editing.
zero="$work/zero"
"$tool" init "$zero" >/dev/null
: >"$zero/CTL/_MDC.DBF"
for how in C-c 'C-\' TERM; do
  tm send-keys -R -t t
  rm -f "$work/check.pid"
  tm send-keys -t t "cd $zero; $work/runner check $tallisk /C; cd $work/run" Enter
  wait_for '^Cannot open CTL'
  if [ "$how" = TERM ]; then kill -TERM "$(cat "$work/check.pid")"; else tm send-keys -t t "$how"; fi
  for _ in $(seq 100); do kill -0 "$(cat "$work/check.pid")" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$(cat "$work/check.pid")" 2>/dev/null && fail "$how did not end the run"
  tm send-keys -t t "stty -g > $work/stty.after; echo CHE''CKED" Enter
  wait_for '^CHECKED$'
  cmp -s "$work/stty.before" "$work/stty.after" || fail "$how in the key wait: tty settings not restored"
  rm -f "$work/stty.after"
done
echo "terminal_restore: ok"
