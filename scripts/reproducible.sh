#!/usr/bin/env bash
# Builds the page's site and the Debian package twice from the same sources, in two fresh folders
# (build/repro-a, then build/repro-b: at two times, under two paths, with two file mode masks), and
# compares the two with diffoscope: any difference fails, with diffoscope's report.
# Usage: reproducible.sh
# Everything lands in those two folders: the builds' and diffoscope's temporary files and npm's log
# too, so nothing is left in TMPDIR.
set -euo pipefail
cd "$(dirname "$0")/.."
case ${1-} in
-h | --help)
    sed -n '2,5s/^# //p' "$0"
    exit 0
    ;;
"") ;;
*)
    echo "reproducible: no arguments are taken (see --help)" >&2
    exit 2
    ;;
esac

jobs=$(nproc 2>/dev/null || echo 2)
source_dir=$PWD

# One build: the native release (the package's programs, and the tools the page's build runs), the
# page, and the package, each in its own folder below $1, with the file mode mask $2.
build() {
    local dir=$1
    umask "$2"
    rm -rf "$dir"
    mkdir -p "$dir/tmp"
    export TMPDIR=$dir/tmp npm_config_logs_dir=$dir/tmp/npm-logs
    cmake --preset release -B "$dir/release" >/dev/null
    cmake --build "$dir/release" -j "$jobs"
    cmake --preset web -B "$dir/web" -DBRENIX_HOST_TOOLS="$dir/release/brenix-host-tools.cmake" >/dev/null
    cmake --build "$dir/web" -j "$jobs"
    # As make package runs it: cpack gives the package's own parts the modes the mask leaves.
    (umask 022 && cpack -G DEB --config "$dir/release/CPackConfig.cmake" -B "$dir/package" >/dev/null)
    rm -rf "$dir/package/_CPack_Packages"
}

started=$(date +%s)
first=$(date -u +%T)
build "$source_dir/build/repro-a" 022
# At least a second apart, so that any stamped time shows.
while [ "$(date +%s)" -le "$started" ]; do sleep 0.2; done
second=$(date -u +%T)
# The second as a builder whose mask lets the group write.
build "$source_dir/build/repro-b" 002

# diffoscope compares two folders: each build's site and package side by side, with copies' own
# folder times left out of the comparison.
for side in a b; do
    mkdir -p "build/repro-$side/compared"
    cp -r "build/repro-$side/web/site" "build/repro-$side/compared/site"
    cp "build/repro-$side/package/"*.deb "build/repro-$side/compared/"
done
report=build/repro-diffoscope.txt
rm -f "$report"
export TMPDIR=$source_dir/build/repro-a/tmp
status=0
diffoscope --exclude-directory-metadata=yes --text "$report" build/repro-a/compared build/repro-b/compared ||
    status=$?
if [ "$status" -eq 1 ]; then
    cat "$report" >&2
    echo "reproducible: the two builds differ (build/repro-a and build/repro-b, diffoscope's report above" \
        "and in $report): find what the build writes from its folder, the time or chance, and make it" \
        "come from the sources" >&2
    exit 1
elif [ "$status" -ne 0 ]; then
    echo "reproducible: diffoscope could not compare the two builds (status $status): see its message above" >&2
    exit 1
fi
echo "reproducible: the site and the package built in build/repro-a (from $first UTC) and in" \
    "build/repro-b (from $second UTC) are byte for byte the same ($(($(date +%s) - started)) s in all)"
