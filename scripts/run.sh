#!/usr/bin/env bash
# Installs what is missing, builds, and starts Fractal. Arguments go to the
# program (that is, to the windowing toolkit).
#
# Without a display (no DISPLAY set, as on a server or in CI) it says so,
# runs the program in a private X server instead, saves a screenshot of the
# window and ends the program.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
bash scripts/build.sh release

if [ -n "${DISPLAY:-}" ]; then
    exec build/fractal "$@"
fi

screenshot="${FRACTAL_SCREENSHOT:-$PWD/build/fractal-screenshot.png}"
echo "No display here (DISPLAY is not set), so Fractal cannot open a window on a screen."
echo "Running it in a private X server (Xvfb) instead and saving a picture of its window..."
build/tests/fractal_screenshot "$screenshot" >/dev/null
echo "Screenshot saved to $screenshot"
