#!/usr/bin/python3
"""Control tables as the product's installer leaves them, written with python3-dbf.

  make DIR [--lower] [--switch-command CMD] [--highndx N] [--highndx-width W]
           [--no-highndx] [--registry-name-width W] [--changer-name-width W]
           [--drive LETTER:DISKNUM ...] [--drive-width W] [--no-changer-table]
      FoxPro 2 tables in DIR/CTL: settings and changer table without memo (version 0x03),
      the registry with its ROOTDIR memo (0xF5 + FPT). --lower names them ctl/_gset.dbf ...
  set-name DIR RECNO NAME   overwrite NDXFILE of registry record RECNO (1-based)
  set-high DIR N            overwrite HIGHNDX (a settings table restored from a backup)
  names DIR                 NDXFILE of every registry record, one per line
  rootdir DIR RECNO         the ROOTDIR memo of registry record RECNO, raw bytes
  rows FILE                 every record of the table FILE, fields joined by "|", dates as YYYYMMDD
  raw-field FILE FIELD      FIELD of every record of the table FILE exactly as stored
                            (no library: readers turn an overflowed "********" into nothing)
  poke FILE RECNO FIELD TEXT  write TEXT over FIELD of record RECNO, no library (damage)
  set-count FILE N          the header's record count, no library
"""

import argparse
import os
import sys

import dbf

CODEPAGE = "cp437"


def ctl_path(directory, base):
    """The host file of CTL\\<base>.DBF, whatever case the folder and file have."""
    for folder in os.listdir(directory):
        if folder.upper() == "CTL" and os.path.isdir(os.path.join(directory, folder)):
            for name in os.listdir(os.path.join(directory, folder)):
                if name.upper() == base + ".DBF":
                    return os.path.join(directory, folder, name)
    sys.exit(f"no CTL\\{base}.DBF in {directory}")


def make(args):
    folder = os.path.join(args.dir, "ctl" if args.lower else "CTL")
    os.makedirs(folder, exist_ok=True)

    def name(base):
        return os.path.join(folder, base.lower() + ".dbf" if args.lower else base + ".DBF")

    # Fields the program does not use sit between the ones it does, as an installer's might.
    fields = "XDISK_CMD C(120); PRODUCT C(10)"
    values = {"xdisk_cmd": args.switch_command, "product": "VANTORIX"}
    if not args.no_highndx:
        fields += f"; HIGHNDX N({args.highndx_width},0)"
        values["highndx"] = args.highndx
    settings = dbf.Table(name("_GSET"), fields, dbf_type="db3", codepage=CODEPAGE)
    settings.open(dbf.READ_WRITE)
    settings.append(values)
    settings.close()

    registry = dbf.Table(name("_CDNDX"), f"NDXFILE C({args.registry_name_width}); ROOTDIR M; ADDED D",
                         dbf_type="fp", codepage=CODEPAGE)
    registry.open(dbf.READ_WRITE)
    registry.close()

    if args.no_changer_table:
        return
    changers = dbf.Table(name("_MDC"),
                         f"DRIVELTR C({args.drive_width}); DISKNUM N(3,0); NDXFILE C({args.changer_name_width}); LABEL C(20)",
                         dbf_type="db3", codepage=CODEPAGE)
    changers.open(dbf.READ_WRITE)
    for drive in args.drive:
        # The disc number follows the last colon: a wide DRIVELTR may hold colons too.
        letter, colon, number = drive.rpartition(":")
        if not colon:
            letter, number = drive, ""
        changers.append({"driveltr": letter, "disknum": int(number or 0), "label": ("drive " + letter)[:20]})
    changers.close()


def open_registry(directory):
    table = dbf.Table(ctl_path(directory, "_CDNDX"), codepage=CODEPAGE)
    table.open(dbf.READ_WRITE)
    return table


def set_name(args):
    table = open_registry(args.dir)
    with table[args.recno - 1] as record:
        record.ndxfile = args.name
    table.close()


def set_high(args):
    table = dbf.Table(ctl_path(args.dir, "_GSET"), codepage=CODEPAGE)
    table.open(dbf.READ_WRITE)
    with table[0] as record:
        record.highndx = args.number
    table.close()


