#!/usr/bin/env python3
"""Writes the small hostile ZIP archives beside this script.

Run it from anywhere: python3 make_zip_fixtures.py. The archives are built
byte by byte so that names, link targets and declared sizes can say what a
regular archiver never would.
"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
FILE, LINK, FOLDER = 0o100644, 0o120777, 0o040755


def entry(name, data=b"", mode=FILE, declared=None, deflate=False, zip64=False):
    return dict(name=name.encode() if isinstance(name, str) else name,
                data=data.encode() if isinstance(data, str) else data,
                mode=mode, declared=declared, deflate=deflate, zip64=zip64)


def build(entries):
    out, central = b"", b""
    for e in entries:
        raw = e["data"]
        stored = zlib.compress(raw)[2:-4] if e["deflate"] else raw
        method = 8 if e["deflate"] else 0
        crc = zlib.crc32(raw)
        size = len(raw) if e["declared"] is None else e["declared"]
        extra = b""
        csize32, size32 = len(stored), size
        if e["zip64"]:
            extra = struct.pack("<HHQQ", 1, 16, size, len(stored))
            csize32 = size32 = 0xFFFFFFFF
        offset = len(out)
        out += struct.pack("<IHHHHHIIIHH", 0x04034B50, 45, 0, method, 0, 0, crc, csize32, size32,
                           len(e["name"]), len(extra)) + e["name"] + extra + stored
        cextra = extra
        if e["zip64"]:
            cextra = struct.pack("<HHQQQ", 1, 24, size, len(stored), offset)
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, (3 << 8) | 45, 45, 0, method, 0, 0, crc,
                               csize32, size32, len(e["name"]), len(cextra), 0, 0, 0, e["mode"] << 16,
                               0xFFFFFFFF if e["zip64"] else offset) + e["name"] + cextra
    eocd = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entries), len(entries), len(central), len(out), 0)
    return out + central + eocd


FIXTURES = {
    # A link whose target is ".." followed by a NUL and more text.
    "link_nul.zip": [entry("up", b"..\0x", LINK)],
    # The same link twice over, then a file written through both.
    "link_nul_chain.zip": [entry("up", b"..\0x", LINK), entry("up/up", b"..\0x", LINK),
                           entry("up/up/evil.exe", "evil")],
    # An absolute link, then a file written through it.
    "link_absolute_through.zip": [entry("tmp", "/tmp", LINK), entry("tmp/evil.exe", "evil")],
    # A link to a subfolder, then a file whose path passes through the link.
    "link_then_path_through.zip": [entry("sub", "real", LINK), entry("real/", mode=FOLDER),
                                   entry("sub/evil.exe", "evil")],
    # A link to "." in a subfolder makes a climbing target that looks inside
    # on paper lead out.
    "link_dot_climb.zip": [entry("x/s", ".", LINK), entry("out", "x/s/../../escaped", LINK)],
    # The same climb onto a folder that exists: only a lookup that stays
    # beneath the target folder refuses it.
    "link_dot_climb_existing.zip": [entry("x/s", ".", LINK), entry("out", "x/s/../..", LINK)],
    # A climbing target that stays inside, and a link to a folder that a
    # later entry makes.
    "link_inside.zip": [entry("bin/tool", "../lib/tool.so", LINK), entry("docs", "later", LINK),
                        entry("lib/tool.so", "tool"), entry("later/readme", "read me"),
                        entry("setup.exe", "#!/bin/sh\n")],
    # A climbing link that leads nowhere cannot be shown to stay inside.
    "link_dangling_climb.zip": [entry("bin/x", "../missing", LINK)],
    # An entry name holding a NUL.
    "name_nul.zip": [entry(b"..\0/evil.exe", "evil")],
    # A deflated entry whose header declares 4 GiB - 16 bytes for 5 bytes.
    "size_4gib.zip": [entry("big.bin", "small", declared=0xFFFFFFF0, deflate=True)],
    # A ZIP64 header declaring 2^63 bytes for 5 deflated bytes, and for 5
    # stored ones.
    "size_zip64_huge.zip": [entry("big.bin", "small", declared=1 << 63, zip64=True, deflate=True)],
    "size_zip64_huge_stored.zip": [entry("big.bin", "small", declared=1 << 63, zip64=True)],
    # A deflated entry holding more than its header declares.
    "size_longer.zip": [entry("long.bin", b"a" * 100000, declared=10, deflate=True)],
}

if __name__ == "__main__":
    for name, entries in FIXTURES.items():
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(build(entries))
