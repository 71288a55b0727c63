#!/usr/bin/env bash
# The run command as a newcomer without a display meets it: scripts/run.sh
# with DISPLAY unset, then a check that the picture it saved is the figure
# (held to OpenGL's allowance for the figure at the picture's size).
#
#   scripts/run-check.sh       as root or with sudo, on Debian 12 or 13
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
answer_help "$@"
[ $# -eq 0 ] || usage_error "it takes no arguments"
# Where run.sh saves its picture when FRACTAL_SCREENSHOT does not say.
env -u DISPLAY -u FRACTAL_SCREENSHOT bash scripts/run.sh
build-program/tools/fractal_screenshot check build-program/fractal-screenshot.png
