#!/usr/bin/env bash
# Fails when a shell script of the tree (a *.sh file, or one that starts with a shell's #! line, as
# .ci/run does) draws a finding from shellcheck, and shows the findings. Usage: scripts/check-shell.sh [--help]
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = "--help" ] || [ "${1:-}" = "-h" ]; then
    sed -n '2,3s/^# //p' "$0"
    exit 0
fi
if ! command -v shellcheck >/dev/null; then
    echo "check-shell: shellcheck is missing: run 'bash scripts/install-deps.sh test'" >&2
    exit 1
fi

# The files git keeps or would add (a new script is checked before its first commit).
scripts=()
while IFS= read -r file; do
    [ -f "$file" ] || continue
    case $file in
    *.sh) scripts+=("$file") ;;
    *) if head -n 1 -- "$file" | grep -Eq '^#!(/usr)?/bin/(env )?(ba|da)?sh( |$)'; then scripts+=("$file"); fi ;;
    esac
done < <(git ls-files --cached --others --exclude-standard)

if ! shellcheck -- "${scripts[@]}"; then
    echo "check-shell: shellcheck $(shellcheck --version | sed -n 's/^version: //p') found the faults above;" \
        "fix them (for a false alarm only: '# shellcheck disable=SCnnnn # why' above the line)" >&2
    exit 1
fi
echo "check-shell: ${#scripts[@]} shell scripts pass shellcheck"
