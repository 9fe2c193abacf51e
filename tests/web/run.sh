#!/usr/bin/env bash
# The web test: builds the page (the web preset) into BUILD_DIR with the native tools that HOST_TOOLS
# names, brings playwright-core from npm beside it (it drives the system's Chromium; it downloads no
# browser of its own), and runs web_test.mjs against the build, with the native programs of NATIVE_BIN
# (brenix-passwd and brenix-replay, beside the label font) on the account files it moves. TEST names
# another test of the page's to run in its place (player_test.mjs).
set -euo pipefail
if [[ "${1:-}" == "--help" ]]; then
    echo "Usage: tests/web/run.sh BUILD_DIR HOST_TOOLS NATIVE_BIN [TEST]   (needs chromium, emscripten, node and npm)"
    echo "  BUILD_DIR: where the page is built; HOST_TOOLS: a native build's brenix-host-tools.cmake;"
    echo "  NATIVE_BIN: the folder of that build's brenix-passwd, brenix-replay and system2.qbf;"
    echo "  TEST: the test of tests/web to run (default web_test.mjs)"
    exit 0
fi
if [[ $# -ne 3 && $# -ne 4 ]]; then
    echo "run.sh: takes BUILD_DIR, HOST_TOOLS, NATIVE_BIN and TEST if any; try 'tests/web/run.sh --help'" >&2
    exit 2
fi
build=$1
tools=$2
native=$3
test=${4:-web_test.mjs}
if [[ ! -f $(dirname "$0")/$test ]]; then
    echo "run.sh: there is no test tests/web/$test" >&2
    exit 2
fi
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
cmake --preset web -B "$build" -DBRENIX_HOST_TOOLS="$tools"
cmake --build "$build" -j 4

modules=$build/test-npm
# Pinned, with its integrity hash, by tests/web/npm/package-lock.json.
if ! cmp -s tests/web/npm/package-lock.json "$modules/package-lock.json" ||
    [[ ! -f $modules/node_modules/playwright-core/package.json ]]; then
    rm -rf "$modules" && mkdir -p "$modules"
    cp tests/web/npm/package.json tests/web/npm/package-lock.json "$modules/"
    (cd "$modules" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --cache "$PWD/cache")
fi
# A failure leaves its screenshot in the build folder.
cd "$build"
exec node "$root/tests/web/$test" "$build/site" "$modules/node_modules/playwright-core" "$native"
