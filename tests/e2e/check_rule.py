#!/usr/bin/python3
"""What must hold after every `tallisk /C` pass, read from the tables with python3-dbf.

  snapshot DIR                 changer NDXFILE values and HIGHNDX before a pass, as JSON
  check DIR --before FILE --console FILE --status N --discs LIST --disc N=FOLDER ...
        [--good] [--foreign NAME ...]

LIST gives, per changer record in order, the disc in its drive during the pass: a disc
number (whose folder holds DISC<n>.TXT in its root), "-" for an empty drive, "?" for a
disc that cannot be read. The rule:
  - a catalogue name is registered once, for one root listing;
  - " - verified." only for a disc whose registered catalogue exists and is that disc's;
  - a changer record's NDXFILE changes only to the name registered for its own disc;
  - every changer record is visited, or a line names those that were not (status 3);
  - HIGHNDX moves only past names whose registry rows exist;
  - DISKINFO holds no leftover of a build, and every table in it is its disc's catalogue.
--good: the pass also had nothing to complain about and every record names its disc.
--foreign: files in DISKINFO that the test put there; left alone by the checks.
"""

import argparse
import json
import os
import re
import sys

import dbf

CODEPAGE = "cp437"
problems = []


def problem(text):
    problems.append(text)


def ctl_path(directory, base):
    for folder in os.listdir(directory):
        if folder.upper() == "CTL":
            for name in os.listdir(os.path.join(directory, folder)):
                if name.upper() == base + ".DBF":
                    return os.path.join(directory, folder, name)
    return None


def open_table(path):
    table = dbf.Table(path, codepage=CODEPAGE)
    table.open(dbf.READ_ONLY)
    return table


def changer_names(directory):
    table = open_table(ctl_path(directory, "_MDC"))
    names = [record.ndxfile.strip() for record in table]
    table.close()
    return names


def high_number(directory):
    path = ctl_path(directory, "_GSET")
    if path is None:
        return None
    try:
        table = open_table(path)
    except Exception:
        return None
    try:
        if len(table) == 0 or "highndx" not in table.field_names:
            return None
        return int(table[0].highndx or 0)
    except Exception:
        return None  # a damaged table: nothing to compare
    finally:
        table.close()


def registry(directory):
    """(name, listing or None when it cannot be read) per registry record."""
    path = ctl_path(directory, "_CDNDX")
    if path is None:
        return []
    fpt = [os.path.join(os.path.dirname(path), name) for name in os.listdir(os.path.dirname(path))
           if name.upper() == "_CDNDX.FPT"]
    if fpt and open(fpt[0], "rb").read(8)[6:8] == b"\0\0":
        return [(name, None) for name in raw_names(path)]  # the library reads blocks of 0 as empty
    try:
        table = open_table(path)
    except dbf.DbfError:
        return [(name, None) for name in raw_names(path)]
    rows = []
    for index in range(len(table)):
        record = table[index]
        name = record.ndxfile.strip()
        try:
            listing = record.rootdir
            listing = "" if listing is None else listing
        except Exception:
            listing = None
        rows.append((name, listing))
    table.close()
    return rows


def raw_names(path):
    """NDXFILE of every record, read without the library (its memo file is gone)."""
    data = open(path, "rb").read()
    count = int.from_bytes(data[4:8], "little")
    header = int.from_bytes(data[8:10], "little")
    length = int.from_bytes(data[10:12], "little")
    offset, at = 1, 32
    while data[at + 0:at + 7] != b"NDXFILE":
        offset += data[at + 16]
        at += 32
    width = data[at + 16]
    start = header + offset
    return [data[start + n * length:start + n * length + width].decode(CODEPAGE).strip()
            for n in range(count)]


def disc_files(folder):
    """(FILENAME, PATH) of every file below the folder, as a catalogue holds them."""
    files = set()
    for root, _, names in os.walk(folder):
        relative = os.path.relpath(root, folder)
        path = "\\" if relative == "." else "\\" + relative.replace("/", "\\").upper() + "\\"
        for name in names:
            files.add((name.upper(), path))
    return files


def which_disc(listing, discs):
    if listing == "":
        return "-"
    for number in discs:
        if re.search(r"(^|\r\n)DISC%s\.TXT" % re.escape(number), listing):
            return number
    return "unknown"


def catalogue_rows(directory, name):
    folder = os.path.join(directory, "DISKINFO")
    path = os.path.join(folder, name)
    if not os.path.isfile(path):
        return None
    table = open_table(path)
    rows = {(record.filename.strip(), record.path.strip()) for record in table}
    table.close()
    return rows


