#!/usr/bin/env bash
# Checks that README.md and the pages in docs/ name only what exists, so
# that a renamed file or preset cannot leave them behind unnoticed:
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
# Prints each name that leads nowhere, with its page and line; fails if
# there is any.
#
#   scripts/docs-check.sh      part of scripts/static-checks.sh
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
answer_help "$@"
[ $# -eq 0 ] || usage_error "it takes no arguments"

pages=(README.md docs/*.md)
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

if [ ${#problems[@]} -gt 0 ]; then
    printf '%s\n' "${problems[@]}" | sort -u >&2
    echo "README.md and docs/ name things that do not exist (above)" >&2
    exit 1
fi
echo "README.md and docs/: every path, link, anchor and preset that they name exists"
