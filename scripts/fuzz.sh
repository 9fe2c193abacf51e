#!/usr/bin/env bash
# Builds the fuzz tree (build/fuzz, clang) and runs fuzz targets for a while each, all at once.
#
#   scripts/fuzz.sh SECONDS [TARGET...]
#
# TARGET is one of font_text, read_line, mouse_code, accounts, replay_script, mkqbf_hex, mkqbf_bdf,
# mkqbf_dump, passwd_line, recorder; all of them by default.
# Each target runs on a copy of its seed corpus under build/fuzz/corpus/TARGET (new inputs go there,
# never into the source tree). The findings kept under fuzz/regressions/TARGET are left to the
# regression test, so that one known fault does not stop every run before it starts. One line per
# target tells how it went. The exit status is 1 when a target found something (the input is kept under
# build/fuzz/findings/TARGET), 2 for bad usage or a failed build, and 0 otherwise, also when clang-16 is
# not installed (the run is then skipped).
set -euo pipefail

usage="usage: scripts/fuzz.sh SECONDS [TARGET...]"
all_targets=(font_text read_line mouse_code accounts replay_script mkqbf_hex mkqbf_bdf mkqbf_dump passwd_line
    recorder)

if [ "${1:-}" = "--help" ] || [ "${1:-}" = "-h" ]; then
    cat <<EOF
$usage

Builds the libFuzzer targets in build/fuzz with clang++-16 and runs each TARGET for SECONDS seconds,
in parallel. Targets: ${all_targets[*]} (all by default).
Exit status: 0 no finding (or clang-16 missing: skipped), 1 a finding, 2 bad usage or a failed build.
EOF
    exit 0
fi
if [ $# -lt 1 ] || ! [[ "$1" =~ ^[1-9][0-9]*$ ]]; then
    echo "fuzz.sh: SECONDS must be a whole number of seconds above 0" >&2
    echo "$usage" >&2
    exit 2
fi
seconds=$1
shift
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${all_targets[@]}")
for target in "${targets[@]}"; do
    if ! [[ " ${all_targets[*]} " == *" $target "* ]]; then
        echo "fuzz.sh: unknown target \"$target\" (the targets are ${all_targets[*]})" >&2
        exit 2
    fi
done

cxx=$(command -v clang++-16 || true)
if [ -z "$cxx" ]; then
    echo "fuzz.sh: skipped: clang++-16 is not installed (scripts/install-deps.sh installs it)"
    exit 0
fi

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$root/build/fuzz
if [ ! -f "$build/CMakeCache.txt" ]; then
    mkdir -p "$build"
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DBRENIX_FUZZ=ON -DBRENIX_TESTS=OFF -DBRENIX_WERROR=OFF >"$build/configure.log" 2>&1 || {
        cat "$build/configure.log" >&2
        echo "fuzz.sh: configuring $build failed" >&2
        exit 2
    }
fi
if ! cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" >"$build/build.log" 2>&1; then
    grep -E "error|FAILED" "$build/build.log" >&2 || tail -n 30 "$build/build.log" >&2
    echo "fuzz.sh: building $build failed (see $build/build.log)" >&2
    exit 2
fi

# Runs one target; its log says how it went.
run_target() {
    local target=$1
    local corpus=$build/corpus/$target
    local findings=$build/findings/$target
    local scratch=$build/tmp/$target
    mkdir -p "$corpus" "$findings"
    rm -rf "$scratch" && mkdir -p "$scratch"
    cp -n "$root/fuzz/corpus/$target/"* "$corpus/" 2>/dev/null || true
    local dict=()
    [ -f "$root/fuzz/$target.dict" ] && dict=("-dict=$root/fuzz/$target.dict")
    # A run's own files (the login's folder, the font copy) go to a scratch folder of the target's.
    (cd "$scratch" && TMPDIR=$scratch "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=25 \
        -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$findings/" "${dict[@]}" \
        "$corpus") >"$build/$target.log" 2>&1
}

pids=()
for target in "${targets[@]}"; do
    run_target "$target" &
    pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
    target=${targets[$i]}
    log=$build/$target.log
    if wait "${pids[$i]}"; then
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
        rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
        printf 'fuzz %-14s %ss, %s runs, %s exec/s, no finding\n' \
            "$target" "$seconds" "${runs:-?}" "${rate:-?}"
    else
        kept=$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$log" | tail -n 1)
        what=$(grep -m 1 -E "ERROR: |fuzz invariant broken" "$log" || echo "exit status not 0")
        printf 'fuzz %-14s FINDING: %s; input %s; log %s\n' "$target" "$what" "${kept:-not kept}" "$log"
        status=1
    fi
done
exit $status
