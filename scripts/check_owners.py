#!/usr/bin/env python3
"""One owner per variable: fails when a file writes a variable another module declares.

A variable declared `extern` in a header belongs to that header's module. A module is a
header and the sources of the same stem (`Ring.h`, `Ring.cpp`), plus the files that
EXTRA_FILES joins to it (a module whose code is spread over several files). Only the module's
files may write the variable; every other file calls one of the owner's functions.

A write is an assignment or compound assignment, ++ or --, a write to an element or a member
(`V[i] = `, `V.x.y += `, `V.x++`), a call of a member function that is not known to be
read-only (`V.clear()`, `V.x.append(...)`; a class of the project's headers answers for its own
members: an entry of a hook table and a const member function are reads), an argument that
memset / memcpy / std::fill / std::swap and the like write through, the address taken, a
non-const reference bound to it (`auto& r = V`, `for (T& r : V)`), the variable passed to a
non-const reference parameter of a function that is not its module's, and a definition of
the name at file scope in another module's file.
Other things of the same name (a parameter, a local that hides it, a member `.V`, `s->V`,
`ns::V`) are not the variable; a hiding name at file scope is reported as a definition.

Usage: check_owners.py [--root DIR] [FOLDER ...]   (default: the repository, src/ and tools/)
Prints one line per write, file:line: what, and exits 1 when there is any. The tests and the
benchmarks are not checked: they set up the state they drive.
"""

import argparse
import os
import re
import sys

# Files that belong to a header's module although their stem differs. A module with a pixel
# half keeps its state in the core and has a second header for what the pixel library
# (vantrel_pixels) defines: one module in two libraries, each header of one library, both
# halves the owner.
EXTRA_FILES = {
    "src/app/Unit1.h": ["src/app/Unit1Events.cpp", "src/app/Unit1Ticks.cpp"],
    "src/gfx/GfxState.h": ["src/gfx/GfxLayer.h", "src/gfx/GfxLayer.cpp"],
    "src/screen/Fonts.h": ["src/screen/FontCells.cpp", "src/screen/FontFaces.h", "src/screen/FontFaces.cpp"],
    # The text layer, its bitmap, and the canvas that records its cells and draws the bitmap.
    "src/screen/TextLayer.h": ["src/screen/TextPixels.h", "src/screen/TextPixels.cpp", "src/screen/CellCanvas.h",
                               "src/screen/CellRecords.cpp", "src/screen/CanvasPixels.h",
                               "src/screen/CanvasPixels.cpp"],
    # The serial room: its interface, both backends and their common part.
    "src/link/SerialLink.h": ["src/link/SerialLinkWin.cpp", "src/link/SerialCommon.h", "src/link/SerialCommon.cpp"],
}

# Member functions of Qt and standard types that do not change their object.
READ_ONLY_METHODS = {
    "arg", "at", "back", "baudRate", "begin", "blue", "bold", "bytesAvailable", "bytesPerLine",
    "bytesToWrite", "cbegin", "cend", "chopped", "compare", "constBegin", "constBits", "constData",
    "constEnd", "constScanLine", "contains", "convertToFormat", "copy", "count", "depth",
    "dotsPerMeterX", "dotsPerMeterY", "empty", "end", "endsWith", "error", "errorString", "family",
    "first", "format", "front", "green", "height", "indexOf", "isDetached", "isEmpty", "isNull",
    "isOpen", "isValid", "italic", "key", "last", "lastIndexOf", "left", "length", "localPort",
    "mid", "name", "peerAddress", "peerPort", "pixel", "pixelColor", "pixelSize", "pointSize",
    "portName", "rect", "red", "rgb", "right", "scaled", "simplified", "size", "sliced",
    "socketDescriptor", "startsWith", "state", "text", "toHex", "toInt", "toLatin1", "toLocal8Bit",
    "toLower", "toStdString", "toString", "toUpper", "toUtf8", "trimmed", "value", "width",
}

