#!/usr/bin/env bash
# The helpers that the scripts share, one concern a file in scripts/lib/;
# sourced, not run:
#
#   source scripts/lib.sh      from a script of this folder, after cd to the checkout
#
#   usage.sh         a script's usage, -h and --help, arguments refused
#   at-exit.sh       steps that run when a script ends
#   root-check.sh    root building in a user's checkout stops
#   clock.sh         one clock for a whole command, and step headings
#   strictly.sh      a command's status with set -e in force inside it
#   output.sh        a command's output kept unless it fails, and ticks
#   parts.sh         a command in parts, one after another or side by side
#   apt.sh           apt as root, in the C locale, waiting for its lock
#   apt-sources.sh   this machine's apt sources and Debian mirror
#   sharded.sh       a GoogleTest program in shards, side by side
#   ccache.sh        compiling through ccache
#   cross-build.sh   other projects built for another platform
#   records.sh       the project's records and presets, read with jq
#   needs.sh         what a script needs installed, and what to run if it is not
#   fresh-root.sh    fresh minimal Debian roots
#   archives.sh      tarballs and zips that the same files make the same
#   judge.sh         a program judged by the end-to-end tests
fractal_lib=$(dirname "${BASH_SOURCE[0]}")/lib
# shellcheck source=lib/usage.sh
source "$fractal_lib/usage.sh"
# Run rather than sourced, this file only says what it is.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then only_sourced "$@"; fi
# shellcheck source=lib/at-exit.sh
source "$fractal_lib/at-exit.sh"
# shellcheck source=lib/root-check.sh
source "$fractal_lib/root-check.sh"
# shellcheck source=lib/clock.sh
source "$fractal_lib/clock.sh"
# shellcheck source=lib/strictly.sh
source "$fractal_lib/strictly.sh"
# shellcheck source=lib/output.sh
source "$fractal_lib/output.sh"
# shellcheck source=lib/parts.sh
source "$fractal_lib/parts.sh"
# shellcheck source=lib/apt.sh
source "$fractal_lib/apt.sh"
# shellcheck source=lib/apt-sources.sh
source "$fractal_lib/apt-sources.sh"
# shellcheck source=lib/sharded.sh
source "$fractal_lib/sharded.sh"
# shellcheck source=lib/ccache.sh
source "$fractal_lib/ccache.sh"
# shellcheck source=lib/cross-build.sh
source "$fractal_lib/cross-build.sh"
# shellcheck source=lib/records.sh
source "$fractal_lib/records.sh"
# shellcheck source=lib/needs.sh
source "$fractal_lib/needs.sh"
# shellcheck source=lib/fresh-root.sh
source "$fractal_lib/fresh-root.sh"
# shellcheck source=lib/archives.sh
source "$fractal_lib/archives.sh"
# shellcheck source=lib/judge.sh
source "$fractal_lib/judge.sh"
unset fractal_lib
