#!/usr/bin/env python3
"""Writes the ZIP archives of the Windows archive tests into the folder given:
one that unpacks, and one for each way a name could reach outside the work
folder on Windows."""
import os, stat, sys, zipfile


def write(folder, name, entries):
    with zipfile.ZipFile(os.path.join(folder, name), "w") as archive:
        for entry in entries:
            if isinstance(entry, zipfile.ZipInfo):
                archive.writestr(entry, b"target")
            else:
                archive.writestr(entry, b"data of " + entry.encode())


def link(name):
    info = zipfile.ZipInfo(name)
    info.create_system = 3  # Unix
    info.external_attr = (stat.S_IFLNK | 0o777) << 16
    return info


def main(folder):
    os.makedirs(folder, exist_ok=True)
    write(folder, "good.zip", ["sub/", "Mirva Rizi-installer.msi", "sub/readme.txt", "sub\\deeper\\notes.txt"])
    refused = {
        "dotdot.zip": "../evil.exe",
        "backslash_dotdot.zip": "sub\\..\\..\\evil.exe",
        "absolute.zip": "/evil.exe",
        "backslash_absolute.zip": "\\evil.exe",
        "drive_relative.zip": "C:evil.exe",
        "drive_absolute.zip": "C:\\evil.exe",
        "unc.zip": "\\\\server\\share\\evil.exe",
        "device.zip": "CON",
        "device_extension.zip": "sub/nul.txt",
        "device_com.zip": "COM1.exe",
        "device_console.zip": "conin$",
        "device_blank.zip": "aux .txt",
        "stream.zip": "installer.exe:payload",
        "stream_data.zip": "sub:$DATA",
        "short_name.zip": "PROGRA~1/evil.exe",
        "trailing_dot.zip": "evil.exe.",
        "trailing_blank.zip": "sub /evil.exe",
        "wildcard.zip": "evil*.exe",
    }
    for name, entry in refused.items():
        write(folder, name, ["first.txt", entry])
    write(folder, "link.zip", ["first.txt", link("up")])


if __name__ == "__main__":
    main(sys.argv[1])
