#!/usr/bin/env bash
# Builds the web page into build/web/site: the native release first (it makes the character set and
# the label font), then the shell with emscripten. Usage: scripts/web.sh [--help]
set -euo pipefail

if [[ "${1:-}" == "--help" ]]; then
    echo "Usage: scripts/web.sh"
    echo "Builds brenix.html with its files into build/web/site (needs Debian's emscripten, node-acorn, npm)."
    exit 0
fi
if [[ $# -gt 0 ]]; then
    echo "web.sh: takes no arguments; try 'scripts/web.sh --help'" >&2
    exit 2
fi

root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
cd "$root"

if ! command -v emcmake >/dev/null || [[ ! -d /usr/share/nodejs/acorn ]]; then
    echo "web.sh: emscripten and node-acorn are missing: run scripts/install-deps.sh" >&2
    exit 1
fi
# Debian's emscripten finds acorn there for its optimised builds.
export NODE_PATH=/usr/share/nodejs

cmake --preset release
cmake --build --preset release -j "$jobs" --target system2_qbf brenix_machine

# The password hashing the page loads: libsodium's WebAssembly build, from npm, at the version and
# with the integrity hashes that hosts/web/npm/package-lock.json pins (npm ci refuses anything else).
modules=build/web/npm
if ! cmp -s hosts/web/npm/package-lock.json "$modules/package-lock.json" ||
    [[ ! -f $modules/node_modules/libsodium-wrappers-sumo/package.json ]]; then
    rm -rf "$modules" && mkdir -p "$modules"
    cp hosts/web/npm/package.json hosts/web/npm/package-lock.json "$modules/"
    (cd "$modules" && npm ci --no-audit --no-fund)
fi

emcmake cmake -S hosts/web -B build/web/build -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DBRENIX_CHARSET_SOURCE="$root/build/release/machine/charset_data.cpp" \
    -DBRENIX_SYSTEM_FONT="$root/build/release/bin/system2.qbf" \
    -DSODIUM_MODULES="$root/$modules/node_modules"
cmake --build build/web/build -j "$jobs"
rm -rf build/web/site
cp -r build/web/build/site build/web/site
echo "built: build/web/site/brenix.html ($(du -sh build/web/site | cut -f1))"
