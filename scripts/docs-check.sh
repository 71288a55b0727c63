#!/usr/bin/env bash
# Checks README.md and the pages in docs/ against the code, both ways: the
# pages name only paths, links, anchors, presets, platforms and switches
# that exist, and name every switch that the code reads. Each file is read
# by a tool that knows its language (markdown-it, shfmt, clang-query, acorn,
# CMake, JSON.parse); tests/docs/docs_check.mjs says what is held, and how.
#
#   scripts/docs-check.sh      part of scripts/static-checks.sh, after scripts/install-deps.sh test
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
answer_help "$@"
[ $# -eq 0 ] || usage_error "it takes no arguments"
needs test node shfmt clang-query cmake git
needs_npm_modules test tests/docs
exec node tests/docs/docs_check.mjs
