#!/usr/bin/env python3
"""Holds a man page against its program's --help and --version.

usage: man_pages.py PROGRAM MAN_PAGE
Every option --help lists is described in the page's OPTIONS section and
every option described there is one --help lists; the page's header names
the version --version gives.
"""
import re
import subprocess
import sys

OPTION = re.compile(r"(?<![\w-])(--?[a-z][a-z-]*|/[A-Z])(?![\w-])")


def help_options(program):
    out = subprocess.run([program, "--help"], capture_output=True, text=True, check=True).stdout
    found = set()
    for line in out.splitlines():
        # An option line starts with the option itself; wrapped descriptions
        # start further in, with words.
        m = re.match(r"^ {2}((?:-|/[A-Z]).*?)(?: {2,}|$)", line)
        if m:
            found.update(OPTION.findall(m.group(1)))
    return found


def page_options(page):
    text = open(page, encoding="utf-8").read().replace("\\-", "-")
    m = re.search(r"^\.SH OPTIONS\n(.*?)(?=^\.SH )", text, re.M | re.S)
    if not m:
        sys.exit(f"{page}: no OPTIONS section")
    found = set()
    lines = m.group(1).splitlines()
    for i, line in enumerate(lines):
        if line == ".TP" and i + 1 < len(lines):
            found.update(OPTION.findall(re.sub(r'"[^"]*"', " ", lines[i + 1])))
    return found


def main():
    program, page = sys.argv[1:3]
    listed, described = help_options(program), page_options(page)
    bad = False
    for o in sorted(listed - described):
        print(f"{page}: {o} is in --help but not described in OPTIONS")
        bad = True
    for o in sorted(described - listed):
        print(f"{page}: {o} is described in OPTIONS but not in --help")
        bad = True
    version = subprocess.run([program, "--version"], capture_output=True, text=True, check=True).stdout.split()[-1]
    header = open(page, encoding="utf-8").readline()
    if f"Vantrel {version}\"" not in header:
        print(f"{page}: the header does not name version {version}: {header.strip()}")
        bad = True
    if not listed:
        print(f"{program} --help lists no option")
        bad = True
    if not bad:
        print(f"{page}: {len(listed)} options agree with --help")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
