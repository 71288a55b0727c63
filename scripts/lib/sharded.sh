#!/usr/bin/env bash
# A GoogleTest program's tests in shards, side by side. Sourced through
# scripts/lib.sh, not run.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then source "$(dirname "$0")/usage.sh" && only_sourced "$@"; fi
# shellcheck source=scripts/lib/at-exit.sh
source "$(dirname "${BASH_SOURCE[0]}")/at-exit.sh"

# sharded TEST [ARG...]: runs a GoogleTest program's tests in as many shards
# as there are cores (or tests, if fewer), side by side (GoogleTest's
# GTEST_TOTAL_SHARDS and GTEST_SHARD_INDEX), each ending with this script;
# shows each shard's output in turn once all have ended, and fails with the
# status of the first shard that failed.
sharded() {
    local shards tests logs pids=() i status failed=0
    tests=$("$1" --gtest_list_tests | grep -c '^  ') || true
    shards=$(nproc)
    [ "$tests" -ge "$shards" ] || shards=$((tests > 0 ? tests : 1))
    logs=$(mktemp -d)
    at_exit rm -rf "$logs"
    for ((i = 0; i < shards; i++)); do
        GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$i setpriv --pdeathsig KILL -- "$@" >"$logs/$i" 2>&1 &
        pids+=($!)
    done
    for ((i = 0; i < shards; i++)); do
        status=0
        wait "${pids[i]}" || status=$?
        [ "$failed" -ne 0 ] || failed=$status
        cat "$logs/$i"
    done
    return "$failed"
}
