#!/usr/bin/env python3
"""The layer check (scripts/layers.py, which scripts/check-layers.sh runs) over a small tree of its
own, as the check reads the real one: a clean tree passes, and each fault planted in it (an include
upward from each kind of folder, a link across the layers in either build, a library from outside
where none is allowed, a folder with no rule, a namespace that is not its folder's) fails with the
message that names it. On a failure it prints the check's output and exit status."""

import os
import subprocess
import sys
import tempfile

CHECK = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "scripts", "layers.py")

# A file of each kind of folder, each clean: a header in its layer's namespace with the includes its
# rule allows.
CLEAN = {
    "base/result.h": "#pragma once\nnamespace brenix {\n} // namespace brenix\n",
    "machine/display.h": '#pragma once\n#include "base/result.h"\nnamespace brenix::machine {\n}'
                         " // namespace brenix::machine\n",
    "services/services.h": '#pragma once\n#include "machine/display.h"\nnamespace brenix {\n} // namespace brenix\n',
    "accounts/account_file.h": '#pragma once\n#include "base/result.h"\nnamespace brenix {\n} // namespace brenix\n',
    "accounts/accounts.cpp": '#include "accounts/account_file.h"\n#include "services/services.h"\n'
                             "namespace brenix {\n} // namespace brenix\n",
    "shell/shell.h": '#pragma once\n#include "accounts/account_file.h"\nnamespace brenix {\n} // namespace brenix\n',
    "shell/login.cpp": '#include "shell/shell.h"\nnamespace brenix {\nnamespace {\n} // namespace\n}'
                       " // namespace brenix\n",
    "hosts/window/window_host.h": '#pragma once\n#include "machine/display.h"\nnamespace brenix::window {\n}'
                                  " // namespace brenix::window\n",
    "tools/mkqbf/main.cpp": '#include "base/result.h"\nint main() { return 0; }\n',
    "bench/shell_bench.cpp": '#include "shell/shell.h"\n#include "support/files.h"\nint main() { return 0; }\n',
    "tests/support/files.h": "#pragma once\nnamespace brenix::testing {\n} // namespace brenix::testing\n",
    "fuzz/fuzz_main.cpp": '#include "shell/shell.h"\nint main() { return 0; }\n',
    "apps/run/script_run.cpp": '#include "shell/shell.h"\n#include "hosts/window/window_host.h"\n'
                               "namespace brenix::run {\n} // namespace brenix::run\n",
    "apps/brenix.cpp": '#include "apps/run/script_run.h"\nint main() { return 0; }\n',
    "apps/run/script_run.h": "#pragma once\nnamespace brenix::run {\n} // namespace brenix::run\n",
    # A browser-only file calls the page through the bridge, as it would a system header.
    "base/umask_browser.cpp": '#include "hosts/web/bridge/page_calls.h"\nnamespace brenix {\n} // namespace brenix\n',
    "hosts/web/bridge/page_calls.h": "#pragma once\nnamespace brenix::page {\n} // namespace brenix::page\n",
}

# What a configure writes (cmake/layer_links.cmake): target, type, folder, sources, links.
LINKS = [
    ("brenix_base", "STATIC_LIBRARY", "base", "result.cpp;umask_browser.cpp", "brenix_options;brenix_page_bridge"),
    ("brenix_page_bridge", "STATIC_LIBRARY", "hosts/web/bridge", "page_calls.cpp", "brenix_options"),
    ("brenix_services", "STATIC_LIBRARY", "services", "graphics.cpp", "brenix_base"),
    ("brenix_shell", "STATIC_LIBRARY", "shell", "login.cpp", "brenix_services"),
    ("brenix_window_host", "STATIC_LIBRARY", "hosts/window", "window_host.cpp", "brenix_base;SDL2::SDL2"),
    ("brenix", "EXECUTABLE", "apps", "brenix.cpp", "brenix_shell;brenix_window_host"),
    ("brenix_options", "INTERFACE_LIBRARY", ".", "", ""),
]


def add_include(text, include):
    return f'#include "{include}"\n' + text


