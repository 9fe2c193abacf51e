#!/usr/bin/env bash
# Runs clang-tidy 16 with the root's .clang-tidy over our sources in the test build's compile database
# (build/test, configured first when it has none), and fails on any finding. With --web, over the
# page's own sources instead (those the test build does not compile: hosts/web, the browser files, the
# page's programs), from the page build's database (build/web, which make web configures).
# Usage: scripts/clang-tidy.sh [--help] [--web] [-j JOBS] [FILE-REGEX...]   (default: all cores, every source)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=build/test
web=false

jobs=$(nproc 2>/dev/null || echo 2)
patterns=()
while [ $# -gt 0 ]; do
    case $1 in
    -h | --help)
        sed -n '2,6s/^# //p' "$0"
        exit 0
        ;;
    --web)
        web=true
        shift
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
database=$build
if $web; then
    if [ ! -f build/web/compile_commands.json ]; then
        echo "clang-tidy.sh: build/web/compile_commands.json is missing: configure the page first (make web)" >&2
        exit 2
    fi
    if ! command -v em++ >/dev/null 2>&1; then
        echo "clang-tidy.sh: em++ is missing: install Debian's emscripten (bash scripts/install-deps.sh web)" >&2
        exit 2
    fi
    # The page's compile lines are em++'s: clang-tidy reads them as clang's with the target, the
    # system root and the definitions that em++ adds (em++ --cflags), less its code generator's options
    # (bugprone-dynamic-static-initializers is off there: for WebAssembly without atomics clang always
    # leaves out the guards of statics, which the page's one thread does not need, and the check then
    # flags every extern declaration of a header).
    database=build/web/tidy
    mkdir -p "$database"
    read -r -a cflags <<<"$(em++ --cflags)"
fi

# Our sources: the database's files outside build/ (where the generated charset lives), those the
# FILE-REGEXes match, as regexes of their own for run-clang-tidy. The tests go apart: the analyzer
# spends four fifths of a test file's time in the paths of gtest's macros, and what the tests call is
# analysed in its own files, so they are checked without it.
lists=$(mktemp -d)
trap 'rm -rf "$lists"' EXIT
BRENIX_WEB=$web BRENIX_EM_CFLAGS="${cflags[*]:-}" python3 - "$root" "$build/compile_commands.json" "$lists" \
    "$database" "${patterns[@]}" <<'EOF'
import json, os, re, shlex, sys
root, database, lists, target, wanted = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5:]
def sources(entries):
    return {os.path.normpath(os.path.join(e["directory"], e["file"])) for e in entries}
files = sorted(sources(json.load(open(database))))
if os.environ["BRENIX_WEB"] == "true":
    native = set(files)
    entries = json.load(open(os.path.join(root, "build/web/compile_commands.json")))
    flags, skip = [], False
    for flag in shlex.split(os.environ["BRENIX_EM_CFLAGS"]):
        if skip or flag == "-mllvm":
            skip = not skip
            continue
        flags.append(flag)
    for entry in entries:
        words = shlex.split(entry["command"]) if "command" in entry else entry["arguments"]
        entry.pop("command", None)
        entry["arguments"] = ["clang++-16"] + flags + words[1:]
    with open(os.path.join(target, "compile_commands.json"), "w") as out:
        json.dump(entries, out, indent=1)
    files = sorted(sources(entries) - native)
ours = [f for f in files if f.startswith(root + "/") and not f.startswith(root + "/build/")]
ours = [f for f in ours if not wanted or any(re.search(w, f) for w in wanted)]
for name, part in (("code", [f for f in ours if not f.startswith(root + "/tests/")]),
                   ("tests", [f for f in ours if f.startswith(root + "/tests/")])):
    with open(os.path.join(lists, name), "w") as out:
        out.writelines("^" + re.escape(f) + "$\n" for f in part)
EOF

# The compile lines are g++'s: clang does not know some of its warning flags (-Wno-restrict).
log=$database/clang-tidy.log
: >"$log"
start=$SECONDS
status=0
files=0
for part in code tests; do
    mapfile -t selected <"$lists/$part"
    [ ${#selected[@]} -gt 0 ] || continue
    files=$((files + ${#selected[@]}))
    off=()
    [ "$part" = code ] || off+=('-clang-analyzer-*')
    ! $web || off+=('-bugprone-dynamic-static-initializers')
    extra=()
    [ ${#off[@]} -eq 0 ] || extra=("-checks=$(IFS=,; echo "${off[*]}")")
    run-clang-tidy-16 -quiet -j "$jobs" -p "$database" -extra-arg=-Wno-unknown-warning-option "${extra[@]}" \
        "${selected[@]}" >>"$log" 2>&1 || status=$?
done
seconds=$((SECONDS - start))
if [ "$files" -eq 0 ]; then
    echo "clang-tidy.sh: no source of $database/compile_commands.json matches ${patterns[*]}" >&2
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
