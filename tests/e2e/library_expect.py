#!/usr/bin/python3
"""What tallisk-tool find and discs should print, worked out from the tables as
python3-dbf reads them, and compared with the tool's JSON lines.

  find DIR JSON_FILE [--path P] PATTERN...   hits of find --json against the catalogues
  discs DIR JSON_FILE                        lines of discs --json against the catalogues
  Catalogues python3-dbf cannot open are left out: the tool must report them instead.
Exits 1 with a difference listing when the tool's output is not the expected one.
"""

import argparse
import json
import os
import re
import sys

import dbf

CODEPAGE = "cp437"


def host(directory, *parts):
    """The host path of DIR/PART/..., whatever case the components have."""
    path = directory
    for part in parts:
        for name in os.listdir(path):
            if name.upper() == part.upper():
                path = os.path.join(path, name)
                break
        else:
            return None
    return path


def read(path):
    table = dbf.Table(path, codepage=CODEPAGE)
    table.open(dbf.READ_ONLY)
    rows = [r for r in table if not dbf.is_deleted(r)]
    return table, rows


def text(value):
    return (value or "").strip()


def changers(directory):
    table, rows = read(host(directory, "CTL", "_MDC.DBF"))
    out = [(text(r.driveltr)[:1], int(r.disknum or 0), text(r.ndxfile).upper()) for r in table]
    table.close()
    return out


def catalogues(directory):
    table, rows = read(host(directory, "CTL", "_CDNDX.DBF"))
    names = {text(r.ndxfile).upper() for r in table if text(r.ndxfile)}
    table.close()
    folder = host(directory, "DISKINFO")
    for name in os.listdir(folder):
        upper = name.upper()
        if upper.startswith("CD") and upper.endswith(".DBF") and len(upper) > 6:
            names.add(upper)
    return sorted(names)


def catalogue_rows(directory, name):
    path = host(directory, "DISKINFO", name)
    if path is None:
        return None
    try:
        table, rows = read(path)
    except Exception:  # a damaged table: the tool reports it
        return None
    out = []
    for r in rows:
        date = r.date.isoformat() if r.date else None
        size = r.size if isinstance(r.size, int) else None
        out.append((text(r.path), text(r.filename), size, date))
    table.close()
    return out


def wildcard(pattern):
    body = "".join(".*" if c == "*" else "." if c == "?" else re.escape(c) for c in pattern)
    return re.compile(body, re.IGNORECASE | re.DOTALL)


def name_matches(pattern, name):
    rx = wildcard(pattern)
    return bool(rx.fullmatch(name) or ("." not in name and rx.fullmatch(name + ".")))


def path_matches(pattern, path):
    rx = wildcard(pattern)
    return bool(rx.fullmatch(path) or (path.endswith("\\") and rx.fullmatch(path[:-1])))


def located(changer_list, name):
    for drive, disc, held in changer_list:
        if held == name:
            return drive, disc
    return None, None


def tool_lines(json_file):
    out = []
    with open(json_file, encoding="utf-8") as stream:
        for line in stream:
            out.append(json.loads(line))
    return out


def compare(expected, got):
    if expected == got:
        return
    print("expected:", file=sys.stderr)
    for line in expected:
        print("  ", line, file=sys.stderr)
    print("got:", file=sys.stderr)
    for line in got:
        print("  ", line, file=sys.stderr)
    sys.exit(1)


def find(args):
    changer_list = changers(args.dir)
    expected = []
    for name in catalogues(args.dir):
        rows = catalogue_rows(args.dir, name)
        if rows is None:
            continue
        drive, disc = located(changer_list, name)
        hits = [r for r in rows if any(name_matches(p, r[1]) for p in args.patterns)
                and (args.path is None or path_matches(args.path, r[0]))]
        for path, filename, size, date in sorted(hits, key=lambda r: (r[0], r[1])):
            expected.append({"catalogue": name, "drive": drive, "disc": disc, "path": path,
                             "name": filename, "size": size, "date": date})
    compare(expected, tool_lines(args.json_file))


def discs(args):
    changer_list = changers(args.dir)
    expected = []

    def line(name, changer):
        rows = catalogue_rows(args.dir, name) if name else None
        dates = [r[3] for r in rows or [] if r[3]]
        return {"drive": changer[0] if changer else None,
                "disc": changer[1] if changer else None,
                "catalogue": name or None,
                "files": len(rows) if rows is not None else None,
                "bytes": sum(r[2] or 0 for r in rows) if rows is not None else None,
                "newest": max(dates) if dates else None,
                "in_changer": changer is not None}

    held = set()
    for changer in changer_list:
        expected.append(line(changer[2], changer))
        held.add(changer[2])
    for name in catalogues(args.dir):
        if name not in held:
            expected.append(line(name, None))
    compare(expected, tool_lines(args.json_file))


def main():
    parser = argparse.ArgumentParser()
    sub = parser.add_subparsers(dest="command", required=True)
    p = sub.add_parser("find")
    p.add_argument("dir")
    p.add_argument("json_file")
    p.add_argument("--path")
    p.add_argument("patterns", nargs="+")
    p.set_defaults(run=find)
    p = sub.add_parser("discs")
    p.add_argument("dir")
    p.add_argument("json_file")
    p.set_defaults(run=discs)
    args = parser.parse_args()
    args.run(args)


if __name__ == "__main__":
    main()