# Each plant: what it changes (file, new text) or links (target, an extra link), and the message.
PLANTS = [
    ("accounts include the shell", {"accounts/accounts.cpp": lambda t: add_include(t, "shell/shell.h")}, None,
     'accounts/accounts.cpp:1 includes "shell/shell.h", against its layer (accounts/accounts.* may include:'),
    ("the shell includes a host", {"shell/login.cpp": lambda t: add_include(t, "hosts/window/window_host.h")}, None,
     'shell/login.cpp:1 includes "hosts/window/window_host.h", against its layer (shell may include:'),
    ("a tool includes the shell", {"tools/mkqbf/main.cpp": lambda t: add_include(t, "shell/shell.h")}, None,
     'tools/mkqbf/main.cpp:1 includes "shell/shell.h", against its layer (tools/mkqbf may include:'),
    ("a benchmark includes a fuzz target's", {"bench/shell_bench.cpp": lambda t: add_include(t, "fuzz/targets.h")},
     None, 'bench/shell_bench.cpp:1 includes "fuzz/targets.h", against its layer (bench may include:'),
    ("a fuzz target includes a benchmark's",
     {"fuzz/fuzz_main.cpp": lambda t: add_include(t, "bench/ratio_reporter.h")}, None,
     'fuzz/fuzz_main.cpp:1 includes "bench/ratio_reporter.h", against its layer (fuzz may include:'),
    ("the run code includes a test's",
     {"apps/run/script_run.cpp": lambda t: add_include(t, "tests/support/run_program.h")}, None,
     'apps/run/script_run.cpp:1 includes "tests/support/run_program.h", against its layer (apps/run may include:'),
    ("a layer includes a main", {"services/services.h": lambda t: add_include(t, "apps/brenix.cpp")}, None,
     'services/services.h:1 includes "apps/brenix.cpp", against its layer (services may include: base machine)'),
    ("a file of base that is not the browser's includes the bridge",
     {"base/result.h": lambda t: add_include(t, "hosts/web/bridge/page_calls.h")}, None,
     'base/result.h:1 includes "hosts/web/bridge/page_calls.h", against its layer (base may include: nothing'),
    ("the bridge includes one of ours", {"hosts/web/bridge/page_calls.h": lambda t: add_include(t, "base/result.h")},
     None, 'hosts/web/bridge/page_calls.h:1 includes "base/result.h", against its layer (hosts/web/bridge may'),
    ("the bridge links one of ours", {}, ("brenix_page_bridge", "brenix_base"),
     "target brenix_page_bridge (hosts/web/bridge) links brenix_base (base), against its layer"),
    ("a target with no browser file links the bridge", {}, ("brenix_services", "brenix_page_bridge"),
     "target brenix_services (services) links brenix_page_bridge (hosts/web/bridge), against its layer"),
    ("a folder with no rule", {"extras/extra.cpp": lambda t: "int x;\n"}, None,
     "extras/ holds C++ but has no rule in the table of layers (scripts/layers.py): give it one"),
    ("a namespace not its folder's",
     {"shell/shell.h": lambda t: t.replace("namespace brenix {", "namespace brenix::machine {")}, None,
     "shell/shell.h declares namespace brenix::machine, not its folder's (shell: brenix)"),
    ("a namespace in a folder of none", {"apps/brenix.cpp": lambda t: t + "namespace brenix {\n} // namespace brenix\n"},
     None, "apps/brenix.cpp declares namespace brenix, not its folder's (apps: none (anonymous only))"),
    ("a layer links one above", {}, ("brenix_services", "brenix_shell"),
     "target brenix_services (services) links brenix_shell (shell), against its layer (services may link the "
     "targets of: base machine)"),
    ("a host links the shell", {}, ("brenix_window_host", "$<LINK_ONLY:brenix_shell>"),
     "target brenix_window_host (hosts/window) links brenix_shell (shell), against its layer"),
    ("the shell links a library of the window's", {}, ("brenix_shell", "SDL2::SDL2"),
     "target brenix_shell (shell) links SDL2::SDL2 from outside the tree (shell may link from outside: none)"),
]


def make_tree(folder, plant_files, plant_link):
    files = dict(CLEAN)
    for path, change in plant_files.items():
        files[path] = change(files.get(path, ""))
    for path, text in files.items():
        os.makedirs(os.path.join(folder, os.path.dirname(path)), exist_ok=True)
        with open(os.path.join(folder, path), "w") as out:
            out.write(text)
    build = os.path.join(folder, "build", "test")
    os.makedirs(build)
    with open(os.path.join(build, "layer-links.txt"), "w") as out:
        for target, kind, where, sources, links in LINKS:
            if plant_link and plant_link[0] == target:
                links += ";" + plant_link[1]
            out.write(f"{target}\t{kind}\t{os.path.join(folder, where)}\t{sources}\t{links}\n")
    return os.path.join(build, "layer-links.txt")


def run(folder, links):
    return subprocess.run([sys.executable, CHECK, "--root", folder, "--links", links], capture_output=True,
                          text=True, check=False)


def main():
    failures = 0
    with tempfile.TemporaryDirectory(prefix="brenix-layers-") as scratch:
        clean = os.path.join(scratch, "clean")
        done = run(clean, make_tree(clean, {}, None))
        if done.returncode != 0 or "every include and link goes down" not in done.stdout:
            print(f"FAIL the clean tree: exit {done.returncode}\n{done.stdout}{done.stderr}")
            failures += 1
        for number, (name, files, link, message) in enumerate(PLANTS):
            tree = os.path.join(scratch, str(number))
            done = run(tree, make_tree(tree, files, link))
            if done.returncode != 1 or message not in done.stderr:
                print(f"FAIL {name}: exit {done.returncode}, wanted 1 and: {message}\n{done.stdout}{done.stderr}")
                failures += 1
    print(f"layers_test: {len(PLANTS) + 1 - failures} of {len(PLANTS) + 1} cases pass")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
