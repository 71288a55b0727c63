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
#   - docs/building.md's table of presets lists each configure preset in
#     CMakePresets.json, and nothing else;
#   - every environment variable, CMake setting and CTest label in the
#     tables of docs/reference.md is one that the code reads or gives, and
#     every use of a script in its first table is one that the script takes.
# And they name everything that the code reads, so that a switch added
# without a word cannot go unnoticed; each in backticks on some page, by
# its exact name:
#   - every environment variable that a script, test or tool reads ($NAME
#     and ${NAME...} in shell, but the shell's own and those that the
#     script sets itself; getenv in C++; process.env.NAME,
#     process.env["NAME"] and names taken out of process.env in
#     JavaScript; $ENV{NAME} in CMake; $env{NAME} in CMakePresets.json),
#     and every one that a preset's "environment" sets, but PATH;
#   - every option() and cache setting in the CMake files, every FRACTAL_*
#     setting in CMakePresets.json, and every FRACTAL_* variable that the
#     CMake files read (${NAME}, if(NAME), IN LISTS NAME) and that no CMake
#     file of the build itself sets: what a toolchain file, a preset or a
#     -D gives them;
#   - every CTest label in tests/CMakeLists.txt;
#   - every use that a script compares its arguments with (a case on $1,
#     $*, $use, $mode or $preset, [ "$1" = USE ], the parts that
#     test.sh's usage lists), after the script's name: `scripts/web.sh serve`.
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
reference=docs/reference.md
scratch=$(mktemp -d)
at_exit 'rm -rf "$scratch"'
problems=()
problem() { problems+=("$1: $2"); }

# Each match of a Perl pattern on the pages' lines, as "page:line:match".
located() {
    grep -Hn '' "${pages[@]}" | grep -oP "^[^:]+:\d+:|$1" |
        awk -F: 'NF == 3 && $3 == "" { where = $1 ":" $2; next } { print where ":" $0 }'
}

# Whether some page names `name` in backticks, exactly: `e2e-window` is not
# named by `e2e-window-ends-program`.
named() { grep -qP -- "\`\Q$1\E(?![\w-])" "${pages[@]}"; }

# GitHub's anchor for a heading: lower case, punctuation dropped, spaces as
# hyphens.
anchor_of() { tr '[:upper:]' '[:lower:]' | sed -e 's/[^a-z0-9 _-]//g' -e 's/ /-/g'; }
anchors_in() { sed -n 's/^#\{1,6\} //p' "$1" | anchor_of; }

is_one_of() {
    local wanted=$1 name
    shift
    for name in "$@"; do [ "$name" = "$wanted" ] && return 0; done
    return 1
}

# Paths under the project's own folders; a pattern's fixed part (before <
# or *) must exist, unless it is something that the scripts make (what git
# ignores).
folders='src|tests|tools|bench|scripts|web|packaging|cmake|docs|\.ci'
while IFS=: read -r page line path; do
    fixed=${path%%[<*]*}
    [ -e "$fixed" ] || git check-ignore -q "$fixed" || problem "$page:$line" "$path does not exist"
done < <(located "(?<![\w./-])(?:$folders)/[\w./<>*-]*" | sed 's/[.]$//')

# Source files named alone, in backticks: somewhere in the project.
while IFS=: read -r page line name; do
    git ls-files | grep -q "\(^\|/\)${name//./[.]}$" || problem "$page:$line" "no file $name in the project"
done < <(located '`\K[\w-]+\.(?:cpp|h|mjs|sh|cmake|json|md)(?=`)')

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
done < <(located '\]\(\K(?!https?:)[^)\s]+(?=\))')

# Presets named in commands.
mapfile -t configure < <(cmake --list-presets=configure | sed -n 's/^ *"\([^"]*\)".*/\1/p')
mapfile -t build < <(cmake --build --list-presets | sed -n 's/^ *"\([^"]*\)".*/\1/p')
mapfile -t testing < <(ctest --list-presets | sed -n 's/^ *"\([^"]*\)".*/\1/p')
while IFS=: read -r page line use; do
    name=${use##*[ =]}
    case "$use" in
        ctest*) is_one_of "$name" "${testing[@]}" || problem "$page:$line" "no test preset $name" ;;
        *--build*) is_one_of "$name" "${build[@]}" || problem "$page:$line" "no build preset $name" ;;
        *) is_one_of "$name" "${configure[@]}" || problem "$page:$line" "no configure preset $name" ;;
    esac
done < <(located '(?:ctest|cmake(?: --build)?)(?: --?[\w-]+)* --preset[ =][a-z][\w-]*|scripts/build\.sh [a-z][\w-]*')

