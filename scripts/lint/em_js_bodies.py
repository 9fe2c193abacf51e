#!/usr/bin/env python3
"""Prints the JavaScript of a C++ file's EM_JS and EM_ASYNC_JS blocks, each as a function of its
name and parameters, on the lines where it stands in the file (the rest blank), so that ESLint reads
them as the page runs them and its findings point at the C++ file's own lines.
Usage: scripts/lint/em_js_bodies.py FILE.cpp"""

import glob
import os
import re
import sys

START = re.compile(r"^(EM_JS|EM_ASYNC_JS)\(\s*[^,]+,\s*(\w+),\s*\(([^)]*)\),\s*\{", re.M)


def parameter(declaration):
    """The name of a C parameter ("const char* path" is path)."""
    names = re.findall(r"\w+", declaration)
    return names[-1] if names else ""


def body_end(text, at):
    """Where the body that opens just before `at` closes: its braces counted, strings and comments
    skipped."""
    depth = 1
    while at < len(text):
        c = text[at]
        if c in "'\"`":
            at += 1
            while at < len(text) and text[at] != c:
                at += 2 if text[at] == "\\" else 1
        elif text.startswith("//", at):
            at = text.find("\n", at)
        elif text.startswith("/*", at):
            at = text.find("*/", at) + 1
        elif c == "{":
            depth += 1
        elif c == "}":
            depth -= 1
            if depth == 0:
                return at
        at += 1
    raise SystemExit("em_js_bodies: a block's body does not close")


def library():
    text = ""
    for script in sorted(glob.glob(os.path.join(os.path.dirname(__file__), "..", "..", "hosts/web/bridge/*.js"))):
        text += open(script, encoding="utf-8").read()
    return text


def main(path):
    text = open(path, encoding="utf-8").read()
    lines = [""] * (text.count("\n") + 1)
    names_made = []
    for block in START.finditer(text):
        kind, name, parameters = block.groups()
        names_made.append(name)
        end = body_end(text, block.end())
        names = ", ".join(p for p in (parameter(d) for d in parameters.split(",")) if p)
        function = f"{'async ' if kind == 'EM_ASYNC_JS' else ''}function {name}({names}) {{{text[block.end():end]}}}"
        first = text.count("\n", 0, block.end())  # the line of the body's opening brace
        for offset, line in enumerate(function.split("\n")):
            lines[first + offset] = line
    # Each is called from the C++, which ESLint does not see; each calls what the bridge's scripts
    # define (hosts/web/bridge/*.js, the page's JavaScript library).
    if names_made:
        lines.append("/* exported " + ", ".join(names_made) + " */")
    defined = sorted(set(re.findall(r"^\s*(?:async\s+)?function\s+(bridge\w+)\s*\(", library(), re.M)))
    bodies = "\n".join(lines)
    defined = [name for name in defined if re.search(r"\b" + name + r"\b", bodies)]
    if defined:
        lines.append("/* global " + ", ".join(defined) + " */")
    sys.stdout.write("\n".join(lines))


if __name__ == "__main__":
    if len(sys.argv) != 2 or sys.argv[1] in ("-h", "--help"):
        print(__doc__)
        sys.exit(0 if len(sys.argv) == 2 else 2)
    main(sys.argv[1])
