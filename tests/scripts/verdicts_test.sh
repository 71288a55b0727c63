#!/usr/bin/env bash
# Every failure reaches the verdict: a test that fails in one part of the
# test command (scripts/test.sh) or of CI (.ci/run) makes that part, and
# the command, fail, with the status of what ran the test carried to the
# part's line unchanged, while the other parts pass. The scripts run as
# they are, from a copy of the project, down to what runs the tests: CTest
# and node --test run for real, on fixtures whose tests fail where PLANT
# names them; what would install, build or run a checker is a stand-in,
# which fails where PLANT names it (names apart).
#
#   bash tests/scripts/verdicts_test.sh      (CTest runs it)
source "$(dirname "$0")/checks.sh"

copy=$scratch/project
mkdir "$copy"
(cd "$project" && tar -c scripts .ci CMakePresets.json .shellcheckrc .clang-tidy .clang-format tests/web/engines.json) | tar -x -C "$copy"
bin=$scratch/bin
mkdir "$bin"

# --- The fixtures ------------------------------------------------------------

# What installs, builds, packages or starts a program, and the checkers:
# stand-ins. The scripts' own stand-ins take the script's name.
for script in install-deps build run package-check release release-check; do
    stand_in "$script" "$copy/scripts/$script.sh"
done
mapfile -t launchers < <(record scripts/platforms.json 'records[].launcher[0]')
for command in dpkg-query shellcheck clang-format clang-tidy clang++ cppcheck shfmt clang-query git \
    wineserver Xvfb zip x86_64-w64-mingw32-objdump "${launchers[@]}"; do
    stand_in "$command" "$bin/$command"
done
# cmake, which installs a program where it is asked to (the Windows zip's).
stand_in cmake "$bin/cmake-stand-in"
cat >"$bin/cmake" <<CMAKE
#!/bin/sh
if [ "\$1" = --install ]; then mkdir -p "\$4" && touch "\$4/fractal.exe"; fi
exec "$bin/cmake-stand-in" "\$@"
CMAKE
# A fresh Debian root: the command runs here instead.
cat >"$copy/scripts/fresh-debian.sh" <<'FRESH'
#!/usr/bin/env bash
shift
exec "$@"
FRESH
chmod +x "$bin/cmake" "$copy/scripts/fresh-debian.sh"

# fixture_program FILE NAME: a program that passes, or fails with status 4
# where PLANT names NAME. As a GoogleTest program it lists one test.
fixture_program() {
    mkdir -p "$(dirname "$1")"
    cat >"$1" <<PROGRAM
#!/bin/sh
if [ "\${1:-}" = --gtest_list_tests ]; then printf 'Fixture.\n  Test\n'; exit 0; fi
case " \${PLANT:-} " in *" $2 "*) echo "$2: a test planted to fail"; exit 4 ;; esac
echo "$2: passed"
PROGRAM
    chmod +x "$1"
}

# ctest_folder FOLDER NAME [LABEL]: a build folder whose one test (with the
# label) is fixture_program NAME.
ctest_folder() {
    fixture_program "$copy/$1/tests/fixture_test" "$2"
    echo "add_test(Fixture.$2 \"$copy/$1/tests/fixture_test\")" >"$copy/$1/CTestTestfile.cmake"
    if [ -n "${3:-}" ]; then echo "set_tests_properties(Fixture.$2 PROPERTIES LABELS $3)" >>"$copy/$1/CTestTestfile.cmake"; fi
    echo "CMAKE_PROJECT_VERSION:STATIC=1.1.0" >"$copy/$1/CMakeCache.txt"
}

# The optimised build's tests: one that fails where PLANT names the part
# whose OpenGL driver runs it (build-tests, softpipe-tests or zink-tests).
ctest_folder build build-tests e2e-window
cat >"$copy/build/tests/fixture_test" <<'PROGRAM'
#!/bin/sh
part=build
if [ "${GALLIUM_DRIVER:-}" = softpipe ]; then part=softpipe; fi
if [ "${MESA_LOADER_DRIVER_OVERRIDE:-}" = zink ]; then part=zink; fi
case " ${PLANT:-} " in *" $part-tests "*) echo "$part: a test planted to fail"; exit 4 ;; esac
PROGRAM
ctest_folder build-sanitize sanitize-tests
ctest_folder build-web web-unit
ctest_folder build-windows windows-unit
ctest_folder build-arm64 arm64-unit
mkdir -p "$copy/build-web/deps/lib" "$copy/build-windows/deps/lib" "$copy/build-arm64/dpkg"
touch "$copy/build-web/"{index.html,fractal.js,fractal.wasm} "$copy/build-web/deps/lib/libgtest.a" \
    "$copy/build-windows/deps/lib/"{libglut.a,libgtest.a} "$copy/build-arm64/dpkg/status" "$copy/build-arm64/fractal"
for platform in windows arm64; do
    for test in e2e_window_test e2e_keyboard_test e2e_pointer_test; do fixture_program "$copy/build-$platform/e2e/tests/$test" "$platform-e2e"; done
