# Shared pieces of the end-to-end scripts that drive a program on a real terminal
# (tmux, 80 x 25, window "t"). Sourced, not run: the test list picks up only *.sh files.
#   terminal_start NAME   sets $work, the tmux server NAME$$ behind `tm` and a cleanup trap.

set -euo pipefail
terminal_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

terminal_start() {
  sock="${1:?name}$$"
  work=$(mktemp -d)
  trap cleanup EXIT
}
tm() { tmux -L "$sock" "$@"; }
# The processes this script's panes started, with everything they started in turn.
pane_processes() {
  local -a queue
  local pid
  mapfile -t queue < <(tm list-panes -a -F '#{pane_pid}' 2>/dev/null)
  while ((${#queue[@]})); do
    pid=${queue[0]}
    queue=("${queue[@]:1}")
    echo "$pid"
    mapfile -t -O "${#queue[@]}" queue < <(pgrep -P "$pid")
  done
}
# A program may still be writing into $work as the server goes down: wait until every
# process of the panes has ended (a hang-up ends them), by id, before removing it.
cleanup() {
  local socket pids pid
  socket=$(tm display -p '#{socket_path}' 2>/dev/null) || true
  pids=$(pane_processes)
  tm kill-server 2>/dev/null || true
  for pid in $pids; do
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  done
  [ -n "$socket" ] && rm -f "$socket"
  rm -rf "$work"
}
fail() { echo "FAIL: $*"; echo "--- pane:"; tm capture-pane -p -t t 2>/dev/null || true; exit 1; }

# Expands runs such as "4*b y 2*1" (count*letter, or one letter) into "bbbby11".
expand() {
  local token out=""
  for token in $1; do
    if [[ $token == *'*'* ]]; then out+=$(printf "%${token%%\**}s" "" | tr ' ' "${token#*\*}")
    else out+=$token; fi
  done
  printf '%s' "$out"
}

# wait_for PATTERN [SESSION]: until the pane (of session "t" unless named) shows a line
# matching PATTERN.
wait_for() {
  for _ in $(seq 100); do
    tm capture-pane -p -t "${2:-t}" | grep -q -- "$1" && return 0
    sleep 0.1
  done
  fail "timed out waiting for: $1"
}

# Waits until the pane shows $1 and then stops changing.
settle() {
  local before="" now
  for _ in $(seq 100); do
    now=$(tm capture-pane -p -e -t t)
    if [ "$now" = "$before" ] && grep -q -- "$1" <<<"$(tm capture-pane -p -t t)"; then return 0; fi
    before=$now
    sleep 0.1
  done
  fail "screen did not settle on: $1"
}

screen() { tm capture-pane -p -t t | sed 's/ *$//'; }
colours() { tm capture-pane -p -e -N -t t | /usr/bin/python3 "$terminal_dir/screen_cells.py"; }

# expect_rows FIRST: the screen rows from FIRST on must be the lines on stdin.
expect_rows() {
  local first=$1 expected
  expected=$(sed 's/ *$//')
  local count
  count=$(wc -l <<<"$expected")
  diff -u <(printf '%s\n' "$expected") <(screen | sed -n "${first},$((first + count - 1))p") ||
    fail "rows from $first differ (- expected, + shown)"
}

# expect_colours ROW RUNS: the row's cells by attribute letter (see screen_cells.py),
# from column 1 for as many cells as RUNS gives.
expect_colours() {
  local got want
  want=$(expand "$2")
  got=$(colours | sed -n "$1p")
  got=${got:0:${#want}}
  [ "$got" = "$want" ] || fail "colours of row $1:
  expected $want
  shown    $got"
}

