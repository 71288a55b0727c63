#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Fractal
# need, and only those that are missing. Needs root or sudo; without either
# it prints the command to run and fails.
set -euo pipefail

packages=(
    cmake g++ make                          # toolchain
    freeglut3-dev libgl1-mesa-dri           # the toolkit, OpenGL and Mesa's software renderers
    mesa-vulkan-drivers                     # lavapipe, under zink: another OpenGL driver for the tests
    libgtest-dev libgmock-dev               # unit tests
    libbenchmark-dev                        # the benchmark
    libpng-dev libx11-dev libxtst-dev       # pictures, windows and key presses in end-to-end tests
    xvfb                                    # a private X server for machines without a display
    clang-format clang-tidy cppcheck        # static checks
    dpkg-dev file desktop-file-utils        # the Debian package (CPack needs file) and its desktop entry
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed'; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing packages: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
    as_root=()
elif command -v sudo >/dev/null 2>&1; then
    as_root=(sudo)
else
    echo "Not root and no sudo. Run as root, then try again:" >&2
    echo "  apt-get update && apt-get install -y ${missing[*]}" >&2
    exit 1
fi
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
