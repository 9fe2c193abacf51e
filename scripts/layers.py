#!/usr/bin/env python3
"""The table of layers, and its check: every folder that holds C++ has its rule (what its files may
include, what its CMake targets may link, the namespaces its files declare); a folder with no rule,
an include or a link outside its rule, or a namespace that is not its folder's, fails.

Usage: scripts/layers.py [--root DIR] [--links FILE]... [--help]
  --root DIR    the tree to check (default: the one this script is in)
  --links FILE  a build's layer-links.txt (written by every configure, cmake/layer_links.cmake); each
                is checked. Without one, only the includes and the namespaces are.
scripts/check-layers.sh runs it over the configured builds."""

import fnmatch
import os
import re
import sys

# Calls go down only. Each rule: the folder (or the files, by glob, of a folder) it covers; the
# folders (or globs) its files may include, besides themselves; the libraries from outside the tree
# its targets may link ("*": any); the namespaces its files may declare at their top ("": none, only
# anonymous ones or none at all; "*": any of their own). A target may link the targets of the folders
# its folder may include. The most specific rule that names a file or folder is its rule.
LAYERS = [
    "base",
    "machine",
    "hosts/common",
    "script",
    "services",
    "fonttext",
    "widgets",
    "mouse",
    "accounts",
    "shell",
]

RULES = [
    # (covers, may include, may link from outside, namespaces)
    ("base", [], [], ["brenix"]),
    ("machine", ["base"], [], ["brenix::machine", "brenix::machine::keys"]),
    ("hosts/common", ["base", "machine"], ["PkgConfig::PNG"], ["brenix::hosts"]),
    # The replay script, its recorder and a recording's heading: what every host and program records
    # and replays in, on the emulated PC's keys, mouse and clock alone.
    ("script", ["base", "machine"], [], ["brenix::script"]),
    ("hosts/replay", ["base", "machine", "hosts/common", "script"], ["GIF::GIF"], ["brenix::replay"]),
    ("hosts/window", ["base", "machine", "hosts/common"],
     ["SDL2::SDL2", "X11::X11", "PkgConfig::WAYLAND_CLIENT"], ["brenix::window"]),
    ("hosts/web", ["base", "machine", "hosts/common", "hosts/web/bridge"], [], ["brenix::web"]),
    # Every call between the C++ and the browser: a leaf, which includes and links nothing of ours.
    ("hosts/web/bridge", [], [], ["brenix::page"]),
    # The standard library's gaps in the page's build, included by every file of it.
    ("base/compat_browser", [], [], ["std"]),
    ("services", ["base", "machine"], [], ["brenix", "brenix::console"]),
    # Whether a file is a label font, for the shell and for the tools alike.
    ("fonttext/font_check.*", ["base"], [], ["brenix"]),
    ("fonttext", ["base", "machine", "services", "fonttext/font_check.*"], [], ["brenix"]),
    ("widgets", ["base", "machine", "services", "fonttext"], [], ["brenix"]),
    ("mouse", ["base", "machine", "services"], [], ["brenix"]),
    # The account file itself stands on base alone (and, in the page, on the sodium stand-in below, as
    # it does on libsodium natively); the login's use of it (accounts.*) on the services.
    ("accounts", ["base", "accounts/browser_sodium"], ["PkgConfig::SODIUM"], ["brenix"]),
    ("accounts/accounts.*", ["base", "machine", "services", "accounts"], [], ["brenix"]),
    # libsodium's password calls as the page answers them: its C interface, on base alone.
    ("accounts/browser_sodium", ["base"], [], ["brenix", ""]),
    ("shell", ["base", "machine", "services", "fonttext", "widgets", "mouse", "accounts"], [], ["brenix"]),
    # The code the programs share: the shell run on a host. The only place, with the mains, that
    # knows both the hosts and the shell; the player's links of a recording are compressed with zlib.
    ("apps/run", LAYERS + ["hosts/replay", "hosts/window", "hosts/web"], ["ZLIB::ZLIB"], ["brenix::run"]),
    ("apps", LAYERS + ["hosts/replay", "hosts/window", "hosts/web", "apps/run"], [], [""]),
    ("tools/fontsource", ["base"], [], ["brenix::fontsource"]),
    ("tools/gencharset", ["base", "tools/fontsource"], [], [""]),
    ("tools/mkqbf", ["base", "tools/fontsource", "fonttext/font_check.*"], [], ["brenix::mkqbf"]),
    ("tools/mkicon", ["base"], ["PkgConfig::PNG"], [""]),
    ("tools/brenix-passwd", ["base", "accounts"], [], ["brenix::passwd"]),
    # The tests, the benchmarks and the fuzz targets stand above everything they check. Of one
    # another's files, the benchmarks and the fuzz targets take only the tests' helpers (tests/support,
    # tests/gui), and the tests only the fuzz targets' entry points, to run them over kept findings.
    ("tests", LAYERS + ["hosts", "apps/run", "tools", "fuzz/targets.h", "tests"], ["*"], ["*"]),
    ("bench", LAYERS + ["hosts", "apps/run", "tests/support", "tests/gui"], ["*"], ["brenix::bench", ""]),
    ("fuzz", LAYERS + ["hosts", "apps/run", "tools/mkqbf", "tools/brenix-passwd", "tools/fontsource", "tests/support"],
     ["*"], ["brenix::fuzz"]),
]

