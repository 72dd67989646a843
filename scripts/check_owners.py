#!/usr/bin/env python3
"""One owner per variable: fails when a file writes a variable another module declares.

A variable declared `extern` in a header belongs to that header's module. A module is a
header and the sources of the same stem (`Ring.h`, `Ring.cpp`), plus the sources that
EXTRA_FILES joins to it (a module whose code is spread over several files). Only the module's
files may write the variable; every other file calls one of the owner's functions.

A write is an assignment or compound assignment, ++ or --, a write to an element or a member
(`V[i] = `, `V.x.y += `, `V.x++`), a call of a member function that is not known to be
read-only (`V.clear()`, `V.x.append(...)`), the first argument of memset / memcpy / memmove /
std::fill / std::fill_n / std::swap, and a non-const reference bound to it (`auto& r = V`).
Declarations of the same name elsewhere (a parameter, a member `.V`, `s->V`, `ns::V`) are
not the variable.

Usage: check_owners.py [--root DIR] [DIR ...]   (default: the repository's src/)
Prints one line per write, file:line: what, and exits 1 when there is any.
"""

import argparse
import os
import re
import sys

# Sources that belong to a header's module although their stem differs.
# A module with a pixel half keeps its state in the core and lets its pixel
# half (in vantrel_pixels) write it too: they are one module in two libraries.
EXTRA_FILES = {
    "src/app/Unit1.h": ["src/app/Unit1Events.cpp", "src/app/Unit1Ticks.cpp"],
    "src/gfx/GfxLayer.h": ["src/gfx/GfxState.cpp"],
    "src/screen/CellCanvas.h": ["src/screen/CellRecords.cpp", "src/screen/CanvasPixels.cpp"],
    "src/screen/Fonts.h": ["src/screen/FontCells.cpp", "src/screen/FontFaces.cpp"],
    "src/screen/TextLayer.h": ["src/screen/TextPixels.cpp"],
    # The serial room: its interface, both backends and their common part.
    "src/link/SerialLink.h": ["src/link/SerialLinkWin.cpp", "src/link/SerialCommon.h", "src/link/SerialCommon.cpp"],
}

# Member functions of Qt and standard types that do not change their object.
READ_ONLY_METHODS = {
    "at", "arg", "back", "begin", "cbegin", "cend", "compare", "constBegin", "constData",
    "constEnd", "contains", "count", "empty", "end", "endsWith", "front", "height",
    "indexOf", "isEmpty", "isNull", "lastIndexOf", "left", "length", "mid", "right", "size",
    "startsWith", "toHex", "toInt", "toLatin1", "toLocal8Bit", "toStdString", "toUpper",
    "toLower", "toUtf8", "trimmed", "value", "width", "rect", "pixel", "pixelColor",
    "sliced", "convertToFormat", "dotsPerMeterX", "dotsPerMeterY", "constBits", "isDetached", "first", "last", "format", "depth", "bytesPerLine", "constScanLine", "isOpen",
    "family", "pointSize", "pixelSize", "bold", "italic", "key", "state", "error",
    "errorString", "bytesToWrite", "bytesAvailable", "peerAddress", "peerPort",
    "localPort", "socketDescriptor", "portName", "baudRate", "copy", "scaled", "rgb", "red",
    "green", "blue", "name", "isValid", "text", "toString", "chopped", "simplified",
}

