#!/usr/bin/env python3
"""Writes a zip archive whose bytes depend only on the files' names, order
and contents: every entry gets the time SOURCE_DATE_EPOCH (UTC; zip cannot
hold times before 1980), mode rw-r--r--, no owner and no extra fields, so
two builds of one commit give the same archive wherever and whenever they
run (cmake -E tar and zip record the local time zone, access times and
owners).

    SOURCE_DATE_EPOCH=<seconds> packaging/write-zip.py OUT.zip FILE...

Each FILE is stored under the path given (relative to the working folder),
in the order given.
"""
import os
import sys
import time
import zipfile


def main():
    if len(sys.argv) < 3:
        sys.exit("usage: write-zip.py OUT.zip FILE...")
    epoch = os.environ.get("SOURCE_DATE_EPOCH", "")
    if not epoch.isdigit():
        sys.exit("write-zip: SOURCE_DATE_EPOCH is not set to a time in seconds")
    stamp = time.gmtime(max(int(epoch), 315532800))[:6]  # 1980-01-01 at least
    out, names = sys.argv[1], sys.argv[2:]
    with zipfile.ZipFile(out + ".part", "w") as archive:
        for name in names:
            entry = zipfile.ZipInfo(name, date_time=stamp)
            entry.compress_type = zipfile.ZIP_DEFLATED
            entry.create_system = 3  # Unix, so that the mode below is read
            entry.external_attr = 0o100644 << 16
            with open(name, "rb") as f:
                archive.writestr(entry, f.read(), compresslevel=9)
    os.replace(out + ".part", out)


main()
