#!/usr/bin/env python3
"""Takes out of a package made by CPack what depends on who made it, where and when.

Usage: normalize_package.py PACKAGE SOURCE_DATE_EPOCH

- A .deb (an ar archive): "!<arch>\\n", then per member a 60-byte header (name 16, time 12,
  owner 6, group 6, mode 8, size 10, "`\\n") and its bytes, padded to an even length. CPack
  gives each member the mode of the file it packed it from, made under the caller's umask:
  here each gets 0644, as dpkg-deb writes them.
- A .zip: CPack stores its members in the order the file system lists them, stamped in local
  time, with their owners. It is written anew: members sorted by name, each stamped with the
  sources' time in UTC, with its mode and no owner.
"""

import datetime
import io
import sys
import zipfile


def normalize_deb(data):
    if not data.startswith(b"!<arch>\n"):
        sys.exit("not an ar archive")
    data = bytearray(data)
    at = 8
    while at < len(data):
        header = data[at : at + 60]
        if len(header) != 60 or header[58:60] != b"`\n":
            sys.exit(f"broken member header at byte {at}")
        data[at + 40 : at + 48] = b"100644".ljust(8)
        size = int(header[48:58])
        at += 60 + size + size % 2
    return bytes(data)


def normalize_zip(data, epoch):
    stamp = datetime.datetime.fromtimestamp(epoch, datetime.timezone.utc).timetuple()[:6]
    written = io.BytesIO()
    with zipfile.ZipFile(io.BytesIO(data)) as found, zipfile.ZipFile(written, "w") as made:
        for member in sorted(found.infolist(), key=lambda member: member.filename):
            info = zipfile.ZipInfo(member.filename, date_time=stamp)
            info.create_system = 3  # Unix, so that the mode below counts
            info.external_attr = member.external_attr
            info.compress_type = zipfile.ZIP_DEFLATED
            made.writestr(info, found.read(member), compresslevel=9)
    return written.getvalue()


def main():
    path, epoch = sys.argv[1], int(sys.argv[2])
    with open(path, "rb") as package:
        data = package.read()
    if path.endswith(".deb"):
        data = normalize_deb(data)
    elif path.endswith(".zip"):
        data = normalize_zip(data, epoch)
    with open(path, "wb") as package:
        package.write(data)


if __name__ == "__main__":
    main()
