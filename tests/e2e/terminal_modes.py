# Reads the raw bytes a program wrote to its terminal (tmux pipe-pane) and prints
# every mode it left switched: a private mode (ESC [ ? n h) still on at the end,
# the keypad's application mode (ESC =) not ended by ESC >, a cursor style
# (ESC [ n SP q) other than the terminal's own (0), a cursor left hidden.
# No output: the terminal is as the program found it.
import re, sys

# Modes a terminal has on by itself: setting them again changes nothing, but
# they must not be left off.
ON_BY_DEFAULT = {7, 25}

data = open(sys.argv[1], 'rb').read()
modes = {}
keypad = None
style = None
for m in re.finditer(rb'\x1b\[\?([0-9;]*)([hl])|\x1b([=>])|\x1b\[([0-9]*) q', data):
    if m.group(2):
        for n in m.group(1).split(b';'):
            if n:
                modes[int(n)] = m.group(2) == b'h'
    elif m.group(3):
        keypad = m.group(3) == b'='
    else:
        style = int(m.group(4) or b'0')

left = []
for n, on in sorted(modes.items()):
    if n in ON_BY_DEFAULT and not on:
        left.append(f'ESC [?{n}l (never switched back on)')
    elif n not in ON_BY_DEFAULT and on:
        left.append(f'ESC [?{n}h (never switched off)')
if keypad:
    left.append('ESC = (keypad application mode never ended)')
if style not in (None, 0):
    left.append(f'ESC [{style} q (cursor style not given back)')
print('\n'.join(left))
