#!/usr/bin/env bash
# A script's usage: what it does and how to call it, as its first comment
# block says; the answer to -h and --help; and the refusal of arguments that
# it does not take. Sourced through scripts/lib.sh, not run.

# The comment block at the top of the script that is running, without its
# "# " marks. A script whose usage says more defines usage() again, after
# sourcing scripts/lib.sh.
script_comment() { sed -e '1{/^#!/d}' -e '/^\([^#]\|$\)/,$d' -e 's/^# \{0,1\}//' "$0"; }
usage() { script_comment; }

# Answers -h or --help among the arguments given with the usage, and ends
# the script there, before it has done anything.
answer_help() {
    local arg
    for arg in "$@"; do
        case "$arg" in -h | --help) usage; exit 0 ;; esac
    done
}

# Arguments that the script does not take: says what is wrong and how to
# call it, and ends the script with status 2.
usage_error() {
    {
        echo "$(basename "$0"): $*"
        echo
        usage
    } >&2
    exit 2
}

# only_sourced ARG...: ends a file that the scripts source, run instead:
# it answers -h and --help with its usage, and refuses anything else.
only_sourced() {
    answer_help "$@"
    usage_error "this file is sourced by the scripts, not run"
}

# Run rather than sourced, this file only says what it is.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then only_sourced "$@"; fi