# Browser-only files of any folder (base's *_browser.cpp, the files of a browser_* or *_browser
# folder such as the sodium stand-in) may use the page's bridge as they would a system header.
BROWSER_FILES = "*_browser.*"
BROWSER_FOLDERS = ("browser_*", "*_browser")
BRIDGE_FOLDER = "hosts/web/bridge"
BRIDGE_TARGET = "brenix_page_bridge"

# Links that go against the table today, each with the reason it stays for now (none at present).
TEMPORARY_LINKS = {}
# Files whose namespace goes against their folder's rule today, each with the reason (none at present).
TEMPORARY_NAMESPACES = {}

SOURCE = re.compile(r".*\.(h|cpp)$")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
OPEN = re.compile(r"^namespace\s+([A-Za-z_][\w:]*)?\s*\{")
CLOSE = re.compile(r"^\}\s*//\s*namespace")


def glob_match(path, pattern):
    """A path against a folder ("a/b": the folder and all below it) or a file glob ("a/b*.h")."""
    if any(c in pattern for c in "*?["):
        folder, name = os.path.split(pattern)
        return os.path.dirname(path) == folder and fnmatch.fnmatch(os.path.basename(path), name)
    return path == pattern or path.startswith(pattern + "/")


def specificity(pattern):
    return (pattern.count("/"), any(c in pattern for c in "*?["))


def rule_of(path):
    """The most specific rule that covers a file (or a folder, given as 'folder/')."""
    best = None
    for rule in RULES:
        if glob_match(path, rule[0]) and (best is None or specificity(rule[0]) > specificity(best[0])):
            best = rule
    return best


def browser_only(path):
    """Whether a file is the browser's alone, by its name or a folder's."""
    folders = os.path.dirname(path).split("/")
    return fnmatch.fnmatch(os.path.basename(path), BROWSER_FILES) or any(
        fnmatch.fnmatch(folder, pattern) for folder in folders for pattern in BROWSER_FOLDERS)


def may_include(rule, path, target):
    if rule_of(target) is rule:
        return True
    if browser_only(path) and glob_match(target, BRIDGE_FOLDER):
        return True
    return any(glob_match(target, allowed) for allowed in rule[1])


def describe(rule):
    return " ".join(rule[1]) or "nothing but its own folder"


def sources(root):
    skip = {"build", ".git", "node_modules"}
    for folder, folders, files in os.walk(root):
        folders[:] = sorted(f for f in folders if f not in skip and not f.startswith("."))
        for name in sorted(files):
            if SOURCE.match(name):
                yield os.path.relpath(os.path.join(folder, name), root)


def resolve(root, path, included):
    """What an include names, as a path of the tree: beside the file, in tests/ (the test helpers'
    folder) for the tests and benchmarks, else from the top (generated files too: base/version.h)."""
    beside = os.path.normpath(os.path.join(os.path.dirname(path), included))
    if os.path.exists(os.path.join(root, beside)):
        return beside
    if path.startswith(("tests/", "bench/")) and os.path.exists(os.path.join(root, "tests", included)):
        return os.path.join("tests", included)
    return os.path.normpath(included)


def namespaces(lines):
    """The namespaces a file opens at its top (None for an anonymous one)."""
    found = []
    depth = 0
    for line in lines:
        opened = OPEN.match(line)
        if opened:
            if depth == 0:
                found.append(opened.group(1))
            depth += 1
        elif CLOSE.match(line) and depth > 0:
            depth -= 1
    return found


