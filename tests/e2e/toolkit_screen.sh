#!/usr/bin/env bash
# The toolkit on a real terminal (tmux, 80 x 25): the demo's backdrop, record
# browser and dialog with a two-field form, compared glyph for glyph and colour
# for colour with what the screens must show.
set -euo pipefail
build=$(cd "${1:?build dir}" && pwd)
demo="$build/tests/toolkit_demo"
[ -x "$demo" ] || { echo "no $demo"; exit 1; }
source "$(dirname "$0")/terminal.bash"
terminal_start toolkit

# The pane then waits for a line that never comes, so its last screen stays to be read.
tm -f /dev/null new-session -d -s t -x 80 -y 25 \
  "env -i PATH=/usr/bin:/bin TERM=xterm-256color LANG=C.UTF-8 TMPDIR=$work $demo; echo rc=\$?; read -r _"

# 1. Backdrop, browser window with title, menu, separator, first page, marker and shadow.
settle 'Toolkit Demo'
expect_rows 1 <<'SCREEN'
░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░
░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░
░░░░╔════╡ Toolkit Demo ╞═════╗░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░
░░░░║ <E>dit, <Q>uit          ║░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░
░░░░╟─────────────────────────╢░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░
░░░░║ »DISC 01    3           ║░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░
░░░░║  DISC 02    6           ║░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░
░░░░║  DISC 03    9           ║░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░
░░░░║  DISC 04   12           ║░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░
░░░░║  DISC 05   15           ║░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░
░░░░║  DISC 06   18           ║░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░
░░░░║  DISC 07   21           ║░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░
░░░░║  DISC 08   24           ║░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░
░░░░║  DISC 09   27           ║░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░
░░░░║  DISC 10   30           ║░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░
░░░░║  DISC 11   33           ║░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░
░░░░║  DISC 12   36           ║░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░
░░░░╚═════════════════════════╝░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░
░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░
░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░
░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░
░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░
░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░
░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░
 Toolkit demo Copyright by the Tallisk authors. Rights reserved.
SCREEN
expect_colours 1 "80*b"
expect_colours 3 "4*b 6*y 1 7*y 1 4*y 1 7*y 49*b"
expect_colours 4 "4*b y 1 w y 5*w 1 w y 4*w 10*1 y 2*s 47*b"
expect_colours 5 "4*b 27*y 2*s 47*b"
expect_colours 6 "4*b y 1 y 4*w 1 2*w 4*1 w 11*1 y 2*s 47*b"
expect_colours 7 "4*b y 2*1 4*w 1 2*w 4*1 w 11*1 y 2*s 47*b"
expect_colours 18 "4*b 27*y 2*s 47*b"
expect_colours 19 "5*b 28*s 47*b"
# The blanks after the notice are erased cells that tmux does not report.
expect_colours 25 "7 7*r 7 4*r 7 9*r 7 2*r 7 3*r 7 7*r 7 8*r 7 6*r 7 9*r"

# 2. PgDn shows records 13 to 24; Down moves the marker to the second row.
tm send-keys -t t PageDown Down
settle '»DISC 14'
page=$(screen)
expect_rows 6 <<'SCREEN'
░░░░║  DISC 13   39           ║░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░
░░░░║ »DISC 14   42           ║░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░
SCREEN
expect_rows 17 <<'SCREEN'
░░░░║  DISC 24   72           ║░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░
SCREEN

# 3. E opens the dialog over the list: its shadow darkens the list's frame.
tm send-keys -t t e
settle 'Edit Record'
expect_rows 8 <<'SCREEN'
░░░░║  DISC 15   45          ╔══════════╡ Edit Record ╞══════════╗░░░░░░░░░░░░░░
░░░░║  DISC 16   48          ║                                   ║░░░░░░░░░░░░░░
░░░░║  DISC 17   51          ║ Change the name and the number:   ║░░░░░░░░░░░░░░
░░░░║  DISC 18   54          ║   Name: DISC 14                   ║░░░░░░░░░░░░░░
░░░░║  DISC 19   57          ║ Number: 42                        ║░░░░░░░░░░░░░░
░░░░║  DISC 20   60          ║                                   ║░░░░░░░░░░░░░░
░░░░║  DISC 21   63          ║                                   ║░░░░░░░░░░░░░░
░░░░║  DISC 22   66          ╚═══════════════════════════════════╝░░░░░░░░░░░░░░
░░░░║  DISC 23   69           ║░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░
SCREEN
expect_colours 8 "4*b y 2*1 4*w 1 2*w 3*1 2*w 10*1 12*y 1 4*y 1 6*y 1 12*y 14*b"
expect_colours 11 "4*b y 2*1 4*w 1 2*w 3*1 2*w 10*1 y 3*1 5*y 1 4*r 7 2*r 7 18*1 y 2*s 12*b"
expect_colours 12 "4*b y 2*1 4*w 1 2*w 3*1 2*w 10*1 y 1 7*y 1 2*r 7 23*1 y 2*s 12*b"
expect_colours 16 "4*b y 2*1 4*w 1 2*w 3*1 2*w 11*1 38*s 12*b"

# 4. Typing replaces the name, Down goes to the number, Esc ends the form: the
# dialog goes and the screen is as before but for the edited line.
tm send-keys -t t x y Down 7 Escape
settle '»XY'
expected=$(sed '7s/.*/░░░░║ »XY        72           ║░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░/' <<<"$page")
diff -u <(printf '%s\n' "$expected") <(screen) || fail "screen after the dialog differs (- expected, + shown)"

# 5. Esc leaves the browser and the program ends normally.
tm send-keys -t t Escape
settle '^rc=0$'
echo "toolkit_screen: ok"