ASSIGN_OPS = ("<<=", ">>=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "=")
FIRST_ARG_WRITERS = {"memset", "memcpy", "memmove", "fill", "fill_n", "swap", "qSwap"}

TOKEN = re.compile(
    r"\s*(?:(?P<id>[A-Za-z_]\w*)|(?P<num>\d[\w.']*)"
    r"|(?P<op><<=|>>=|->|\+\+|--|::|[-+*/%&|^!=<>]=|&&|\|\||[-+*/%&|^!=<>~?:;,.()\[\]{}#]))"
)


def strip_code(text):
    """Blanks comments, string and character literals and preprocessor lines, keeping lines."""
    out = []
    i = 0
    n = len(text)
    at_line_start = True
    while i < n:
        c = text[i]
        if at_line_start and c == "#":
            while i < n and text[i] != "\n":
                if text[i] == "\\" and i + 1 < n and text[i + 1] == "\n":
                    out.append(" \n")
                    i += 2
                    continue
                out.append(" ")
                i += 1
            continue
        if c == "\n":
            at_line_start = True
            out.append(c)
            i += 1
            continue
        if not c.isspace():
            at_line_start = False
        if text.startswith("//", i):
            while i < n and text[i] != "\n":
                out.append(" ")
                i += 1
            continue
        if text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("".join("\n" if ch == "\n" else " " for ch in text[i:j]))
            i = j
            continue
        m = re.match(r'R"([^(\s]*)\(', text[i:i + 20])
        if m:
            end = text.find(")" + m.group(1) + '"', i)
            j = n if end < 0 else end + len(m.group(1)) + 2
            out.append("".join("\n" if ch == "\n" else " " for ch in text[i:j]))
            out.append('""')
            i = j
            continue
        if c in "\"'":
            k = i
            while k > 0 and (text[k - 1].isalnum() or text[k - 1] == "'"):
                k -= 1
            if c == "'" and k < i and text[k].isdigit():
                out.append(c)  # a digit separator (1'000), not a character literal (u'x')
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            out.append(c + " " * (j - i - 1) + c)
            i = j + 1
            continue
        out.append(c)
        i += 1
    return "".join(out)


def tokens(code):
    """(kind, text, line) for every token."""
    result = []
    line = 1
    pos = 0
    for m in TOKEN.finditer(code):
        line += code.count("\n", pos, m.start(m.lastgroup))
        pos = m.start(m.lastgroup)
        result.append((m.lastgroup, m.group(m.lastgroup), line))
    return result


# Namespaces that hold declared variables (filled from the headers).
VARIABLE_NAMESPACES = set()

DECL = re.compile(r"\bextern\s+(?!\"C\")([^;()]*?);", re.S)


def declared_variables(header_code):
    """Names of the variables a header declares extern (not const ones, not functions)."""
    names = []
    # The namespace a declaration sits in: `ns::V` elsewhere is V.
    for m in re.finditer(r"\bnamespace\s+(\w+)\s*\{", header_code):
        body_start = m.end()
        depth, j = 1, body_start
        while j < len(header_code) and depth:
            depth += {"{": 1, "}": -1}.get(header_code[j], 0)
            j += 1
        if DECL.search(header_code[body_start:j]):
            VARIABLE_NAMESPACES.add(m.group(1))
    for m in DECL.finditer(header_code):
        decl = " ".join(m.group(1).split())
        if re.match(r"(const|constexpr)\b", decl) or re.search(r"\*\s*const\b", decl):
            continue
        decl = re.sub(r"\[[^\]]*\]", "", decl)  # array bounds
        decl = re.sub(r"<[^<>]*(<[^<>]*>[^<>]*)*>", "", decl)  # template arguments
        parts = decl.split(",")
        first = re.findall(r"[A-Za-z_]\w*", parts[0])
        if len(first) < 2:
            continue
        names.append(first[-1])
        for p in parts[1:]:
            ids = re.findall(r"[A-Za-z_]\w*", p)
            if ids:
                names.append(ids[-1])
    return names


def skip_brackets(toks, i, open_, close):
    """Index after the bracket that closes the one at toks[i]."""
    depth = 0
    while i < len(toks):
        t = toks[i][1]
        if t == open_:
            depth += 1
        elif t == close:
            depth -= 1
            if depth == 0:
                return i + 1
        i += 1
    return i


def write_at(toks, i):
    """What write toks[i] (a variable's name) takes part in, or None."""
    prev = toks[i - 1][1] if i > 0 else ""
    prev2 = toks[i - 2][1] if i > 1 else ""
    if prev in (".", "->"):
        return None  # a member of something else
    if prev == "::" and i > 1 and toks[i - 2][0] == "id" and toks[i - 2][1] not in VARIABLE_NAMESPACES:
        return None  # another namespace's or class's name
    if prev in ("++", "--"):
        return prev
    j = i + 1
    member = ""
    while j < len(toks):
        t = toks[j][1]
        if t == "[":
            j = skip_brackets(toks, j, "[", "]")
            member += "[]"
        elif t in (".", "->") and j + 1 < len(toks) and toks[j + 1][0] == "id":
            member += t + toks[j + 1][1]
            j += 2
        else:
            break
    nxt = toks[j][1] if j < len(toks) else ""
    if nxt in ASSIGN_OPS:
        return nxt + (" (member " + member + ")" if member else "")
    if nxt in ("++", "--"):
        return nxt
    if nxt == "(" and member:
        method = re.split(r"\.|->", member)[-1]
        if "->" in member or method in READ_ONLY_METHODS:
            return None  # a call through a pointer changes the pointee, not the variable
        if method[:1].isupper():
            return None  # a hook table's entry (Window.Beep(...)): the house names its own members so
        return "call " + member + "()"
    if prev == "&" and prev2 in ("(", ",", "=", "return", "{", ""):
        return "address taken"
    # The first argument of a function that writes through it.
    if prev == "(" and i > 1 and toks[i - 2][1] in FIRST_ARG_WRITERS:
        return toks[i - 2][1] + "()"
    # A non-const reference bound to it: `T& r = V`.
    if prev == "=" and i > 2 and toks[i - 2][0] == "id" and toks[i - 3][1] == "&":
        k = i - 4
        while k >= 0 and toks[k][1] not in (";", "{", "}", "(", ","):
            if toks[k][1] == "const":
                return None
            k -= 1
        return "non-const reference " + toks[i - 2][1]
    return None


def module_of(path, extra):
    d, base = os.path.split(path)
    stem = os.path.splitext(base)[0]
    return extra.get(path, os.path.join(d, stem))


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    ap.add_argument("dirs", nargs="*", default=["src"])
    args = ap.parse_args(argv)
    root = os.path.abspath(args.root)
    files = []
    for d in args.dirs:
        for dirpath, _, names in os.walk(os.path.join(root, d)):
            for name in sorted(names):
                if name.endswith((".cpp", ".h")):
                    files.append(os.path.relpath(os.path.join(dirpath, name), root).replace(os.sep, "/"))
    files.sort()
    extra = {}
    for header, sources in EXTRA_FILES.items():
        for s in sources:
            extra[s] = os.path.splitext(header)[0]
    code = {}
    for f in files:
        with open(os.path.join(root, f), encoding="utf-8", errors="replace") as fh:
            code[f] = strip_code(fh.read())
    owner = {}
    for f in files:
        if f.endswith(".h"):
            for name in declared_variables(code[f]):
                owner.setdefault(name, module_of(f, extra))
    faults = []
    for f in files:
        mine = module_of(f, extra)
        toks = tokens(code[f])
        for i, (kind, text, line) in enumerate(toks):
            if kind != "id" or text not in owner or owner[text] == mine:
                continue
            what = write_at(toks, i)
            if what:
                faults.append(f"{f}:{line}: writes {text} ({what}), owned by {owner[text]}")
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} writes of another module's variable", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
