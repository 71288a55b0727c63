#!/usr/bin/env bash
# Remakes every picture of the figure that the project keeps, from the
# program as it draws now: the reference pictures of this machine's OpenGL
# driver and Mesa version (tests/fixtures/<driver>-mesa-<version>/: the
# window at 500x500 and 800x500, and the page's canvas in Firefox), the
# README's picture (docs/fractal.png) and the icons (packaging/icons/).
# After a change to what the figure looks like (src/figure.h and
# tests/expected.json, say), run it on each Debian release whose Mesa has a
# folder of reference pictures, look at the pictures, and commit them.
#
#   scripts/reference-pictures.sh      as root or with sudo, on Debian 12 or 13
#
# Each picture is saved only once the window or the canvas shows the whole
# figure within OpenGL's allowance: the screenshot tool judges both, and
# nothing is saved where it does not.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
answer_help "$@"
[ $# -eq 0 ] || usage_error "it takes no arguments"

bash scripts/install-deps.sh web-test
bash scripts/build.sh tools
bash scripts/web.sh build
tool="build-tools/tools/fractal_screenshot"

step "The pictures"
folder=$(dirname "$("$tool" reference fractal-500x500.png 2>/dev/null || true)")
[ "$folder" != . ] || { echo "the screenshot tool names no renderer here" >&2; exit 1; }
mkdir -p "$folder"
"$tool" save "$folder/fractal-500x500.png"
"$tool" save "$folder/fractal-800x500.png" 800x500
node tests/web/page_picture.mjs "$folder/page-500x500.png" firefox
"$tool" save docs/fractal.png
for size in 48 64 128 256; do
    "$tool" save "packaging/icons/fractal-$size.png" "${size}x$size"
done
git status --short -- tests/fixtures docs/fractal.png packaging/icons
