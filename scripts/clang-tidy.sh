#!/usr/bin/env bash
# Runs clang-tidy 16 with the root's .clang-tidy over our sources in the test build's compile database
# (build/test, configured first when it has none), and fails on any finding.
# Usage: scripts/clang-tidy.sh [--help] [-j JOBS] [FILE-REGEX...]   (default: all cores, every source)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=build/test

jobs=$(nproc 2>/dev/null || echo 2)
patterns=()
while [ $# -gt 0 ]; do
    case $1 in
    -h | --help)
        sed -n '2,4s/^# //p' "$0"
        exit 0
        ;;
    -j)
        [ $# -ge 2 ] || { echo "clang-tidy.sh: -j needs a number" >&2; exit 2; }
        jobs=$2
        shift 2
        ;;
    -j*)
        jobs=${1#-j}
        shift
        ;;
    *)
        patterns+=("$1")
        shift
        ;;
    esac
done

for tool in clang-tidy-16 run-clang-tidy-16; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "clang-tidy.sh: $tool is missing: install Debian's clang-tidy-16" \
            "(bash scripts/install-deps.sh test)" >&2
        exit 2
    fi
done

if [ ! -f "$build/compile_commands.json" ]; then
    cmake --preset test >/dev/null
fi

# Our sources: the database's files outside build/ (where the generated charset lives), those the
# FILE-REGEXes match, as regexes of their own for run-clang-tidy. The tests go apart: the analyzer
# spends four fifths of a test file's time in the paths of gtest's macros, and what the tests call is
# analysed in its own files, so they are checked without it.
lists=$(mktemp -d)
trap 'rm -rf "$lists"' EXIT
python3 - "$root" "$build/compile_commands.json" "$lists" "${patterns[@]}" <<'EOF'
import json, os, re, sys
root, database, lists, wanted = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
files = sorted({os.path.normpath(os.path.join(e["directory"], e["file"])) for e in json.load(open(database))})
ours = [f for f in files if f.startswith(root + "/") and not f.startswith(root + "/build/")]
ours = [f for f in ours if not wanted or any(re.search(w, f) for w in wanted)]
for name, part in (("code", [f for f in ours if not f.startswith(root + "/tests/")]),
                   ("tests", [f for f in ours if f.startswith(root + "/tests/")])):
    with open(os.path.join(lists, name), "w") as out:
        out.writelines("^" + re.escape(f) + "$\n" for f in part)
EOF

# The compile lines are g++'s: clang does not know some of its warning flags (-Wno-restrict).
log=$build/clang-tidy.log
: >"$log"
start=$SECONDS
status=0
files=0
for part in code tests; do
    mapfile -t selected <"$lists/$part"
    [ ${#selected[@]} -gt 0 ] || continue
    files=$((files + ${#selected[@]}))
    extra=()
    [ "$part" = code ] || extra=('-checks=-clang-analyzer-*')
    run-clang-tidy-16 -quiet -j "$jobs" -p "$build" -extra-arg=-Wno-unknown-warning-option "${extra[@]}" \
        "${selected[@]}" >>"$log" 2>&1 || status=$?
done
seconds=$((SECONDS - start))
if [ "$files" -eq 0 ]; then
    echo "clang-tidy.sh: no source of $build/compile_commands.json matches ${patterns[*]}" >&2
    exit 2
fi

# The log holds each file's command line and clang's counts beside the findings. A finding in a
# header shows once for each file that includes it: it is counted once.
findings=$({ grep -E '^[^ ].*:[0-9]+:[0-9]+: (warning|error):' "$log" || true; } | sort -u | wc -l)
if [ "$status" -ne 0 ] || [ "$findings" -ne 0 ]; then
    grep -vE '^(\S*/)?clang-tidy-16 |^[0-9]+ (warning|error)s? (and [0-9]+ (warning|error)s? )?generated\.$' \
        "$log" >&2 || true
    echo "clang-tidy.sh: $findings findings in $files files (${seconds}s, -j $jobs); all of it is in $log" >&2
    [ "$status" -ne 0 ] || status=1
    exit "$status"
fi
echo "clang-tidy.sh: $files files, no findings (${seconds}s, -j $jobs)"
