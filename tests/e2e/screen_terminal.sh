#!/usr/bin/env bash
# The program start on a real terminal (tmux, 80 x 25): a blank screen with the
# cursor hidden, the terminal back to normal afterwards, messages of an aborted
# run left readable above the prompt; and the check-and-index run never waits.
set -euo pipefail
build=$(cd "$1" && pwd)
probe="$build/tests/screen_probe"
tallisk="$build/app/tallisk"
source "$(dirname "$0")/terminal.bash"
terminal_start screen

# Waits until the tmux format $1 reads $2.
wait_display() {
  for _ in $(seq 100); do
    [ "$(tm display -p -t t "$1")" = "$2" ] && return 0
    sleep 0.1
  done
  fail "timed out waiting for $1 = $2"
}

# No history file: bash writes one on hang-up, into the folder being removed.
tm -f /dev/null new-session -d -s t -x 80 -y 25 "env -i PATH=/usr/bin:/bin TERM=xterm-256color LANG=C.UTF-8 HOME=$work HISTFILE=/dev/null PS1='$ ' bash --norc --noprofile"
tm send-keys -t t "stty -g > $work/stty.before; echo READY" Enter
wait_for '^READY'

# 1. Blank screen, cursor hidden, while the run waits for a key.
tm send-keys -t t "clear; $probe; echo \"rc=\$?\"; stty -g > $work/stty.after" Enter
wait_display '#{alternate_on}' 1
wait_display '#{cursor_flag}' 0
[ -z "$(tm capture-pane -p -t t | tr -d ' \n')" ] || fail "screen not blank"
tm send-keys -t t x
wait_for '^rc=0$'
wait_display '#{alternate_on}' 0
wait_display '#{cursor_flag}' 1
cmp -s "$work/stty.before" "$work/stty.after" || fail "terminal modes not restored"

# 1b. A polite kill during the key wait ends the run the normal way: exit status 0,
# the terminal back to normal.
# The probe's own id, written by the shell it replaces, so only it is signalled.
tm send-keys -t t "clear; sh -c 'echo \$\$ > $work/probe.pid; exec $probe'; echo \"rc=\$?\"" Enter
wait_display '#{alternate_on}' 1
kill -TERM "$(cat "$work/probe.pid")"
wait_for '^rc=0$'
wait_display '#{alternate_on}' 0
wait_display '#{cursor_flag}' 1

# 2. An aborted run keeps its messages readable with the prompt under them.
tm send-keys -t t "clear; $probe abort; echo \"abort rc=\$?\"" Enter
wait_for '^abort rc=0$'
screen=$(tm capture-pane -p -t t)
grep -q '^first message$' <<<"$screen" || fail "first message gone"
grep -A1 '^Aborting: probe$' <<<"$screen" | grep -q '^abort rc=0$' || fail "prompt not under the messages"

# 3. Keys arrive as DOS codes; Esc alone is recognised without a following key.
tm send-keys -t t "clear; $probe keys; echo \"rc=\$?\"" Enter
wait_display '#{alternate_on}' 1
tm send-keys -t t Up a C-a Enter BSpace C-h Home PageDown Delete F1 F10
tm send-keys -t t -l 'é░'
# Esc only once every key before it has been read, so none of them can join it.
wait_for '^keys: 18432 97 1 13 8 8 18176 20736 21248 15104 17408 130 176$'
tm send-keys -t t Escape
wait_for '^rc=0$'
expected='keys: 18432 97 1 13 8 8 18176 20736 21248 15104 17408 130 176 esc'
tm capture-pane -p -t t | grep -qx "$expected" || fail "key codes differ from: $expected"

# 4. A terminal too small is refused with a message, not a garbled screen.
tm resize-window -t t -x 60 -y 20
tm send-keys -t t "clear; $probe; echo \"small rc=\$?\"" Enter
wait_for '^small rc=1$'
tm capture-pane -p -t t | grep -q 'need at least 80 x 25' || fail "no message for a small terminal"

# 5. Without a terminal the check-and-index run never waits; the configuration run
# is refused.
(cd "$work" && timeout 10 "$tallisk" /c </dev/null | cat >/dev/null) || fail "tallisk /c did not finish at once"
status=0
(cd "$work" && timeout 10 "$tallisk" </dev/null >/dev/null 2>"$work/refused.txt") || status=$?
[ "$status" = 1 ] || fail "without a terminal: status $status"
grep -q 'need a terminal' "$work/refused.txt" || fail "no message without a terminal"
echo "screen_terminal: ok"
