#!/usr/bin/env bash
# Builds Fractal on this Debian machine for another platform of
# scripts/platforms.json and proves it here, its programs run through the
# platform's launcher (Windows under Wine, 64-bit ARM under qemu); exits
# non-zero if any step fails:
#   1. its packages (scripts/install-deps.sh PLATFORM) and its own
#      dependencies, made once in its build folder by its steps in
#      scripts/platforms/PLATFORM.sh (Windows: freeglut and GoogleTest built
#      from Debian's source packages; arm64: a root of Debian's arm64
#      packages);
#   2. the program, cross-built by the platform's preset, and the geometry's
#      unit tests, run through the launcher by CTest;
#   3. the end-to-end window, key and pointer tests, built for this
#      machine in the platform's build folder (e2e/), driving the
#      platform's program through the launcher in a private X server (the
#      stress test too with --stress: through an emulator it takes many
#      minutes), in a shard a core where the platform's programs may run
#      side by side;
#   4. its package: a Debian package, checked as this machine's is
#      (scripts/package-check.sh PLATFORM), or a zip of the program, the
#      README, its pages and the licence.
#
#   scripts/platform.sh PLATFORM [--stress]    windows or arm64; as root or with sudo, on Debian 12 or 13
#
# docs/windows.md and docs/arm64.md say what each proves, and how.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
answer_help "$@"

[ $# -ge 1 ] || usage_error "it needs a platform"
platform=$1
shift
if ! [[ "$platform" =~ ^[a-z0-9-]+$ ]] || [ ! -f "scripts/platforms/$platform.sh" ]; then
    usage_error "no platform $platform with steps of its own in scripts/platforms/"
fi
stress=false
case "$*" in
    "") ;;
    --stress) stress=true ;;
    *) usage_error "unknown arguments: $*" ;;
esac

bash scripts/install-deps.sh "$platform"
field() { record scripts/platforms.json ".[\"$platform\"].$1"; }
title=$(field title)
preset=$(field preset)
mapfile -t launcher < <(field 'launcher[]')
folder=$(preset_folder "$preset")
program=$PWD/$folder/$(field program)
package=$(field package)
# shellcheck source=scripts/platforms/windows.sh
source "scripts/platforms/$platform.sh"
if declare -F platform_prepare >/dev/null; then platform_prepare; fi

step "$title: what it builds against"
platform_dependencies

step "Build for $title, and the geometry's tests through ${launcher[*]}"
bash scripts/build.sh "$preset"
if declare -F platform_describe >/dev/null; then platform_describe "$program"; fi
ticking ctest --preset "$preset" --parallel "$(nproc)"

step "The $title program end to end through ${launcher[*]}"
tests=(e2e_window_test e2e_keyboard_test e2e_pointer_test)
if $stress; then tests+=(e2e_stress_test); fi
e2e=$(e2e_folder "$platform")
bash scripts/build.sh release -B "$e2e" "${tests[@]}"
# The launcher stays for the package's check, which runs its own program.
export FRACTAL_LAUNCHER="${launcher[*]}"
runner=()
if [ "$(field 'side_by_side[0]')" = true ]; then runner=(sharded); fi
for test in "${tests[@]}"; do
    FRACTAL_BINARY=$program ticking "${runner[@]}" "$e2e/tests/$test" --gtest_brief=1
done
$stress || echo "the stress test is left out: through ${launcher[0]} it takes many minutes (scripts/platform.sh $platform --stress runs it)"

step "The $title package"
case "$package" in
    deb) bash scripts/package-check.sh "$platform" ;;
    zip) platform_package "$PWD/$folder" ;;
    *) echo "scripts/platforms.json: $platform's package is $package, which is neither deb nor zip" >&2; exit 1 ;;
esac
