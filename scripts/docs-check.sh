#!/usr/bin/env bash
# Checks README.md and the pages in docs/ against the code, both ways.
#
# They name only what exists, so that a renamed file or preset cannot leave
# them behind unnoticed:
#   - every path under the project's own folders (scripts/run.sh,
#     tests/web/, ...; the fixed part of a pattern such as
#     tests/fixtures/<driver>-mesa-<version>/) and every source file named
#     alone (`geometry_test.cpp`);
#   - every link to a file of the project, and the heading that its #anchor
#     names;
#   - every CMake preset that a command names (cmake --preset, cmake --build
#     --preset, ctest --preset, scripts/build.sh);
#   - and docs/building.md's table of presets lists each configure preset
#     in CMakePresets.json, and nothing else.
# And they name everything that the code reads, so that a switch added
# without a word cannot go unnoticed; each in backticks on some page:
#   - every environment variable that a script, test or tool reads
#     (${NAME:-...} and the like in shell, getenv in C++, process.env in
#     JavaScript, $ENV{...} in CMake), but PATH;
#   - every option() and cache setting in the CMake files, and every
#     FRACTAL_* setting in CMakePresets.json;
#   - every CTest label in tests/CMakeLists.txt;
#   - every use that a script compares its arguments with (a case on $1,
#     $*, $use, $mode, $preset or $part, [ "$1" = USE ], test.sh's parts),
#     after the script's name: `scripts/web.sh serve`.
# Prints each name that leads nowhere, or that no page names, with its page
# and line or the file that reads it; fails if there is any.
#
#   scripts/docs-check.sh      part of scripts/static-checks.sh
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
answer_help "$@"
[ $# -eq 0 ] || usage_error "it takes no arguments"

pages=(README.md docs/*.md)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
problems=()
problem() { problems+=("$1: $2"); }

# Each line of a page, as "page:line:text".
lines_of() { grep -Hn '' "$@"; }

# GitHub's anchor for a heading: lower case, punctuation dropped, spaces as
# hyphens.
anchor_of() { tr '[:upper:]' '[:lower:]' | sed -e 's/[^a-z0-9 _-]//g' -e 's/ /-/g'; }
anchors_in() { sed -n 's/^#\{1,6\} //p' "$1" | anchor_of; }

# Paths under the project's own folders; a pattern's fixed part (before <
# or *) must exist, unless it is something that the scripts make (what git
# ignores).
folders='src|tests|tools|bench|scripts|web|packaging|cmake|docs|\.ci'
while IFS=: read -r page line path; do
    fixed=${path%%[<*]*}
    [ -e "$fixed" ] || git check-ignore -q "$fixed" || problem "$page:$line" "$path does not exist"
done < <(lines_of "${pages[@]}" | grep -oP "^[^:]+:\d+:|(?<![\w./-])(?:$folders)/[\w./<>*-]*" |
    awk -F: 'NF == 3 && $3 == "" { where = $1 ":" $2; next } { print where ":" $0 }' | sed 's/[.]$//')

# Source files named alone, in backticks: somewhere in the project.
while IFS=: read -r page line name; do
    git ls-files | grep -q "\(^\|/\)${name//./[.]}$" || problem "$page:$line" "no file $name in the project"
done < <(lines_of "${pages[@]}" | grep -oP '^[^:]+:\d+:|`\K[\w-]+\.(?:cpp|h|mjs|sh|cmake|json|md)(?=`)' |
    awk -F: 'NF == 3 && $3 == "" { where = $1 ":" $2; next } { print where ":" $0 }')

# Links to the project's files, and their anchors.
while IFS=: read -r page line target; do
    file=${target%%#*}
    anchor=${target#"$file"}
    anchor=${anchor#\#}
    if [ -n "$file" ]; then
        file=$(realpath -m --relative-to=. "$(dirname "$page")/$file")
        [ -e "$file" ] || { problem "$page:$line" "the link to $target leads nowhere"; continue; }
    else
        file=$page
    fi
    if [ -n "$anchor" ] && ! anchors_in "$file" | grep -qxF "$anchor"; then
        problem "$page:$line" "the link to $target names no heading of $file"
    fi
done < <(lines_of "${pages[@]}" | grep -oP '^[^:]+:\d+:|\]\(\K(?!https?:)[^)\s]+(?=\))' |
    awk -F: 'NF == 3 && $3 == "" { where = $1 ":" $2; next } { print where ":" $0 }')

# Presets named in commands.
mapfile -t configure < <(cmake --list-presets=configure | sed -n 's/^ *"\([^"]*\)".*/\1/p')
mapfile -t build < <(cmake --build --list-presets | sed -n 's/^ *"\([^"]*\)".*/\1/p')
mapfile -t testing < <(ctest --list-presets | sed -n 's/^ *"\([^"]*\)".*/\1/p')
is_one_of() {
    local wanted=$1 name
    shift
    for name in "$@"; do [ "$name" = "$wanted" ] && return 0; done
    return 1
}
while IFS=: read -r page line use; do
    name=${use##*[ =]}
    case "$use" in
        ctest*) is_one_of "$name" "${testing[@]}" || problem "$page:$line" "no test preset $name" ;;
        *--build*) is_one_of "$name" "${build[@]}" || problem "$page:$line" "no build preset $name" ;;
        *) is_one_of "$name" "${configure[@]}" || problem "$page:$line" "no configure preset $name" ;;
    esac
