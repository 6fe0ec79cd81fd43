#!/usr/bin/env python3
"""Checks what Windows reads from Quillory.exe besides its icon: the maker in
the version resource (Explorer's Details tab), the manifest's long-path
setting, and that the shipped file carries no debug sections while its debug
file lies beside it, linked by name.

    check_exe_metadata.py EXE OBJDUMP COMPANY COPYRIGHT
"""
import pathlib
import struct
import subprocess
import sys
import xml.etree.ElementTree as ET

WINDOWS_SETTINGS_2016 = "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}"


def resource(exe, kind):
    """The raw bytes of the executable's first resource of this type."""
    return subprocess.run(["wrestool", "--extract", "--raw", f"--type={kind}", str(exe)],
                          check=True, capture_output=True).stdout


def version_node(data, offset):
    """One node of the version resource: (key, text value, children)."""
    length, value_length, is_text = struct.unpack_from("<HHH", data, offset)
    end = offset + length
    pos = offset + 6
    key_end = pos
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[pos:key_end].decode("utf-16-le")
    pos = (key_end + 2 + 3) & ~3
    size = value_length * 2 if is_text else value_length
    value = data[pos:pos + size].decode("utf-16-le").rstrip("\0") if is_text else None
    pos = (pos + size + 3) & ~3
    children = []
    while pos < end:
        child = version_node(data, pos)
        children.append(child)
        pos = (pos + child[3] + 3) & ~3
    return key, value, children, length


def version_strings(exe):
    """Every name and text in the version resource's string tables."""
    strings = {}
    _, _, blocks, _ = version_node(resource(exe, 16), 0)
    for key, _, tables, _ in blocks:
        if key == "StringFileInfo":
            for _, _, entries, _ in tables:
                strings.update({name: value for name, value, _, _ in entries})
    return strings


def sections(objdump, path):
    out = subprocess.run([objdump, "--section-headers", str(path)], check=True,
                         capture_output=True, text=True).stdout
    return [line.split()[1] for line in out.splitlines()
            if line.split() and line.split()[0].isdigit()]


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    exe, objdump, company, copyright_ = pathlib.Path(sys.argv[1]), *sys.argv[2:]
    failures = []

    strings = version_strings(exe)
    for name, expected in (("CompanyName", company), ("LegalCopyright", copyright_)):
        if not expected or strings.get(name) != expected:
            failures.append(f"{name} is {strings.get(name)!r}, not {expected!r}")

    manifest = ET.fromstring(resource(exe, 24))
    aware = [e.text for e in manifest.iter(f"{WINDOWS_SETTINGS_2016}longPathAware")]
    if aware != ["true"]:
        failures.append(f"the manifest's longPathAware is {aware}")

    shipped = sections(objdump, exe)
    debug = [name for name in shipped if name.startswith(".debug")]
    if debug:
        failures.append(f"{exe.name} carries debug sections {debug}")
    if ".gnu_debuglink" not in shipped:
        failures.append(f"{exe.name} names no debug file")
    debug_file = exe.with_name(exe.name + ".debug")
    if not debug_file.is_file() or ".debug_info" not in sections(objdump, debug_file):
        failures.append(f"no debug information in {debug_file}")

    for failure in failures:
        print(failure, file=sys.stderr)
    if failures:
        sys.exit(1)
    print(f"{exe.name}: {strings['CompanyName']}, {strings['LegalCopyright']}; long paths; "
          f"{exe.stat().st_size} bytes, no debug sections")


if __name__ == "__main__":
    main()
