#!/usr/bin/env bash
# Runs test programs with TMPDIR set to a fresh empty folder of its own, then checks that the folder
# is still empty: tests leave nothing behind in the temporary folder. Usage:
#   leaves_nothing.sh FOLDER PROGRAM[:GTEST_FILTER]...
# FOLDER is where the fresh folder is made (the build's, not the temporary folder under test).
set -uo pipefail
if [ $# -lt 2 ] || [ "$1" = --help ]; then
    sed -n '2,5s/^# //p' "$0"
    [ "${1:-}" = --help ] && exit 0
    exit 2
fi
base=$1
shift
mkdir -p "$base"
tmp=$(mktemp -d "$base/leaves-nothing-XXXXXX") || exit 1
failed=0
for run in "$@"; do
    program=${run%%:*}
    filter='*'
    [ "$program" != "$run" ] && filter=${run#*:}
    # Each program waits for what it started to end before it exits itself.
    if ! TMPDIR=$tmp "$program" --gtest_filter="$filter" --gtest_brief=1; then
        echo "leaves-nothing: $program ($filter) failed" >&2
        failed=1
    fi
    left=$(find "$tmp" -mindepth 1 -maxdepth 3 | head -20)
    if [ -n "$left" ]; then
        echo "leaves-nothing: $program ($filter) left these in TMPDIR:" >&2
        echo "$left" >&2
        failed=1
        find "$tmp" -mindepth 1 -delete
    fi
done
rm -rf "$tmp"
[ $failed -eq 0 ] && echo "leaves-nothing: TMPDIR stayed empty"
exit $failed