def field_at(data, wanted):
    """(offset in the record, width) of a field, from the raw header."""
    offset, at = 1, 32
    while data[at] != 0x0D:
        name = data[at:at + 11].split(b"\0")[0].decode("ascii")
        width = data[at + 16]
        if name == wanted:
            return offset, width
        offset += width
        at += 32
    sys.exit(f"no field {wanted}")


def poke(args):
    with open(args.file, "r+b") as stream:
        data = stream.read()
        header = int.from_bytes(data[8:10], "little")
        length = int.from_bytes(data[10:12], "little")
        offset, width = field_at(data, args.field)
        stream.seek(header + (args.recno - 1) * length + offset)
        stream.write(args.text.encode(CODEPAGE).rjust(width)[:width])


def set_count(args):
    with open(args.file, "r+b") as stream:
        stream.seek(4)
        stream.write(args.count.to_bytes(4, "little"))


def names(args):
    table = open_registry(args.dir)
    for record in table:
        print(record.ndxfile.rstrip())
    table.close()


def rootdir(args):
    table = open_registry(args.dir)
    sys.stdout.buffer.write(table[args.recno - 1].rootdir.encode(CODEPAGE))
    table.close()


def rows(args):
    table = dbf.Table(args.file)
    table.open(dbf.READ_ONLY)
    for record in table:
        values = []
        for value in record:
            if hasattr(value, "strftime"):
                value = value.strftime("%Y%m%d")
            values.append(str(value).rstrip() if value is not None else "")
        print("|".join(values))
    table.close()


def raw_field(args):
    with open(args.file, "rb") as stream:
        data = stream.read()
    count = int.from_bytes(data[4:8], "little")
    header = int.from_bytes(data[8:10], "little")
    length = int.from_bytes(data[10:12], "little")
    offset, at = 1, 32
    while data[at] != 0x0D:
        name = data[at:at + 11].split(b"\0")[0].decode("ascii")
        width = data[at + 16]
        if name == args.field:
            break
        offset += width
        at += 32
    else:
        sys.exit(f"no field {args.field}")
    for n in range(count):
        start = header + n * length + offset
        sys.stdout.buffer.write(data[start:start + width] + b"\n")


def main():
    parser = argparse.ArgumentParser()
    commands = parser.add_subparsers(dest="command", required=True)
    p = commands.add_parser("make")
    p.add_argument("dir")
    p.add_argument("--lower", action="store_true")
    p.add_argument("--switch-command", default="")
    p.add_argument("--highndx", type=int, default=1)
    p.add_argument("--highndx-width", type=int, default=6)
    p.add_argument("--drive", action="append", default=[])
    p.add_argument("--no-highndx", action="store_true")
    p.add_argument("--registry-name-width", type=int, default=12)
    p.add_argument("--changer-name-width", type=int, default=12)
    p.add_argument("--drive-width", type=int, default=1)
    p.add_argument("--no-changer-table", action="store_true")
    p.set_defaults(run=make)
    p = commands.add_parser("set-name")
    p.add_argument("dir")
    p.add_argument("recno", type=int)
    p.add_argument("name")
    p.set_defaults(run=set_name)
    p = commands.add_parser("set-high")
    p.add_argument("dir")
    p.add_argument("number", type=int)
    p.set_defaults(run=set_high)
    p = commands.add_parser("poke")
    p.add_argument("file")
    p.add_argument("recno", type=int)
    p.add_argument("field")
    p.add_argument("text")
    p.set_defaults(run=poke)
    p = commands.add_parser("set-count")
    p.add_argument("file")
    p.add_argument("count", type=int)
    p.set_defaults(run=set_count)
    p = commands.add_parser("names")
    p.add_argument("dir")
    p.set_defaults(run=names)
    p = commands.add_parser("rootdir")
    p.add_argument("dir")
    p.add_argument("recno", type=int)
    p.set_defaults(run=rootdir)
    p = commands.add_parser("rows")
    p.add_argument("file")
    p.set_defaults(run=rows)
    p = commands.add_parser("raw-field")
    p.add_argument("file")
    p.add_argument("field")
    p.set_defaults(run=raw_field)
    args = parser.parse_args()
    args.run(args)


if __name__ == "__main__":
    main()
