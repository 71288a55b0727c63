#!/usr/bin/env bash
# The words first: README.md and docs/ against the code
# (scripts/docs-check.sh). Then ShellCheck over every shell script
# (scripts/, tests/, .ci/run; its settings in .shellcheckrc, each finding
# silenced in place saying why). Then the project's C++ sources: clang-format
# over every .cpp and .h file in src/, tools/, tests/, bench/ and web/;
# clang-tidy over the units of src/, tools/, tests/ and bench/ that the
# native build compiles, as many at a time as there are cores, each with
# the headers that it includes from those folders (its findings kept, and
# used again where all that it reads is the same: below); cppcheck over the units
# of the build's compile_commands.json. Both read the release preset's build
# as configured in build-static/, a folder of their own. Fails on any
# finding; the tools' settings are in .clang-format and .clang-tidy, and
# cppcheck's few inline suppressions say why they are there.
#
#   scripts/static-checks.sh     after scripts/install-deps.sh test
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
answer_help "$@"
[ $# -eq 0 ] || usage_error "it takes no arguments"
needs test shellcheck cmake clang-format clang-tidy clang++ cppcheck jq

bash scripts/docs-check.sh

mapfile -t shell_scripts < <(find scripts tests .ci -type f \( -name '*.sh' -o -path .ci/run \) -not -path '*/node_modules/*' | sort)
echo "shellcheck: ${#shell_scripts[@]} files"
shellcheck "${shell_scripts[@]}"

# The compile commands, and the headers that configuring writes.
build="build-static"
quietly cmake --preset release -B "$build"

folders=(src tools tests bench)
mapfile -t sources < <(find "${folders[@]}" -type f \( -name '*.cpp' -o -name '*.h' \) | sort)
# clang-tidy checks the units that the native build compiles (the web's
# own tests are compiled by Emscripten only).
units=()
web_only=()
for file in $(printf '%s\n' "${sources[@]}" | grep '\.cpp$'); do
    if grep -qF "\"file\": \"$PWD/$file\"" "$build/compile_commands.json"; then
        units+=("$file")
    else
        web_only+=("$file")
    fi
done
[ ${#units[@]} -gt 0 ] || { echo "no C++ sources found in $build/compile_commands.json" >&2; exit 1; }

mapfile -t web_sources < <(find web -type f \( -name '*.cpp' -o -name '*.h' \) | sort)
echo "clang-format: $((${#sources[@]} + ${#web_sources[@]})) files"
clang-format --dry-run --Werror "${sources[@]}" "${web_sources[@]}"

# The project's own headers, by absolute path: a pattern anchored at this
# checkout, so that where the checkout lies cannot change what is checked.
root=$(printf '%s' "$PWD" | sed 's/[][\.*^$+?(){}|]/\\&/g')
headers="^$root/($(IFS='|'; echo "${folders[*]}"))/"

echo "clang-tidy: ${#units[@]} files, $(nproc) at a time; each is named when done (not compiled here: ${web_only[*]:-none})"
# What it found is shown when it fails.
tidy_log=$(mktemp)
at_exit rm -f "$tidy_log"
tidy_started=$(date +%s)
# clang-tidy's findings on a unit follow from what it reads and nothing
# else: its own version and settings (.clang-tidy, the header filter), the
# unit's compile command, and every line of source that the unit takes in,
# comments and paths with them (the unit preprocessed by clang with -E -C).
# They are kept under a hash of all that in tidy_cache and used again, as
# ccache uses a compiler's warnings, where all of it is the same: a change
# to any of it, or an empty cache, runs clang-tidy on the unit afresh. The
# checkout's own path is left out of the hash, and out of the findings as
# kept, so that another clone of the same sources finds them too. What has
# not been used for 30 days is let go.
tidy_cache=${XDG_CACHE_HOME:-$HOME/.cache}/fractal/clang-tidy
mkdir -p "$tidy_cache"
find "$tidy_cache" -type f -mtime +30 -delete
tidy_tools=$({ clang-tidy --version; clang++ --version; cat .clang-tidy; } | sha256sum | cut -d' ' -f1)
tidy_one() {
    local file=$1 status=0 command words=() args=() i source key="" entry said found kept text
    found=$(mktemp "$tidy_log.XXXXXX") # what it found in this unit, shown at the end if it fails
    command=$(jq -r --arg file "$PWD/$file" '.[] | select(.file == $file) | .command' "$build/compile_commands.json")
    eval "words=($command)" # quoted by CMake for the shell that runs it when building
    for ((i = 1; i < ${#words[@]}; i++)); do
        case "${words[i]}" in
            -o) i=$((i + 1)) ;;
            -c) ;;
            *) args+=("${words[i]}") ;;
        esac
    done
    # Where clang cannot preprocess the unit, nothing is kept or used.
    if source=$(clang++ -E -C -w "${args[@]}" 2>/dev/null); then
        key=$(printf '%s\n%s\n%s\n%s' "$tidy_tools" "${headers//"$root"/}" "${command//"$PWD"/}" "${source//"$PWD"/}" |
            sha256sum | cut -d' ' -f1)
    fi
    entry=$tidy_cache/$key
    if [ -n "$key" ] && [ -s "$entry" ]; then
        touch "$entry"
        status=$(head -n 1 "$entry")
        text=$(tail -n +2 "$entry")
        printf '%s\n' "${text//'{checkout}'/"$PWD"}" >"$found"
        said=", as in an earlier check of the same"
    else
        clang-tidy -p "$build" --quiet --header-filter="$headers" "$file" >"$found" 2>&1 || status=$?
        if [ -n "$key" ]; then
            kept=$(mktemp "$entry.XXXXXX")
            text=$(cat "$found")
            printf '%s\n%s\n' "$status" "${text//"$PWD"/'{checkout}'}" >"$kept"
            mv "$kept" "$entry"
        fi
        said=""
    fi
    printf '  %s (%d s%s)%s\n' "$file" $(($(date +%s) - tidy_started)) "$said" "$([ "$status" -eq 0 ] || echo ': findings')"
    return "$status"
}
export -f tidy_one
export build headers root tidy_log tidy_started tidy_cache tidy_tools
# The tests first: with GoogleTest's headers they take the longest, and
# the others then fill the cores to the end.
# shellcheck disable=SC2016 # "$0" is the unit's name, in the shell that xargs starts
if ! { printf '%s\n' "${units[@]}" | grep '^tests/'; printf '%s\n' "${units[@]}" | grep -v '^tests/'; } |
    xargs -r -P "$(nproc)" -n 1 bash -c 'tidy_one "$0"'; then
    cat "$tidy_log".* 2>/dev/null | grep -vE '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$|^Suppressed [0-9]+ warnings|^Use -header-filter|^Use -system-headers' >&2 || true
    rm -f "$tidy_log".*
    echo "clang-tidy found the problems above" >&2
    exit 1
fi
rm -f "$tidy_log".*

echo "cppcheck  [$(elapsed)]"
cppcheck --project="$build/compile_commands.json" --quiet --error-exitcode=1 -j "$(nproc)" \
    --enable=warning,style,performance,portability --inline-suppr \
    --library=googletest --library=opengl --library=posix \
    --suppress=missingIncludeSystem \
    --suppress=normalCheckLevelMaxBranches # cppcheck 2.17's note that it limits its branch analysis: not a finding
