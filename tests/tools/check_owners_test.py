#!/usr/bin/env python3
"""The owner check against its fixture (tests/tools/owners): every line of Writer.cpp marked
"reported" is reported, nothing else is, and the check fails on it."""

import os
import subprocess
import sys

here = os.path.dirname(os.path.abspath(__file__))
fixture = os.path.join(here, "owners")
check = os.path.join(here, "..", "..", "scripts", "check_owners.py")

run = subprocess.run([sys.executable, check, "--root", fixture], capture_output=True, text=True)
reported = set()
for line in run.stdout.splitlines():
    path, number = line.split(":")[:2]
    reported.add((path, int(number)))
expected = set()
for folder in ("src/other", "src/room"):
    for name in sorted(os.listdir(os.path.join(fixture, folder))):
        with open(os.path.join(fixture, folder, name), encoding="utf-8") as fh:
            for number, text in enumerate(fh, 1):
                if "// reported" in text:
                    expected.add((folder + "/" + name, number))

faults = []
if run.returncode != 1:
    faults.append(f"the check exited with {run.returncode}, not 1")
for path, number in sorted(expected - reported):
    faults.append(f"{path}:{number}: a write the check missed")
for path, number in sorted(reported - expected):
    faults.append(f"{path}:{number}: reported, but it is no write of another module's variable")
if not expected:
    faults.append("the fixture marks no line")
for fault in faults:
    print(fault)
print(run.stdout, end="")
sys.exit(1 if faults else 0)
