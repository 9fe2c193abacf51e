#!/usr/bin/env bash
# A plain CMake build as a packager runs it, with g++ and with clang 16: no preset, the default
# generator, Release, warnings reported but not errors; then its tests. The web test builds the page
# itself and the fault tests run for minutes: make test runs both, so they are left out here.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-4}

# The folders are named without "+": the record file service takes DOS-like names, and the tests
# open the shipped font by its full path.
for build in gcc:g++ clang:clang++-16; do
    cxx=${build#*:}
    build=build/plain-${build%%:*}
    if ! command -v "$cxx" >/dev/null; then
        echo "plain-check: $cxx is not installed (scripts/install-deps.sh test)" >&2
        exit 1
    fi
    echo "plain-check: $cxx in $build"
    rm -rf "$build"
    CXX=$cxx cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release
    cmake --build "$build" --parallel "$jobs"
    ctest --test-dir "$build" -j "$jobs" -LE 'web|faults' --output-on-failure
done
echo "plain-check: both builds and their tests passed"
