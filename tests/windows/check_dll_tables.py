#!/usr/bin/python3
"""Compares a DLL's export and import tables (as objdump -p prints them) with
the expected list: exact exports, exact names per listed DLL, and for a DLL
listed with '*' any names. Prints every difference; exit 1 on any."""
import re
import subprocess
import sys


def tables(objdump, dll):
    text = subprocess.run([objdump, "-p", dll], check=True, capture_output=True, text=True).stdout
    exports, imports, current = set(), {}, None
    section = None
    for line in text.splitlines():
        if line.startswith("[Ordinal/Name Pointer] Table"):
            section = "exports"
            continue
        if line.startswith("The Import Tables"):
            section = "imports"
            continue
        if section == "exports":
            m = re.match(r"^\s+\[\s*\d+\]\s+(\S+)$", line)
            if m:
                exports.add(m.group(1))
            elif line.strip() == "":
                section = None
        elif section == "imports":
            m = re.match(r"^\s+DLL Name: (\S+)$", line)
            if m:
                current = m.group(1).lower()
                imports.setdefault(current, set())
                continue
            m = re.match(r"^\s+[0-9a-f]+\s+(\d+)\s+(\S+)$", line)
            if m and current is not None:
                imports[current].add(m.group(2))
            m = re.match(r"^\s+[0-9a-f]+\s+<none>\s+(\S+)$", line)
            if m and current is not None:
                imports[current].add("ordinal " + m.group(1))
            if line.startswith("The ") or line.startswith("PE File Base Relocations"):
                section = None
    return exports, imports


def expected(path):
    exports, imports = set(), {}
    for line in open(path, encoding="utf-8"):
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        kind, name = line.split(None, 1)
        if kind == "export":
            exports.add(name)
        else:
            imports.setdefault(kind.lower(), set()).add(name)
    return exports, imports


def main():
    objdump, dll, listing = sys.argv[1:4]
    got_exports, got_imports = tables(objdump, dll)
    want_exports, want_imports = expected(listing)
    faults = []
    faults += [f"export missing: {n}" for n in sorted(want_exports - got_exports)]
    faults += [f"export not in the list: {n}" for n in sorted(got_exports - want_exports)]
    for lib, names in sorted(got_imports.items()):
        if lib not in want_imports:
            faults.append(f"imports from a DLL not in the list: {lib} ({', '.join(sorted(names))})")
        elif "*" not in want_imports[lib]:
            faults += [f"import not in the list: {lib} {n}" for n in sorted(names - want_imports[lib])]
    for lib, names in sorted(want_imports.items()):
        if "*" in names:
            continue
        faults += [f"import missing: {lib} {n}" for n in sorted(names - got_imports.get(lib, set()))]
    for lib in sorted(got_imports):
        print(f"{lib}: {len(got_imports[lib])} names")
    print(f"exports: {', '.join(sorted(got_exports))}")
    for f in faults:
        print("FAIL:", f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