done < <(lines_of "${pages[@]}" |
    grep -oP '^[^:]+:\d+:|(?:ctest|cmake(?: --build)?)(?: --?[\w-]+)* --preset[ =][a-z][\w-]*|scripts/build\.sh [a-z][\w-]*' |
    awk -F: 'NF == 3 && $3 == "" { where = $1 ":" $2; next } { print where ":" $0 }')

# The table of presets in docs/building.md: every configure preset, and
# only those.
mapfile -t listed < <(sed -n 's/^| `\([a-z0-9-]*\)` | `build[a-z0-9-]*\/` |.*/\1/p' docs/building.md)
for name in "${configure[@]}"; do
    is_one_of "$name" "${listed[@]}" || problem docs/building.md "the table of presets lacks $name"
done
for name in "${listed[@]}"; do
    is_one_of "$name" "${configure[@]}" || problem docs/building.md "the table of presets lists $name, which CMakePresets.json lacks"
done

# What the code reads, from the files that git tracks, as "NAME FILE" lines;
# lines that are comments (# or //) are not read.
tracked() { git ls-files -- "$@"; }
names_read() {
    local pattern=$1 file
    shift
    for file in "$@"; do
        { grep -vP '^\s*(#|//)' "$file" || true; } | { grep -oP "$pattern" || true; } | sed "s|\$| $file|"
    done
}
# shellcheck disable=SC2016 # the patterns' $ are their own
{
    names_read '\$\{\K[A-Z][A-Z0-9_]*(?=:?[-+=?])' $(tracked '*.sh' .ci/run)
    names_read 'getenv\("\K[A-Z][A-Z0-9_]*(?="\))' $(tracked '*.cpp' '*.h')
    names_read 'process\.env(\.|\[")\K[A-Z][A-Z0-9_]*' $(tracked '*.mjs')
    names_read 'ENV\{\K[A-Z][A-Z0-9_]*(?=\})' $(tracked '*.cmake' '*CMakeLists.txt')
} | awk '$1 != "PATH"' | sort -u >"$scratch/variables"
{
    names_read '^\s*option\(\K[A-Z][A-Z0-9_]*' $(tracked '*.cmake' '*CMakeLists.txt')
    names_read '^\s*set\(\K[A-Z][A-Z0-9_]*(?= [^)]*\bCACHE\b)' $(tracked '*.cmake' '*CMakeLists.txt')
    names_read '"\KFRACTAL_[A-Z0-9_]*(?=":)' CMakePresets.json
} | sort -u >"$scratch/settings"
grep -v '^\s*#' tests/CMakeLists.txt | grep -oP '\b(LABELS?|set\(arg_LABEL) \K[a-z][a-z0-9-]*' |
    sed 's|$| tests/CMakeLists.txt|' | sort -u >"$scratch/labels"
declare -A kind=([variables]="reads the environment variable" [settings]="has the CMake setting"
    [labels]="gives tests the CTest label")
for list in variables settings labels; do
    while read -r name file; do
        grep -qF -- "\`$name" "${pages[@]}" || problem "$file" "${kind[$list]} $name, which no page of README.md and docs/ names"
    done <"$scratch/$list"
done

# The uses that each script takes, and a page that names each after the
# script's name.
for script in $(tracked 'scripts/*.sh' .ci/run); do
    [ "$script" = scripts/lib.sh ] && continue # sourced: its -h and --help are every script's
    {
        # The patterns of a case on the arguments, up to its esac.
        awk '/^[[:space:]]*case "\$(1|\*|use|mode|preset|part)" in/ { inside = 1; next }
             inside && /^[[:space:]]*esac/ { inside = 0 }
             inside && match($0, /^[[:space:]]*[^()[:space:]][^()]*\)/) { print substr($0, RSTART, RLENGTH - 1) }' "$script" |
            tr '|' '\n'
        grep -oP '\[ "\$1" = \K[a-z][a-z0-9-]*(?= \])' "$script" || true
        sed -n 's/^all=(\(.*\))$/\1/p' "$script" | tr ' ' '\n'
    } | tr -d ' "' | { grep -E '^-{0,2}[a-z][a-z0-9-]*$' || true; } | sort -u | while read -r use; do
        grep -qE -- "${script//./[.]} ${use}([^a-z0-9-]|\$)" "${pages[@]}" ||
            echo "$script: takes $use, which no page of README.md and docs/ names after the script's name"
    done
done >"$scratch/uses"
while IFS=: read -r file message; do problem "$file" "${message# }"; done <"$scratch/uses"

if [ ${#problems[@]} -gt 0 ]; then
    printf '%s\n' "${problems[@]}" | sort -u >&2
    echo "README.md and docs/ name things that do not exist, or leave out what the code reads (above)" >&2
    exit 1
fi
echo "README.md and docs/: every path, link, anchor and preset that they name exists, and they name every switch that the code reads"
