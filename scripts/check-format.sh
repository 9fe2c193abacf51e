#!/usr/bin/env bash
# Fails when a C++ file of the tree is not formatted as .clang-format says, and names the files.
set -euo pipefail
cd "$(dirname "$0")/.."
clang_format=${CLANG_FORMAT:-clang-format-14}
command -v "$clang_format" >/dev/null || clang_format=clang-format
mapfile -t files < <(git ls-files '*.cpp' '*.h' 'base/compat_browser/source_location')
bad=()
for f in "${files[@]}"; do
    if ! "$clang_format" --dry-run --Werror "$f" >/dev/null 2>&1; then
        bad+=("$f")
    fi
done
if [ ${#bad[@]} -ne 0 ]; then
    echo "check-format: not formatted with $("$clang_format" --version): ${bad[*]}" >&2
    echo "check-format: run $clang_format -i on them" >&2
    exit 1
fi
echo "check-format: ${#files[@]} files formatted"
