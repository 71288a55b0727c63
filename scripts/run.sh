#!/usr/bin/env bash
# Installs what running Fractal needs, builds the program alone into
# build-program/, and starts it. Arguments go to the program (that is, to
# the windowing toolkit).
#
# Without a display (no DISPLAY set, as on a server or in CI) it says so,
# runs the program in a private X server instead, saves a picture of the
# window (to build-program/fractal-screenshot.png, or FRACTAL_SCREENSHOT)
# and ends the program. The picture is of the program as it starts, so
# there it refuses the toolkit's options, which would have no screen to
# act on.
#
#   scripts/run.sh [TOOLKIT OPTIONS]     as root or with sudo, on Debian 12 or 13
#
# The toolkit's options (freeglut's; `man -l packaging/fractal.1`):
# -display NAME, -geometry WxH+X+Y, -iconic, -direct, -indirect, -gldebug,
# -sync.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
answer_help "$@"
args=("$@")
while [ $# -gt 0 ]; do
    case "$1" in
        -display | -geometry) [ $# -ge 2 ] || usage_error "$1 needs a value"; shift 2 ;;
        -iconic | -direct | -indirect | -gldebug | -sync) shift ;;
        *) usage_error "$1 is not one of the toolkit's options" ;;
    esac
done
set -- "${args[@]}"

if [ -n "${DISPLAY:-}" ]; then
    bash scripts/install-deps.sh run
    bash scripts/build.sh program fractal
    echo "Starting Fractal (Escape ends it)"
    exec build-program/fractal "$@"
fi

[ $# -eq 0 ] || usage_error "without a display (DISPLAY is not set), the toolkit's options ($*) have no screen to act on"
echo "No display here (DISPLAY is not set), so Fractal cannot open a window on a screen:"
echo "it will run in a private X server (Xvfb) instead, and a picture of its window is saved."
bash scripts/install-deps.sh screenshot
bash scripts/build.sh program -DFRACTAL_BUILD_SCREENSHOT=ON fractal fractal_screenshot
screenshot="${FRACTAL_SCREENSHOT:-$PWD/build-program/fractal-screenshot.png}"
echo "Running Fractal and waiting for the whole figure"
build-program/tools/fractal_screenshot save "$screenshot" >/dev/null
echo "Screenshot saved to $screenshot"
