#!/usr/bin/env bash
# The web test: builds the page (scripts/web.sh), brings playwright-core from npm (it drives the
# system's Chromium; it downloads no browser of its own), and runs web_test.mjs against the build.
set -euo pipefail
if [[ "${1:-}" == "--help" ]]; then
    echo "Usage: tests/web/run.sh   (needs chromium, emscripten, node and npm)"
    exit 0
fi
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
bash scripts/web.sh
modules=build/web/test-npm
# Pinned, with its integrity hash, by tests/web/npm/package-lock.json.
if ! cmp -s tests/web/npm/package-lock.json "$modules/package-lock.json" ||
    [[ ! -f $modules/node_modules/playwright-core/package.json ]]; then
    rm -rf "$modules" && mkdir -p "$modules"
    cp tests/web/npm/package.json tests/web/npm/package-lock.json "$modules/"
    (cd "$modules" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund)
fi
cd build/web
exec node "$root/tests/web/web_test.mjs" "$root/build/web/site" "$root/$modules/node_modules/playwright-core"
