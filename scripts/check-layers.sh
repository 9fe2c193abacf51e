#!/usr/bin/env bash
# Fails when a file or a target goes against the table of layers (scripts/layers.py): an include or a
# CMake link upward, a folder with no rule, a namespace that is not its folder's. The links are read
# from the test build and, where it is configured, the page's (build/web), each configured again first.
# Usage: scripts/check-layers.sh [--help] [--build DIR]...   (DIR: another configured build to check)
set -euo pipefail
cd "$(dirname "$0")/.."

builds=()
while [ $# -gt 0 ]; do
    case $1 in
    -h | --help)
        sed -n '2,5s/^# //p' "$0"
        exit 0
        ;;
    --build)
        [ $# -ge 2 ] || { echo "check-layers: --build needs a build folder" >&2; exit 2; }
        builds+=("$2")
        shift 2
        ;;
    *)
        echo "check-layers: unknown argument '$1' (see --help)" >&2
        exit 2
        ;;
    esac
done

# Each configure writes its targets' links into layer-links.txt (cmake/layer_links.cmake); configuring
# again is quick, and keeps the file in step with the CMake files.
configure() { # PRESET
    local log
    log=$(cmake --preset "$1" 2>&1) || {
        printf '%s\n' "$log" >&2
        echo "check-layers: 'cmake --preset $1' failed (above): the links cannot be checked" >&2
        exit 2
    }
}
if [ ${#builds[@]} -eq 0 ]; then
    configure test
    builds=(build/test)
    if [ -f build/web/CMakeCache.txt ]; then
        configure web
        builds+=(build/web)
    fi
fi

links=()
for build in "${builds[@]}"; do
    links+=(--links "$build/layer-links.txt")
done
exec python3 scripts/layers.py "${links[@]}"