# The table of presets in docs/building.md: every configure preset, and
# only those.
mapfile -t listed < <(sed -n 's/^| `\([a-z0-9-]*\)` | `build[a-z0-9-]*\/` |.*/\1/p' docs/building.md)
for name in "${configure[@]}"; do
    is_one_of "$name" "${listed[@]}" || problem docs/building.md "the table of presets lacks $name"
done
for name in "${listed[@]}"; do
    is_one_of "$name" "${configure[@]}" || problem docs/building.md "the table of presets lists $name, which CMakePresets.json lacks"
done

# The names in the presets' blocks of one kind ("environment",
# "cacheVariables"), with the file's name: a name a line, as the file is
# written (the static checks run where Node may not be installed).
preset_names() {
    sed -n "/\"$1\": {/,/}/p" CMakePresets.json | grep -oP '^\s*"\K[A-Z][A-Z0-9_]*(?=":)' | sed 's|$| CMakePresets.json|' || true
}

# What the code reads, from the files that git tracks, as "NAME FILE" lines;
# lines that are comments (# or //) are not read.
tracked() { git ls-files -- "$@"; }
cmake_files=$(tracked '*.cmake' '*CMakeLists.txt')
toolchains=$(tracked 'cmake/*.cmake' | xargs grep -l 'CMAKE_SYSTEM_NAME' || true)
code_of() { grep -vP '^\s*(#|//)' "$1" || true; }
names_read() {
    local pattern=$1 file
    shift
    for file in "$@"; do
        code_of "$file" | { grep -oP "$pattern" || true; } | sed "s|\$| $file|"
    done
}
# The shell's own variables, and those that a system file gives.
not_the_environments='^(PATH|PWD|OLDPWD|HOME|SECONDS|RANDOM|LINENO|BASHPID|BASH_SOURCE|BASH_REMATCH|FUNCNAME|PIPESTATUS|IFS|UID|EUID|VERSION_CODENAME)$'
# shellcheck disable=SC2016 # the patterns' $ are their own
shell_reads() {
    local file assigned
    for file in "$@"; do
        assigned=$(code_of "$file" | grep -oP '(?:^|[\s;(]|export |local |declare (?:-\w+ )?)\K[A-Z][A-Z0-9_]+(?==)' | sort -u || true)
        {
            # ${NAME...} with a default or a test: read whoever set it.
            code_of "$file" | grep -oP '\$\{\K[A-Z][A-Z0-9_]+(?=:?[-+=?])' || true
            # $NAME and ${NAME}: read unless the script sets it itself.
            code_of "$file" | grep -oP '\$\{?\K[A-Z][A-Z0-9_]+(?=\}|\b)(?!:?[-+=?])' |
                grep -vxF -f <(echo "${assigned:-^}") || true
        } | { grep -vE "$not_the_environments" || true; } | sed "s|\$| $file|"
    done
}
{
    shell_reads $(tracked '*.sh' .ci/run)
    names_read 'getenv\("\K[A-Z][A-Z0-9_]*(?="\))' $(tracked '*.cpp' '*.h')
    names_read 'process\.env(?:\.|\[["'\''])\K[A-Z][A-Z0-9_]*' $(tracked '*.mjs')
    for file in $(tracked '*.mjs'); do
        code_of "$file" | grep -oP '\{\K[^}]*(?=\}\s*=\s*process\.env\b)' | tr ',' '\n' |
            grep -oP '^\s*\K[A-Z][A-Z0-9_]*(?=\s*(?::|=|$))' | sed "s|\$| $file|" || true
    done
    names_read 'ENV\{\K[A-Z][A-Z0-9_]*(?=\})' $cmake_files
    names_read '\$env\{\K[A-Z][A-Z0-9_]*(?=\})' CMakePresets.json
    preset_names environment
} | awk '$1 != "PATH"' | sort -u >"$scratch/variables"
# FRACTAL_* variables that the build's CMake files set themselves, plainly
# (not as a cache setting or a toolchain's).
internal=$(for file in $cmake_files; do
    grep -qxF "$file" <<<"$toolchains" || code_of "$file" | grep -oP '^\s*set\(\KFRACTAL_[A-Z0-9_]*(?= (?![^)]*\bCACHE\b))' || true
done | sort -u)
{
    names_read '^\s*option\(\K[A-Z][A-Z0-9_]*' $cmake_files
    names_read '^\s*set\(\K[A-Z][A-Z0-9_]*(?= [^)]*\bCACHE\b)' $cmake_files
    names_read '"\KFRACTAL_[A-Z0-9_]*(?=":)' CMakePresets.json
    names_read '(?:\$\{|\bif\((?:NOT )?|\bIN LISTS )\KFRACTAL_[A-Z0-9_]*' $cmake_files |
        grep -vwF -f <(echo "${internal:-^}") || true
} | sort -u >"$scratch/settings"
code_of tests/CMakeLists.txt | grep -oP '\b(LABELS?|set\(arg_LABEL) \K[a-z][a-z0-9-]*' |
    sed 's|$| tests/CMakeLists.txt|' | sort -u >"$scratch/labels"
