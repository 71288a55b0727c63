#!/usr/bin/env bash
# A program judged as the end-to-end tests judge it: an installed, packaged
# or released one, in place of the one built here. Sourced through
# scripts/lib.sh, not run.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then source "$(dirname "$0")/usage.sh" && only_sourced "$@"; fi
# shellcheck source=scripts/lib/output.sh
source "$(dirname "${BASH_SOURCE[0]}")/output.sh"

# judge E2E PROGRAM [RUNNER...]: the program, started through
# FRACTAL_LAUNCHER where the caller sets it, shows the figure in its window
# and ends with status 0 on Escape, as the window's and the keys' tests
# (built in the folder E2E) hold it; RUNNER (sharded, say) runs the tests.
judge() {
    local e2e=$1 program=$2
    shift 2
    FRACTAL_BINARY=$program ticking "$@" "$e2e/tests/e2e_window_test" --gtest_brief=1
    FRACTAL_BINARY=$program ticking "$@" "$e2e/tests/e2e_keyboard_test" --gtest_brief=1 --gtest_filter='Pointer/*'
}
