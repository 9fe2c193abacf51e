#!/usr/bin/env bash
# Checks a built Debian package as Debian would before taking it: lintian passes it without an error
# or a warning (its notes are shown), every program in it is hardened (hardening-check), and its
# metainfo and desktop entry are valid (appstreamcli, desktop-file-validate).
# Usage: packaging/check-package.sh PACKAGE.deb
set -euo pipefail

case ${1:-} in
-h | --help)
    sed -n '2,5s/^# //p' "$0"
    exit 0
    ;;
esac
if [ $# -ne 1 ]; then
    echo "check-package: give the one PACKAGE.deb to check; try 'packaging/check-package.sh --help'" >&2
    exit 2
fi
deb=$1
[ -f "$deb" ] || {
    echo "check-package: $deb is missing" >&2
    exit 2
}
for tool in lintian hardening-check appstreamcli desktop-file-validate dpkg-deb; do
    command -v "$tool" >/dev/null || {
        echo "check-package: $tool is missing: bash scripts/install-deps.sh package" >&2
        exit 2
    }
done

status=0
echo "check-package: lintian $deb"
lintian --display-info --fail-on error,warning "$deb" || status=1

root=$(mktemp -d)
trap 'rm -rf -- "$root"' EXIT
dpkg-deb -x "$deb" "$root"

# Control-flow marks reach a program only where every object it links has them: on a system whose C
# library's start files lack them (Debian 12's do), no program can have them, and that check is left
# out, saying so.
skip=()
if [ "$(uname -m)" = x86_64 ]; then
    probe=$root.probe
    if echo 'int main() {}' | ${CXX:-c++} -x c++ -fcf-protection -o "$probe" - 2>/dev/null &&
        ! readelf -n "$probe" | grep -q 'x86 feature: IBT, SHSTK'; then
        echo "check-package: this system's start files carry no control-flow marks; hardening-check leaves them out"
        skip=(--nocfprotection)
    fi
    rm -f -- "$probe"
fi
for program in "$root"/usr/bin/*; do
    # ELF programs only: a script among them is no business of hardening-check.
    [ "$(head -c 4 "$program" | od -An -c | tr -d ' ')" = '177ELF' ] || continue
    hardening-check "${skip[@]}" "$program" || status=1
done

for metainfo in "$root"/usr/share/metainfo/*.metainfo.xml; do
    appstreamcli validate --no-net "$metainfo" || status=1
done
for entry in "$root"/usr/share/applications/*.desktop; do
    desktop-file-validate "$entry" || status=1
done

if [ $status -eq 0 ]; then
    echo "check-package: $deb passes lintian, hardening-check, appstreamcli and desktop-file-validate"
else
    echo "check-package: $deb fails the checks above" >&2
fi
exit $status
