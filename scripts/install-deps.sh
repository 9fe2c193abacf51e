#!/usr/bin/env bash
# Installs the Debian packages that a make command needs, where they are missing. Usage:
#   install-deps.sh [SET...]   with SET one of run, test, web, bench, package, reproducible, all
#   (default all)
# run: building and running the shell (the window reads X's clipboard with Xlib, libx11-dev, and asks a
# Wayland compositor what it offers, libwayland-dev; on Wayland the window's title bar and close button
# are drawn by libdecor's plugin, libdecor-0-plugin-1-cairo, which SDL finds at run time; brenix-replay
# --link compresses with zlib, zlib1g-dev). test:
# what make test runs besides: the window and install tests run the shell on an X server of their own
# (Xvfb, with the core fonts of xfonts-base that SDL's message box draws its text in), with xdotool,
# xwd (x11-apps), xprop (x11-utils) for the window's size hints, xclip for the clipboard and
# xdg-user-dir (xdg-user-dirs) for the pictures folder, weston for the Wayland window test (nested on
# Xvfb), check the desktop entry (desktop-file-utils) and the manual pages (man-db, groff); the fuzz
# targets are built with clang 16 and its libFuzzer; clang-tidy 16 checks the sources (scripts/clang-tidy.sh,
# which CI runs), shellcheck the shell scripts (scripts/check-shell.sh), ESLint from npm, pinned by
# scripts/lint/package-lock.json, the page's scripts (scripts/check-js.sh, with the web set's npm); the web page's test (with
# emscripten and Debian's chromium) is part of it, and the page server's test. web: the web page with
# emscripten (node and npm come with the machine), served by python3 (make serve-web). bench: Google
# Benchmark, and Xvfb with XTest (libxtst-dev) for the window figures, weston for those on Wayland.
# package: the Debian package (cpack's DEB generator reads the programs' libraries with dpkg-shlibdeps
# and file) and its checks: lintian, hardening-check (devscripts), the AppStream metainfo (appstream)
# and the desktop entry (desktop-file-utils). reproducible: the site and the package built twice and
# compared with diffoscope (diffoscope-minimal, which reads the package's archives itself).
set -euo pipefail

run=(cmake ninja-build g++ pkg-config make libpng-dev libsodium-dev libsdl2-dev libx11-dev libwayland-dev libgif-dev unifont
     libdecor-0-plugin-1-cairo zlib1g-dev)
web=(emscripten node-acorn python3)
test=("${run[@]}" clang-format-14 libgtest-dev xvfb xfonts-base xdotool x11-apps x11-utils xclip xdg-user-dirs weston
      desktop-file-utils man-db groff-base clang-16 libclang-rt-16-dev clang-tidy-16 shellcheck "${web[@]}" chromium)
bench=("${run[@]}" libbenchmark-dev libxtst-dev xvfb weston)
package=("${run[@]}" dpkg-dev file lintian devscripts appstream desktop-file-utils)
reproducible=("${run[@]}" "${web[@]}" dpkg-dev file diffoscope-minimal)

packages=()
[ $# -eq 0 ] && set -- all
for set in "$@"; do
    case $set in
    run) packages+=("${run[@]}") ;;
    test) packages+=("${test[@]}") ;;
    web) packages+=("${run[@]}" "${web[@]}") ;;
    bench) packages+=("${bench[@]}") ;;
    package) packages+=("${package[@]}") ;;
    reproducible) packages+=("${reproducible[@]}") ;;
    all) packages+=("${test[@]}" "${bench[@]}" "${package[@]}" "${reproducible[@]}") ;;
    -h | --help)
        sed -n '2,4s/^# //p' "$0"
        exit 0
        ;;
    *)
        echo "install-deps: unknown set '$set' (run, test, web, bench, package, reproducible, all)" >&2
        exit 2
        ;;
    esac
done

missing=()
for p in $(printf '%s\n' "${packages[@]}" | sort -u); do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
    sudo=()
elif command -v sudo >/dev/null 2>&1; then
    sudo=(sudo)
else
    echo "install-deps: these packages are missing and there is no sudo to install them: ${missing[*]}" >&2
    exit 1
fi
echo "install-deps: installing ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
