# Cells of a tmux colour capture (-e) as letters by attribute (background * 16 +
# foreground, DOS colours), one line per row. A blank carries only its
# background, so it shows as that background's digit.
import re, sys
CURSES_TO_DOS = [0, 4, 2, 6, 1, 5, 3, 7]
KEY = {0x79: 'b', 0x1E: 'y', 0x1F: 'w', 0x08: 's', 0x74: 'r', 0x14: 'm'}
# Colours carry over from one line to the next.
fg, bg = 7, 0
for line in sys.stdin.read().split('\n')[:25]:
    out = []
    for token in re.split(r'(\x1b\[[0-9;]*m)', line):
        if token.startswith('\x1b['):
            codes = [int(c) if c else 0 for c in token[2:-1].split(';')]
            i = 0
            while i < len(codes):
                c = codes[i]
                if c == 0: fg, bg = 7, 0
                elif 30 <= c <= 37: fg = CURSES_TO_DOS[c - 30]
                elif 90 <= c <= 97: fg = CURSES_TO_DOS[c - 90] + 8
                elif c == 39: fg = 7
                elif 40 <= c <= 47: bg = CURSES_TO_DOS[c - 40]
                elif c == 49: bg = 0
                elif c in (38, 48) and i + 2 < len(codes):
                    n = codes[i + 2]
                    dos = CURSES_TO_DOS[n & 7] + (8 if n >= 8 else 0)
                    if c == 38: fg = dos
                    else: bg = dos & 7
                    i += 2
                i += 1
            continue
        for ch in token:
            out.append(str(bg) if ch == ' ' else KEY.get(bg * 16 + fg, '?'))
    # Cells tmux keeps no content for (erased line ends) show as '-'.
    print(''.join(out).ljust(80, '-'))