def check(args):
    before = json.load(open(args.before))
    discs = dict(item.split("=", 1) for item in args.disc)
    expected = args.discs.split(",")
    files = {number: disc_files(folder) for number, folder in discs.items()}
    files["-"] = set()

    names_now = changer_names(args.dir)
    rows = registry(args.dir)
    registered = {}
    for number, (name, listing) in enumerate(rows, 1):
        if not name:
            continue
        key = name.upper()
        if key in registered:
            problem(f"catalogue name {name} registered twice (records {registered[key][0]} and {number})")
            continue
        registered[key] = (number, listing)

    def disc_of(name):
        entry = registered.get(name.upper())
        if entry is None or entry[1] is None:
            return None
        return which_disc(entry[1], discs)

    # The console, record by record.
    lines = open(args.console, encoding="utf-8", errors="replace").read().split("\n")
    blocks = []
    for line in lines:
        if line.startswith("Checking drive "):
            blocks.append([line])
        elif blocks:
            blocks[-1].append(line)
    total = len(names_now)
    stopped = [line for line in lines if line.startswith("The pass stopped; changer records not visited: ")]
    if len(blocks) < total:
        wanted = ", ".join(str(n) for n in range(len(blocks) + 1, total + 1))
        said = re.sub(r" \([^)]*\)", "", stopped[0].split(": ", 1)[1].rstrip(".")) if stopped else ""
        if said != wanted:
            problem(f"{total - len(blocks)} changer records not visited, the console names {said!r}, not {wanted!r}")
        if args.status != 3:
            problem(f"a pass that did not visit every record ended with status {args.status}")
    elif stopped or args.status != 0:
        problem(f"a pass that visited every record ended with status {args.status}: {stopped}")
    if len(blocks) > total:
        problem(f"{len(blocks)} records announced for {total} changer records")

    for index, block in enumerate(blocks):
        disc = expected[index]
        name = names_now[index]
        # Said on the record's line, or after a message written under it.
        verified = any(line.endswith(" - verified.") for line in block)
        if verified:
            if disc == "?":
                problem(f"record {index + 1}: a disc that cannot be read was called verified")
            elif disc_of(name) != disc:
                problem(f"record {index + 1}: verified as {name!r}, registered for disc {disc_of(name)}, not {disc}")
            elif catalogue_rows(args.dir, name) != files[disc]:
                problem(f"record {index + 1}: verified, but DISKINFO\\{name} is not disc {disc}'s catalogue")
        if name != before["changers"][index]:
            if disc == "?" or disc_of(name) != disc:
                problem(f"record {index + 1}: NDXFILE became {name!r}, not a name registered for disc {disc}")
        if args.good:
            if disc_of(name) != disc:
                problem(f"record {index + 1}: after a good pass NDXFILE {name!r} is not disc {disc}'s")
            complaints = [line for line in block[1:] if line and not line.startswith("Indexing ")
                          and not line.startswith("Registry record ")
                          and not line.startswith("  ")]
            if complaints or not (verified or len(block) > 1 and block[1].startswith("Indexing ")):
                problem(f"record {index + 1}: a good pass said {block}")
    for index in range(len(blocks), total):
        if names_now[index] != before["changers"][index]:
            problem(f"record {index + 1} was not visited but its NDXFILE changed")

    high = high_number(args.dir)
    if high is not None and before["high"] is not None:
        if high < before["high"]:
            problem(f"HIGHNDX went back from {before['high']} to {high}")
        if high > before["high"] and f"CD{high - 1:06d}.DBF" not in registered:
            problem(f"HIGHNDX moved to {high}, but CD{high - 1:06d}.DBF has no registry row")

    folder = os.path.join(args.dir, "DISKINFO")
    for entry in sorted(os.listdir(folder)) if os.path.isdir(folder) else []:
        if entry in args.foreign:
            continue
        if entry.startswith("_"):
            problem(f"DISKINFO holds the leftover {entry}")
        elif entry.upper().endswith(".DBF"):
            if ctl_path(args.dir, "_CDNDX") is None:
                continue  # no registry to say whose it is
            if entry.upper() in registered and registered[entry.upper()][1] is None:
                continue  # its listing cannot be read: whose it is is unknown
            disc = disc_of(entry)
            if disc is None or disc == "unknown":
                problem(f"DISKINFO\\{entry} is no registered disc's catalogue")
            elif catalogue_rows(args.dir, entry) != files[disc]:
                problem(f"DISKINFO\\{entry} does not hold disc {disc}'s files")

    for text in problems:
        print("rule broken: " + text, file=sys.stderr)
    sys.exit(1 if problems else 0)


def snapshot(args):
    json.dump({"changers": changer_names(args.dir), "high": high_number(args.dir)}, sys.stdout)


def main():
    parser = argparse.ArgumentParser()
    commands = parser.add_subparsers(dest="command", required=True)
    p = commands.add_parser("snapshot")
    p.add_argument("dir")
    p.set_defaults(run=snapshot)
    p = commands.add_parser("check")
    p.add_argument("dir")
    p.add_argument("--before", required=True)
    p.add_argument("--console", required=True)
    p.add_argument("--status", type=int, required=True)
    p.add_argument("--discs", required=True)
    p.add_argument("--disc", action="append", default=[])
    p.add_argument("--good", action="store_true")
    p.add_argument("--foreign", action="append", default=[])
    p.set_defaults(run=check)
    args = parser.parse_args()
    args.run(args)


if __name__ == "__main__":
    main()
