#!/usr/bin/env bash
# A command in parts (the test command's, CI's): each part under its
# heading, one after another or side by side, a part that fails not
# stopping the others, and at the end each part's time and verdict. A
# part's status is its command's, carried unchanged to the verdict. Sourced
# through scripts/lib.sh, not run.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then source "$(dirname "$0")/usage.sh" && only_sourced "$@"; fi
# shellcheck source=scripts/lib/at-exit.sh
source "$(dirname "${BASH_SOURCE[0]}")/at-exit.sh"
# shellcheck source=scripts/lib/clock.sh
source "$(dirname "${BASH_SOURCE[0]}")/clock.sh"
# shellcheck source=scripts/lib/strictly.sh
source "$(dirname "${BASH_SOURCE[0]}")/strictly.sh"

# part NAME WHAT COMMAND...: runs one part under its heading, "NAME: WHAT",
# as strictly does, and notes its time and status for parts_verdict.
part_times=()
parts_failed=()
parts_ran=0
part() {
    local name=$1 what=$2 started=$SECONDS
    shift 2
    step "$name: $what"
    strictly "$@"
    part_ended "$name" "$strict_status" $((SECONDS - started))
}

# The verdict on a part that ended with STATUS.
part_verdict() {
    if [ "$1" -eq 0 ]; then echo passed; else echo "FAILED (exit status $1)"; fi
}

# part_ended NAME STATUS SECONDS: notes how a part ended, for parts_verdict.
part_ended() {
    local name=$1 status=$2 seconds=$3
    if [ "$status" -ne 0 ]; then
        parts_failed+=("$name")
        echo "--- $name: $(part_verdict "$status")"
    fi
    parts_ran=$((parts_ran + 1))
    part_times+=("$(printf '  %-12s %d:%02d  %s' "$name" $((seconds / 60)) $((seconds % 60)) "$(part_verdict "$status")")")
}

# Parts side by side. start_part NAME WHAT COMMAND... starts a part as part
# would run it, but in the background, with its output kept in a log of its
# own and nothing to read on its input. finish_parts waits for every part
# started, says each one's end as it comes, then shows each part's output
# under its heading, in the order they were started, and notes each part's
# time and status for parts_verdict. Each part runs in a process group of
# its own, which ends with the script, however it ends but SIGKILL.
started_parts=()
declare -A part_pid part_what
parts_dir=
start_part() {
    local name=$1 what=$2
    shift 2
    if [ -z "$parts_dir" ]; then
        parts_dir=$(mktemp -d)
        at_exit rm -rf "$parts_dir"
        at_exit end_parts
        trap 'exit 130' INT
        trap 'exit 143' TERM
    fi
    part_what[$name]=$what
    set -m # each part a process group of its own
    (
        started=$SECONDS
        strictly "$@"
        echo "$strict_status $((SECONDS - started))" >"$parts_dir/$name.end"
    ) >"$parts_dir/$name.log" 2>&1 </dev/null &
    part_pid[$name]=$!
    set +m
    started_parts+=("$name")
}

# Ends the process groups of the parts that still run.
end_parts() {
    local name
    for name in "${started_parts[@]}"; do
        if [ "${part_pid[$name]:-0}" -gt 0 ] && [ ! -e "$parts_dir/$name.end" ]; then
            kill -TERM -- "-${part_pid[$name]}" 2>/dev/null || true
        fi
    done
}

# The status that a part started side by side ended with, and its seconds
# (1 and 0 if it wrote none: it was killed).
part_end() {
    local status=1 seconds=0
    read -r status seconds <"$parts_dir/$1.end" 2>/dev/null || status=1
    echo "$status $seconds"
}

finish_parts() {
    local name pending=("${started_parts[@]}") left pids status seconds
    while [ ${#pending[@]} -gt 0 ]; do
        left=()
        pids=()
        for name in "${pending[@]}"; do pids+=("${part_pid[$name]}"); done
        wait -n "${pids[@]}" 2>/dev/null || true # any part's end; its status is in its file
        for name in "${pending[@]}"; do
            if [ -e "$parts_dir/$name.end" ] || ! kill -0 "${part_pid[$name]}" 2>/dev/null; then
                read -r status seconds < <(part_end "$name")
                echo "  $name $(part_verdict "$status")  [$(elapsed)]"
            else
                left+=("$name")
            fi
        done
        pending=("${left[@]}")
    done
    for name in "${started_parts[@]}"; do
        step "$name: ${part_what[$name]}"
        cat "$parts_dir/$name.log"
        [ -e "$parts_dir/$name.end" ] || echo "--- $name: ended without a verdict"
        read -r status seconds < <(part_end "$name")
        part_ended "$name" "$status" "$seconds"
    done
    started_parts=()
}

# Whether the parts run side by side (start_part, finish_parts) or one
# after another (part): side by side on 8 cores or more, unless the script
# sets parts_side_by_side otherwise. run_part runs a part the way chosen,
# and parts_done ends them: it waits for the parts side by side, then says
# each part's verdict (parts_verdict). parts_way says the way, and why.
parts_side_by_side=$([ "$(nproc)" -ge 8 ] && echo true || echo false)
run_part() { if $parts_side_by_side; then start_part "$@"; else part "$@"; fi; }
parts_done() {
    if $parts_side_by_side; then finish_parts; fi
    parts_verdict
}
parts_way() {
    local many=false
    [ "$(nproc)" -lt 8 ] || many=true
    if $parts_side_by_side; then
        echo "side by side, $(nproc) cores ($($many && echo '8 or more' || echo 'as asked')): each part's end is said as it comes, and its output once all have ended"
    else
        echo "one after another, $(nproc) cores ($($many && echo 'as asked' || echo 'fewer than 8'))"
    fi
}

# Says each part's time and verdict, a line a part, then one line: all the
# parts that ran passed, or which failed; and then fails if any did.
parts_verdict() {
    echo
    echo "Time of each part:"
    printf '%s\n' "${part_times[@]}"
    if [ ${#parts_failed[@]} -eq 0 ]; then
        echo "All $parts_ran part$([ "$parts_ran" -eq 1 ] || echo s) passed  [$(elapsed)]"
    else
        echo "FAILED: ${#parts_failed[@]} of $parts_ran parts: $(printf '%s; ' "${parts_failed[@]}" | sed 's/; $//')  [$(elapsed)]"
        return 1
    fi
}
