#!/usr/bin/env bash
# The project's records (scripts/platforms.json, tests/web/engines.json)
# and its presets (CMakePresets.json), read with jq, which install-deps.sh
# installs before it reads one. Sourced through scripts/lib.sh, not run.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then source "$(dirname "$0")/usage.sh" && only_sourced "$@"; fi

# The checkout, wherever this is sourced from.
records_checkout=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# record FILE QUERY: a jq query over one of the records, a value a line. In
# the query, `records` is the file's records by name, without its comments
# (members named //...).
record() {
    jq -r "def records: with_entries(select(.key | startswith(\"//\") | not)); $2" "$records_checkout/$1"
}

# The folder that holds the end-to-end tests that prove a platform of
# scripts/platforms.json: this machine's own, in its build's folder; one
# with a launcher, in its build's e2e/, a native build of those tests
# (scripts/platform.sh makes it) apart from this machine's own.
e2e_folder() {
    local preset folder
    preset=$(record scripts/platforms.json ".[\"$1\"].preset")
    folder=$(preset_folder "$preset")
    if [ "$(record scripts/platforms.json ".[\"$1\"].launcher | length")" -eq 0 ]; then
        echo "$folder"
    else
        echo "$folder/e2e"
    fi
}

# The folder that a CMake preset builds in, relative to the checkout, from
# CMakePresets.json: its own binaryDir or the nearest one it inherits.
preset_folder() {
    jq -r --arg name "$1" '
        .configurePresets as $all
        | def preset($n): $all[] | select(.name == $n);
          def folder: .binaryDir // (.inherits // empty | (if type == "array" then .[0] else . end) as $parent | preset($parent) | folder);
        preset($name) | folder | sub("\\$\\{sourceDir\\}/"; "") | sub("\\$\\{presetName\\}"; $name)' \
        "$records_checkout/CMakePresets.json"
}

# The project version that a build folder was configured with.
project_version() { sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$1/CMakeCache.txt"; }