ASSIGN_OPS = ("<<=", ">>=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "=")
# Words that may stand right before a name in an expression.
EXPRESSION_KEYWORDS = {"return", "case", "throw", "delete", "sizeof", "else", "do", "co_return", "co_yield",
                       "new", "not", "and", "or"}

# Standard functions that write through an argument: its index.
WRITTEN_ARGUMENTS = {
    "memset": {0}, "memcpy": {0}, "memmove": {0}, "strcpy": {0}, "strncpy": {0}, "fill": {0},
    "fill_n": {0}, "iota": {0}, "exchange": {0}, "swap": {0, 1}, "qSwap": {0, 1}, "copy": {2},
    "copy_n": {2}, "copy_backward": {2}, "transform": {2}, "generate": {0}, "sort": {0},
}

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
    """(name, type) of the variables a header declares extern (not const ones, not functions)."""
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
        type_name = first[-2]
        pointer = "*" in parts[0]
        names.append((first[-1], None if pointer else type_name))
        for p in parts[1:]:
            ids = re.findall(r"[A-Za-z_]\w*", p)
            if ids:
                names.append((ids[-1], None if "*" in p or pointer else type_name))
    return names


def class_members(header_code):
    """For each struct or class a header defines: the members a call of does not change it
    (function pointers, std::function members, const member functions)."""
    classes = {}
    for m in re.finditer(r"\b(?:struct|class)\s+(\w+)[^;{(]*\{", header_code):
        depth, j = 1, m.end()
        while j < len(header_code) and depth:
            depth += {"{": 1, "}": -1}.get(header_code[j], 0)
            j += 1
        body = header_code[m.end():j - 1]
        calls = set(re.findall(r"\(\s*\*\s*(\w+)\s*\)\s*\(", body))
        calls |= set(re.findall(r"std::function\s*<.*?>\s+(\w+)\s*[;={]", body))
        calls |= set(re.findall(r"(\w+)\s*\([^;{}()]*(?:\([^;{}()]*\)[^;{}()]*)*\)\s*const\b", body))
        classes.setdefault(m.group(1), set()).update(calls)
    return classes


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


def enclosing_call(toks, i):
    """(callee, argument index) when toks[i] starts an argument of a call, else (None, -1)."""
    depth = 0
    index = 0
    k = i - 1
    if toks[k][1] not in ("(", ","):
        return None, -1
    while k >= 0:
        t = toks[k][1]
        if t in (")", "]", "}"):
            depth += 1
        elif t in ("(", "[", "{"):
            if depth == 0:
                if t == "(" and k > 0 and toks[k - 1][0] == "id":
                    return toks[k - 1][1], index
                return None, -1
            depth -= 1
        elif t == "," and depth == 0:
            index += 1
        elif t == ";" and depth == 0:
            return None, -1
        k -= 1
    return None, -1


def non_const_reference_before(toks, k):
    """toks[k] is `&` of a declaration `T& name` (or `auto& [a, b]`): true unless it says const."""
    while k >= 0 and toks[k][1] not in (";", "{", "}", "(", ","):
        if toks[k][1] == "const":
            return False
        k -= 1
    return True


NOT_FUNCTIONS = {"if", "for", "while", "switch", "return", "catch", "sizeof", "alignof", "decltype",
                 "static_assert", "defined", "noexcept"}
FUNCTION = re.compile(r"\b(\w+)\s*\(((?:[^;{}()]|\([^;{}()]*\))*)\)\s*(?:const\s*)?(?:override\s*)?(?:noexcept\s*)?[;{]")


def reference_parameters(code):
    """Functions a file declares or defines, each with the places of its non-const reference
    parameters: {name: {index, ...}}."""
    found = {}
    for m in FUNCTION.finditer(code):
        if m.group(1) in NOT_FUNCTIONS:
            continue
        params, depth, start = [], 0, 0
        text = m.group(2)
        for k, c in enumerate(text):
            if c in "<([":
                depth += 1
            elif c in ">)]":
                depth -= 1
            elif c == "," and depth == 0:
                params.append(text[start:k])
                start = k + 1
        params.append(text[start:])
        refs = {k for k, p in enumerate(params)
                if re.search(r"[\w>]\s*&(?!&)", p) and not re.search(r"\bconst\b", p)}
        if refs:
            found.setdefault(m.group(1), set()).update(refs)
    return found


def write_at(toks, i, var_type=None, classes=None, reference_write=None):
    """What write toks[i] (a variable's name) takes part in, or None. reference_write(callee,
    index) tells whether passing the variable there lets another module's function change it."""
    prev = toks[i - 1][1] if i > 0 else ""
    prev2 = toks[i - 2][1] if i > 1 else ""
    if prev in (".", "->"):
        return None  # a member of something else
    if prev == "::" and i > 1 and toks[i - 2][0] == "id" and toks[i - 2][1] not in VARIABLE_NAMESPACES:
        return None  # another namespace's or class's name
    if prev in ("++", "--"):
        return prev
    if i > 0 and toks[i - 1][0] == "id" and prev not in EXPRESSION_KEYWORDS:
        return None  # `int V = 0`: a name of its own that hides the variable (a member, a local)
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
        if "->" in member:
            return None  # a call through a pointer changes the pointee, not the variable
        method = re.split(r"\.|->", member)[-1]
        direct = member.count(".") == 1 and "[" not in member
        known = classes.get(var_type) if classes is not None and var_type else None
        if direct and known is not None:
            # A class of the project: an entry of a hook table or a const member function.
            return None if method in known else "call " + member + "()"
        if method in READ_ONLY_METHODS:
            return None
        return "call " + member + "()"
    if prev == "&" and prev2 in ("(", ",", "=", "return", "{", "", "?", ":"):
        return "address taken"
    # An argument a standard function writes through.
    callee, index = enclosing_call(toks, i)
    if callee in WRITTEN_ARGUMENTS and index in WRITTEN_ARGUMENTS[callee]:
        return callee + "()"
    # Passed whole to a non-const reference parameter of a function not of the owner.
    if callee and nxt in (",", ")") and reference_write and reference_write(callee, index):
        return "non-const reference argument of " + callee + "()"
    # A non-const reference bound to it: `T& r = V`, `auto& [a, b] = V`, `for (T& r : V)`.
    if prev in ("=", ":") and i > 2 and toks[i - 2][0] == "id" and toks[i - 3][1] == "&":
        if non_const_reference_before(toks, i - 4):
            return "non-const reference " + toks[i - 2][1]
    if prev in ("=", ":") and i > 2 and toks[i - 2][1] == "]":
        k = i - 2
        while k >= 0 and toks[k][1] != "[":
            k -= 1
        if k > 0 and toks[k - 1][1] == "&" and non_const_reference_before(toks, k - 2):
            return "non-const structured binding"
    return None


def module_of(path, extra):
    d, base = os.path.split(path)
    stem = os.path.splitext(base)[0]
    return extra.get(path, os.path.join(d, stem))


def file_scope(toks):
    """For each token: whether it lies outside every function and class (namespaces aside)."""
    result = []
    stack = []
    for k, (_, t, _) in enumerate(toks):
        if t == "{":
            stack.append(k >= 1 and (toks[k - 1][1] == "namespace" or
                                     (k >= 2 and toks[k - 2][1] == "namespace")))
        elif t == "}" and stack:
            stack.pop()
        result.append(all(stack))
    return result


def defines(toks, i):
    """toks[i] is the name of a declaration `T V ...;` that is not extern: a definition."""
    if i == 0 or toks[i - 1][0] != "id" or toks[i - 1][1] in EXPRESSION_KEYWORDS:
        return False
    if i + 1 < len(toks) and toks[i + 1][1] not in ("=", ";", "[", "{", ","):
        return False
    k = i - 1
    while k >= 0 and toks[k][1] not in (";", "{", "}"):
        if toks[k][1] == "extern":
            return False
        k -= 1
    return True


def source_files(root, folder):
    files = []
    for dirpath, _, names in os.walk(os.path.join(root, folder)):
        for name in names:
            if name.endswith((".cpp", ".h")):
                files.append(os.path.relpath(os.path.join(dirpath, name), root).replace(os.sep, "/"))
    return sorted(files)


def find_writes(root, folders):
    """Every write of a variable from outside its module, as "file:line: ..." lines, and the
    number of variables found."""
    extra = {}
    for header, sources in EXTRA_FILES.items():
        for s in sources:
            extra[s] = os.path.splitext(header)[0]
    declaring = source_files(root, "src")
    checked = sorted(set(declaring).union(*(source_files(root, d) for d in folders)))
    code = {}
    for f in checked:
        with open(os.path.join(root, f), encoding="utf-8", errors="replace") as fh:
            code[f] = strip_code(fh.read())
    owner, types, classes = {}, {}, {}
    declared_refs = {}  # function name: [(module, reference parameter places)]
    for f in declaring:
        if f.endswith(".h"):
            for name, type_name in declared_variables(code[f]):
                owner.setdefault(name, module_of(f, extra))
                types.setdefault(name, type_name)
            for cls, calls in class_members(code[f]).items():
                classes.setdefault(cls, set()).update(calls)
            for name, refs in reference_parameters(code[f]).items():
                declared_refs.setdefault(name, []).append((module_of(f, extra), refs))
    faults = []
    for f in checked:
        mine = module_of(f, extra)
        toks = tokens(code[f])
        at_file_scope = file_scope(toks)
        own_refs = reference_parameters(code[f])

        def reference_write(callee, index, variable_owner):
            # The file's own functions first (a static helper), then the headers'. A function of
            # the variable's module may change it: that is the owner's function.
            if callee in own_refs:
                return index in own_refs[callee] and mine != variable_owner
            places = declared_refs.get(callee, [])
            if any(module == variable_owner for module, _ in places):
                return False
            return any(index in refs for _, refs in places)

        for i, (kind, text, line) in enumerate(toks):
            if kind != "id" or text not in owner or owner[text] == mine:
                continue
            what = write_at(toks, i, types[text], classes,
                            lambda callee, index, o=owner[text]: reference_write(callee, index, o))
            if not what and at_file_scope[i] and defines(toks, i):
                faults.append(f"{f}:{line}: defines {text}, declared by {owner[text]}")
            elif what:
                faults.append(f"{f}:{line}: writes {text} ({what}), owned by {owner[text]}")
    return faults, len(owner)


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."),
                    help="the tree to check (its src/ declares the variables)")
    ap.add_argument("folders", nargs="*", default=["src", "tools"], help="folders whose files are checked")
    args = ap.parse_args(argv)
    faults, variables = find_writes(os.path.abspath(args.root), args.folders)
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} writes of another module's variable: call a function of the owner instead",
              file=sys.stderr)
        return 1
    print(f"{variables} variables, each written by its own module only")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
