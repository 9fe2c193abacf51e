#!/usr/bin/env bash
# Installs the Debian packages that building, testing, benchmarking and fuzzing Brenix need, where they
# are missing: the window test runs the shell on an X server of its own (Xvfb), with xdotool and xwd
# (x11-apps); the fuzz targets are built with clang 16 and its libFuzzer; the web page with emscripten,
# and its test drives Debian's chromium (node and npm come with the machine).
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config make clang-format-14
    libpng-dev libgif-dev libsodium-dev unifont
    libgtest-dev libbenchmark-dev
    libsdl2-dev
    xvfb xdotool x11-apps
    clang-16 libclang-rt-16-dev
    emscripten node-acorn chromium
)

missing=()
for p in "${packages[@]}"; do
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
