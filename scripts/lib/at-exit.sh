#!/usr/bin/env bash
# Steps that run when a script ends, however it ends: at_exit. Sourced
# through scripts/lib.sh, not run.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then source "$(dirname "$0")/usage.sh" && only_sourced "$@"; fi

# at_exit COMMAND [ARG...]: runs the command with those words when the
# script ends, however it ends, before the steps added earlier. In a
# subshell (a part, say), the steps added there run when the subshell ends.
# A step that fails does not keep the others from running.
# Sourced again (by another helper that needs it), the steps stay.
if [ -z "${at_exit_shell+set}" ]; then
    at_exit_steps=()
    at_exit_shell=
fi
at_exit() {
    if [ "$at_exit_shell" != "$BASHPID" ]; then
        at_exit_shell=$BASHPID
        at_exit_steps=()
        trap run_at_exit_steps EXIT
    fi
    local step
    printf -v step '%q ' "$@"
    at_exit_steps=("$step" "${at_exit_steps[@]}")
}
run_at_exit_steps() {
    local step
    for step in "${at_exit_steps[@]}"; do eval "$step" || true; done
}