declare -A kind=([variables]="reads the environment variable" [settings]="has the CMake setting"
    [labels]="gives tests the CTest label")
for list in variables settings labels; do
    while read -r name file; do
        named "$name" || problem "$file" "${kind[$list]} $name, which no page of README.md and docs/ names"
    done <"$scratch/$list"
done

# The other way: what docs/reference.md's tables name, the code reads. A
# setting may also be one of CMake's own that the presets or the scripts
# give (-DNAME=...), or that the CMake files test.
{
    names_read '\bif\((?:NOT )?\K[A-Z][A-Z0-9_]*' $cmake_files
    preset_names cacheVariables
    names_read '\s-D\K[A-Z][A-Z0-9_]*(?==)' $(tracked '*.sh')
} | cat - "$scratch/settings" | sort -u >"$scratch/settings-given"
# The names in backticks in the first column of a section's table.
table_names() {
    sed -n "/^## $1\$/,/^## /p" "$reference" | grep '^| `' | cut -d'|' -f2 | grep -oP '`[^`]+`' | tr -d '`'
}
while read -r name; do
    grep -q "^$name " "$scratch/variables" || problem "$reference" "names the environment variable $name, which nothing reads"
done < <(table_names 'Environment variables' | grep -v '^DISPLAY$') # read by the toolkit too, and by run.sh
while read -r name; do
    grep -q "^$name " "$scratch/settings-given" || problem "$reference" "names the CMake setting $name, which nothing reads or gives"
done < <(table_names 'CMake settings')
while read -r name; do
    grep -q "^$name " "$scratch/labels" || problem "$reference" "names the CTest label $name, which no test has"
done < <(table_names 'CTest labels')

# The uses that each script takes, and a page that names each after the
# script's name; and each use that the first table of docs/reference.md
# names, one that its script takes.
for script in $(tracked 'scripts/*.sh' .ci/run); do
    [ "$script" = scripts/lib.sh ] && continue # sourced: its -h and --help are every script's
    {
        # The patterns of a case on the arguments, up to its esac.
        awk '/^[[:space:]]*case "\$(1|\*|use|mode|preset)" in/ { inside = 1; next }
             inside && /^[[:space:]]*esac/ { inside = 0 }
             inside && match($0, /^[[:space:]]*[^()[:space:]][^()]*\)/) { print substr($0, RSTART, RLENGTH - 1) }' "$script" |
            tr '|' '\n'
        grep -oP '\[ "\$1" = \K[a-z][a-z0-9-]*(?= \])' "$script" || true
        [ "$script" != scripts/test.sh ] || bash "$script" --help | sed -n 's/^  \([a-z][a-z0-9-]*\)  .*/\1/p'
    } | tr -d ' "' | { grep -E '^-{0,2}[a-z][a-z0-9-]*$' || true; } | sort -u | sed "s|^|$script |"
done >"$scratch/uses"
while read -r script use; do
    grep -qE -- "${script//./[.]} ${use}([^a-z0-9-]|\$)" "${pages[@]}" ||
        problem "$script" "takes $use, which no page of README.md and docs/ names after the script's name"
done <"$scratch/uses"
while read -r script use; do
    grep -qxF "$script $use" "$scratch/uses" || problem "$reference" "names $script $use, which $script does not take"
done < <(sed -n '/^## What the scripts take$/,/^## /p' "$reference" | grep '^| `' | cut -d'|' -f2 |
    grep -oP '`\K(?:scripts/[\w-]+\.sh|\.ci/run) -{0,2}[a-z][a-z0-9-]*(?=[ `])')

if [ ${#problems[@]} -gt 0 ]; then
    printf '%s\n' "${problems[@]}" | sort -u >&2
    echo "README.md and docs/ name things that do not exist, or leave out what the code reads (above)" >&2
    exit 1
fi
echo "README.md and docs/: every path, link, anchor, preset and switch that they name exists, and they name every switch that the code reads"