done
fixture_program "$copy/build-program/tools/fractal_screenshot" run-check

# The page's tests and the drivers' tests, in node --test.
node_test() {
    mkdir -p "$(dirname "$1")"
    cat >"$1" <<TEST
import { test } from "node:test";
test("a fixture", () => {
  if ((process.env.PLANT ?? "").split(" ").includes("$2")) throw new Error("$2: a test planted to fail");
});
TEST
}
node_test "$copy/tests/web/page_test.mjs" web-page
for test in engines_test page_scripts_test browsers_test; do node_test "$copy/tests/web/$test.mjs" web-drivers; done

# The static checks: the docs check (a fixture in node), and one C++ unit
# in the compile commands for the C++ checkers.
mkdir -p "$copy/tests/docs/node_modules" "$copy/src" "$copy/tools" "$copy/bench" "$copy/web" "$copy/build-static"
touch "$copy/tests/docs/node_modules/.package-lock.json" "$copy/src/fixture.cpp"
cat >"$copy/tests/docs/docs_check.mjs" <<'CHECK'
if ((process.env.PLANT ?? "").split(" ").includes("docs-check")) {
  console.error("docs-check: a finding planted here");
  process.exit(1);
}
CHECK
cat >"$copy/build-static/compile_commands.json" <<COMMANDS
[{ "directory": "$copy/build-static", "command": "c++ -c $copy/src/fixture.cpp -o fixture.o", "file": "$copy/src/fixture.cpp" }]
COMMANDS

# --- The cases ---------------------------------------------------------------

out=$scratch/out
# fails_alone PLANT EXPECTED-STATUS COMMAND-LINE FAILED-PART... : with the
# failures planted, the command ends with a non-zero status and its last
# lines say that those parts failed, the first with the status given and
# the others with theirs, and that every other part passed.
fails_alone() {
    local plant=$1 expected=$2 command=$3 status=0
    shift 3
    local failed=("$@")
    local words
    read -r -a words <<<"$command"
    (cd "$copy" && env PATH="$bin:$PATH" PLANT="$plant" XDG_CACHE_HOME="$scratch/cache" CI= SOURCE_DATE_EPOCH=1700000000 \
        "${words[@]}") >"$out" 2>&1 ||
        status=$?
    local case="$command, with a failure planted in $plant"
    local summary
    # The command's own, after its parts': read whole, so that no command
    # of the pipe ends before the others have written.
    summary=$(tac "$out" | sed -n '1,/^Time of each part:$/p' | tac)
    if [ "$status" -eq 0 ]; then
        fail "$case: it ended with status 0"
    elif ! grep -qE "^FAILED: ${#failed[@]} of [0-9]+ parts: $(printf '%s; ' "${failed[@]}" | sed 's/; $//')  \[" <<<"$summary"; then
        fail "$case: its last line does not say that ${failed[*]} failed"
    elif ! grep -qE "^  ${failed[0]} +[0-9]+:[0-9]{2}  FAILED \(exit status $expected\)$" <<<"$summary"; then
        fail "$case: ${failed[0]} did not fail with status $expected"
    elif [ "$(grep -cE '^  [a-z0-9-]+ +[0-9]+:[0-9]{2}  FAILED' <<<"$summary")" -ne ${#failed[@]} ]; then
        fail "$case: other parts failed too"
    else
        passed "$case: ${failed[*]} failed, with status $expected"
        return 0
    fi
    indented <"$out"
}

# The test command, each part alone, one after another and side by side: a
# CTest test fails with CTest's status (8), a test under node --test with
# Node's (1), a checker with its own (3), the package check with its (3).
for way in --one-by-one --side-by-side; do
    for case in "build-tests build 8" "softpipe-tests softpipe 8" "zink-tests zink 8" "sanitize-tests sanitize 8" \
        "web-unit web 8" "web-page web 1" "web-drivers web 1" \
        "docs-check static 1" "shellcheck static 3" "clang-format static 3" "clang-tidy static 1" "cppcheck static 3" \
        "package-check package 3"; do
        read -r plant part expected <<<"$case"
        fails_alone "$plant" "$expected" "bash scripts/test.sh $way $part" "$part"
    done
done
# The whole command, with a failure in one part.
fails_alone web-page 1 "bash scripts/test.sh" web

# CI: each of its parts, with the test command's status (1) where a part of
# it failed, a platform's end-to-end test's (4) or its unit tests' CTest's
# (8), the release's or its proofs' (3); the run check and the test command
# run in the fresh root too.
for case in "run-check 4 run-check debian-13" "zink-tests 1 test debian-13" "windows-unit 8 windows" "windows-e2e 4 windows" \
    "arm64-e2e 4 arm64" "release 3 release" "release-check 3 release-check"; do
    read -r plant expected parts <<<"$case"
    read -r -a parts <<<"$parts"
    fails_alone "$plant" "$expected" ".ci/run" "${parts[@]}"
done

verdict "the verdicts' checks"
