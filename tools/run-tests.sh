#!/usr/bin/env bash
# Sets everything up and runs every check: the release build with warnings as errors and its
# tests (one by one, then each executable whole in random order), the same tests under
# AddressSanitizer and UndefinedBehaviorSanitizer, the formatting, clang-tidy, the real DOS
# build of the program and its run in DOSBox, a short run of each benchmark, and a minute of
# fuzzing.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

echo "== release build (warnings are errors)"
"$top/tools/setup.sh" "$top/build" -DGLIMSA_WERROR=ON
echo "== tests"
ctest --test-dir "$top/build" -j "$jobs" --output-on-failure --timeout 600

echo "== each test executable whole, in random order"
# ctest runs every test in a process of its own; here each executable runs all its tests in one
# process, shuffled (the seed is printed on failure), so no test may depend on another's leftovers.
shuffle_log=$(mktemp)
for tests in "$top"/build/tests/glimsa_tests_*; do
    [ -f "$tests" ] && [ -x "$tests" ] || continue
    if ! "$tests" --gtest_shuffle >"$shuffle_log" 2>&1; then
        grep -E '^Note: Randomizing|FAILED' "$shuffle_log" >&2 || tail -n 40 "$shuffle_log" >&2
        echo "$(basename "$tests") failed when run whole in random order" >&2
        rm -f "$shuffle_log"
        exit 1
    fi
    echo "$(basename "$tests"): $(grep -E '^\[  PASSED  \]' "$shuffle_log")"
done
rm -f "$shuffle_log"

echo "== sanitizer build (AddressSanitizer + UndefinedBehaviorSanitizer)"
"$top/tools/setup.sh" "$top/build-sanitize" -DGLIMSA_WERROR=ON -DGLIMSA_SANITIZE=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGLIMSA_BUILD_BENCH=OFF
echo "== tests under the sanitizers"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$top/build-sanitize" -j "$jobs" --output-on-failure --timeout 1200

echo "== formatting (.clang-format)"
git -C "$top" ls-files '*.cpp' '*.hpp' | (cd "$top" && xargs clang-format --dry-run -Werror)
echo "all sources formatted"

echo "== clang-tidy (.clang-tidy: how names are written, and a few bug-prone checks)"
tidy=$(command -v run-clang-tidy-14 || command -v run-clang-tidy)
tidy_log=$(mktemp)
if ! "$tidy" -p "$top/build" -j "$jobs" -quiet "$top/(src|tests)/" >"$tidy_log" 2>&1; then
    grep -E 'error:|warning:' "$tidy_log" | sort -u >&2 || tail -n 40 "$tidy_log" >&2
    rm -f "$tidy_log"
    echo "clang-tidy found problems" >&2
    exit 1
fi
rm -f "$tidy_log"
echo "clang-tidy: no findings"

echo "== the real DOS program (build/dos/GLIMSA.EXE, with its stack and size checks)"
"$top/tools/build-dos.sh" "$top/build"
echo "== the real DOS program in DOSBox, against the emulated PC"
"$top/tests/dosbox/dosbox-test.sh" "$top/build"

echo "== benchmarks (short)"
for bench in "$top"/build/bench/bench_*; do
    [ -x "$bench" ] || continue
    "$bench" --benchmark_min_time=0.01 >/dev/null
    echo "ran $(basename "$bench")"
done
"$top/bench/compare.sh" "$top/build" --quick >/dev/null
echo "ran bench/compare.sh"

if [ -x "$top/tools/run-fuzz.sh" ]; then
    echo "== fuzzing"
    "$top/tools/run-fuzz.sh"
fi
echo "all checks passed"
