#!/usr/bin/env bash
# Fails when an include goes against the layers: calls go down only, so a file may include its own
# folder and the folders below it, never one above. Usage: scripts/check-layers.sh [--help]
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = "--help" ] || [ "${1:-}" = "-h" ]; then
    sed -n '2,3s/^# //p' "$0"
    exit 0
fi

# FILES: folders or files (globs); ALLOWED: the folders or files (globs) their project includes may name.
# The account file code (everything in accounts/ but the login's accounts.*) stands on base alone.
rules=(
    "base|base"
    "machine|base machine"
    "hosts/common|base machine hosts/common"
    "hosts/replay|base machine hosts/common hosts/replay"
    "hosts/window|base machine hosts/common hosts/window"
    "hosts/web|base machine hosts/common hosts/web"
    "accounts/account_* accounts/password_hash.*|base accounts/account_* accounts/password_hash.*"
    "tools/brenix-passwd|base accounts/account_* accounts/password_hash.* tools/brenix-passwd"
    "services|base machine services"
    "fonttext/font_check.*|base fonttext/font_check.*"
    "fonttext|base machine services fonttext"
    "widgets|base machine services fonttext widgets"
    "mouse|base machine services mouse"
)

status=0
for rule in "${rules[@]}"; do
    files=${rule%%|*}
    allowed=${rule#*|}
    paths=()
    for path in $files; do # FILES split into its globs, each expanded to the paths it names
        paths+=("$path")
    done
    while IFS= read -r line; do
        [ -n "$line" ] || continue
        included=$(sed -n 's/.*#include "\([^"]*\)".*/\1/p' <<<"${line#*:*:}")
        ok=false
        for folder in $allowed; do
            # shellcheck disable=SC2254 # the allowed names are patterns
            case $included in $folder | $folder/*) ok=true ;; esac
        done
        if ! $ok; then
            echo "check-layers: ${line%%:*} includes \"$included\", above its layer (it may include: $allowed)" >&2
            status=1
        fi
    done < <(grep -rn --include='*.h' --include='*.cpp' '^#include "' "${paths[@]}" || true)
done
[ $status -eq 0 ] && echo "check-layers: every include goes down"
exit $status