def check_files(root, faults):
    folders_without_rule = set()
    count = 0
    for path in sources(root):
        count += 1
        rule = rule_of(path)
        if rule is None:
            folders_without_rule.add(os.path.dirname(path) or ".")
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
            lines = source.read().splitlines()
        for number, line in enumerate(lines, 1):
            found = INCLUDE.match(line)
            if not found:
                continue
            target = resolve(root, path, found.group(1))
            if not may_include(rule, path, target):
                faults.append(f'{path}:{number} includes "{found.group(1)}", against its layer '
                              f"({rule[0]} may include: {describe(rule)})")
        allowed = rule[3]
        for name in namespaces(lines):
            if name is None or "*" in allowed:
                continue
            if name in allowed:
                continue
            exception = TEMPORARY_NAMESPACES.get(path)
            if exception and exception[0] == name:
                continue
            shown = " or ".join(a or "none (anonymous only)" for a in allowed)
            faults.append(f"{path} declares namespace {name}, not its folder's ({rule[0]}: {shown})")
    for folder in sorted(folders_without_rule):
        faults.append(f"{folder}/ holds C++ but has no rule in the table of layers (scripts/layers.py): "
                      "give it one")
    return count


def link_name(item):
    """A linked item without its generator expression ($<LINK_ONLY:x> is x)."""
    while item.startswith("$<") and item.endswith(">"):
        item = item[2:-1].split(":", 1)[-1]
    return item


def check_links(root, links_file, faults):
    build = os.path.dirname(links_file) or "."
    targets = {}
    with open(links_file, encoding="utf-8") as table:
        for line in table:
            name, kind, folder, files, linked = (line.rstrip("\n").split("\t") + [""] * 5)[:5]
            targets[name] = (kind, folder, [f for f in files.split(";") if f], [i for i in linked.split(";") if i])
    if not targets:
        faults.append(f"{links_file} names no target: configure the build again")
        return 0

    def home(name):
        """Where a target lives: the folder of its first source of the tree, else its CMake folder."""
        kind, folder, files, _ = targets[name]
        for source in files:
            full = source if os.path.isabs(source) else os.path.join(folder, source)
            relative = os.path.relpath(os.path.normpath(full), root)
            if not relative.startswith(("..", "build/", "$<")):
                return relative
        relative = os.path.relpath(folder, root)
        return "." if relative == "." else relative + "/"

    for name in sorted(targets):
        where = home(name)
        if where == ".":
            continue  # the options every target takes
        rule = rule_of(where)
        if rule is None:
            faults.append(f"{build}: target {name} ({where}) has no rule in the table of layers (scripts/layers.py)")
            continue
        for linked in dict.fromkeys(link_name(item) for item in targets[name][3]):
            if linked in targets:
                other = home(linked)
                if other == ".":
                    continue
                if may_include(rule, where, other + "_" if other.endswith("/") else other):
                    continue
                if linked == BRIDGE_TARGET and any(
                        browser_only(os.path.relpath(os.path.join(targets[name][1], f), root))
                        for f in targets[name][2]):
                    continue  # a target with browser-only files: they call the page through the bridge
                if (name, linked) in TEMPORARY_LINKS:
                    continue
                faults.append(f"{build}: target {name} ({rule[0]}) links {linked} ({os.path.dirname(other) or other}), "
                              f"against its layer ({rule[0]} may link the targets of: {describe(rule)})")
            elif "*" not in rule[2] and linked not in rule[2] and not linked.startswith("-"):
                outside = " ".join(rule[2]) or "none"
                faults.append(f"{build}: target {name} ({rule[0]}) links {linked} from outside the tree "
                              f"({rule[0]} may link from outside: {outside})")
    return len(targets)


def main(arguments):
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    links = []
    while arguments:
        argument = arguments.pop(0)
        if argument in ("-h", "--help"):
            print(__doc__)
            return 0
        if argument in ("--root", "--links") and arguments:
            value = arguments.pop(0)
            if argument == "--root":
                root = os.path.abspath(value)
            else:
                links.append(value)
            continue
        print(f"check-layers: unknown argument '{argument}' (see --help)", file=sys.stderr)
        return 2
    faults = []
    files = check_files(root, faults)
    counted = []
    for links_file in links:
        if not os.path.exists(links_file):
            print(f"check-layers: {links_file} is missing: configure that build first", file=sys.stderr)
            return 2
        counted.append(f"{check_links(root, links_file, faults)} targets of {links_file}")
    for fault in faults:
        print(f"check-layers: {fault}", file=sys.stderr)
    checked = f"{files} files" + "".join(", " + c for c in counted)
    if faults:
        print(f"check-layers: {len(faults)} fault{'s' if len(faults) > 1 else ''} in {checked}", file=sys.stderr)
        return 1
    print(f"check-layers: {checked}: every include and link goes down, every namespace is its folder's")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
