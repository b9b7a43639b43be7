#!/usr/bin/env python3
"""Checks a built wrenmail.dll's export and import tables against the export
table (lib/frame/export_table.h), as `objdump -p` reads them from the file.

Programs bind by ordinal, so every name must sit at its ordinal, the unused
ordinals must stay empty, the two names of the last-message function must
lead to one address, and a 32-bit DLL must export the names undecorated
(callers ask GetProcAddress for "smtp_Version", not "_smtp_Version" or
"smtp_Version@0"). The DLL may import only from the system's own DLLs: a
user's machine has no MinGW runtime beside it. Each function it imports must
be one that system DLL exports, as Wine's build of it has them (SYSTEM_DIR,
Wine's x86_64-windows folder): that is the check for the 32-bit DLL, which
cannot be loaded here, that no import is missing where it will be loaded.

usage: check_exports.py OBJDUMP DLL EXPORT_TABLE_H SYSTEM_DIR
       check_exports.py --ordinal-imports OBJDUMP PROGRAM
The second form checks that a program imports from wrenmail.dll by ordinal
only, as the DLL's first callers do.
"""
import os
import re
import subprocess
import sys

UNUSED = {1, 61} | set(range(38, 51))
SYSTEM_DLLS = {"kernel32.dll", "msvcrt.dll", "ws2_32.dll", "wsock32.dll", "user32.dll", "gdi32.dll",
               "advapi32.dll", "bcrypt.dll", "ntdll.dll"}
NUMBERED_NAMES = 81
# Wine here has only its 64-bit system DLLs. A 32-bit import of one of these
# names exists only in the 32-bit DLL (msvcrt's 32-bit setjmp), so the 64-bit
# folder cannot vouch for it.
ONLY_32_BIT = {"msvcrt.dll": {"_setjmp3"}}


def read_table(path):
    """{name: ordinal}, {alias: target}, set of extension names."""
    names, aliases, extensions = {}, {}, set()
    text = open(path, encoding="utf-8").read()
    for kind, args in re.findall(r"X_(EXPORT|ALIAS|EXTENSION)\((\d+,[^)]*)\)", text):
        parts = [p.strip() for p in args.split(",")]
        ordinal, name = int(parts[0]), parts[1]
        if name in names:
            raise SystemExit(f"{path}: {name} listed twice")
        names[name] = ordinal
        if kind == "ALIAS":
            aliases[name] = parts[2]
        if kind == "EXTENSION":
            extensions.add(name)
    return names, aliases, extensions


def objdump_p(objdump, path):
    return subprocess.run([objdump, "-p", path], check=True, capture_output=True, text=True).stdout


def exported_names(out, base=0):
    """{name: ordinal} from the name table of objdump -p's output."""
    table = out.split("[Ordinal/Name Pointer] Table", 1)
    if len(table) != 2:
        return {}
    return {name: int(index) + base for index, name in re.findall(r"^\s*\[\s*(\d+)\] (\S+)\s*$", table[1], re.M)}


def imported_functions(out):
    """{DLL name: [the last column of each row]}: a function's name, or <none>
    when it is imported by ordinal alone."""
    imports = {}
    for dll_name, block in re.findall(r"^\s*DLL Name: (\S+)\n(.*?)\n\s*\n", out, re.M | re.S):
        rows = block.splitlines()[1:]  # the column heads first
        imports[dll_name] = [row.split()[-1] for row in rows if row.strip()]
    return imports


def read_dll(objdump, dll):
    """{ordinal: rva}, {name: ordinal}, {imported DLL name: [functions]}."""
    out = objdump_p(objdump, dll)
    base_match = re.search(r"^Ordinal Base\s+(\d+)", out, re.M)
    if base_match is None:
        raise SystemExit(f"{dll}: no export table")
    addresses = {}
    for ordinal, rva in re.findall(r"^\s*\[\s*\d+\] \+base\[\s*(\d+)\] ([0-9a-f]+) Export RVA", out, re.M):
        addresses[int(ordinal)] = int(rva, 16)
    return addresses, exported_names(out, int(base_match.group(1))), imported_functions(out)


def missing_imports(imports, system_dir):
    """Faults for every imported function its system DLL does not export."""
    faults = []
    for dll_name, functions in imports.items():
        path = os.path.join(system_dir, dll_name.lower())
        if not os.path.exists(path):
            faults.append(f"imports from {dll_name}, which {system_dir} does not hold")
            continue
        # Wine's system DLLs are 64-bit, so the 64-bit objdump reads them.
        known = set(exported_names(objdump_p("x86_64-w64-mingw32-objdump", path)))
        known |= ONLY_32_BIT.get(dll_name.lower(), set())
        for function in functions:
            if function not in known:
                faults.append(f"imports {function} from {dll_name}, which does not export it")
    return faults


def check_ordinal_imports(objdump, program):
    imports = imported_functions(objdump_p(objdump, program))
    rows = next((functions for name, functions in imports.items() if name.lower() == "wrenmail.dll"), None)
    if rows is None:
        print(f"{program}: imports nothing from wrenmail.dll", file=sys.stderr)
        return 1
    by_name = [function for function in rows if function != "<none>"]
    if by_name:
        print(f"{program}: imports by name: {', '.join(by_name)}", file=sys.stderr)
        return 1
    print(f"{program}: {len(rows)} functions imported from wrenmail.dll, all by ordinal")
    return 0


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "--ordinal-imports":
        return check_ordinal_imports(sys.argv[2], sys.argv[3])
    if len(sys.argv) != 5:
        raise SystemExit(__doc__)
    objdump, dll, header, system_dir = sys.argv[1:]
    want, aliases, extensions = read_table(header)
    addresses, got, imports = read_dll(objdump, dll)
    faults = []

    numbered = [n for n in want if n not in extensions]
    if len(numbered) != NUMBERED_NAMES:
        faults.append(f"the table has {len(numbered)} numbered names, not {NUMBERED_NAMES}")
    for name, ordinal in sorted(want.items(), key=lambda item: item[1]):
        if name not in got:
            faults.append(f"{name} is not exported by name")
        elif got[name] != ordinal:
            faults.append(f"{name} is at ordinal {got[name]}, not {ordinal}")
        if name in extensions and ordinal <= 96:
            faults.append(f"extension {name} has ordinal {ordinal} inside the numbered range")
    for name in sorted(set(got) - set(want)):
        faults.append(f"{name} is exported but not in the table (ordinal {got[name]})")
    for name in got:
        if "@" in name or name.startswith("_"):
            faults.append(f"{name} is exported decorated")
    for ordinal in sorted(UNUSED & set(addresses)):
        faults.append(f"unused ordinal {ordinal} is taken")
    used = set(want.values())
    for ordinal in sorted(set(addresses) - used):
        faults.append(f"ordinal {ordinal} is exported but not in the table")
    for alias, target in aliases.items():
        a, t = addresses.get(want[alias]), addresses.get(want[target])
        if a is None or a != t:
            faults.append(f"{alias} ({want[alias]}) and {target} ({want[target]}) are not one function")
    for name in imports:
        if name.lower() not in SYSTEM_DLLS:
            faults.append(f"imports from {name}, which is not a system DLL")
    faults += missing_imports(imports, system_dir)

    for fault in faults:
        print(f"{dll}: {fault}", file=sys.stderr)
    if faults:
        return 1
    count = sum(len(functions) for functions in imports.values())
    print(f"{dll}: {len(got)} names at their ordinals; imports {count} functions, all present,"
          f" from {', '.join(imports)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
