#!/bin/sh
# Builds the module fuzz target with clang (libFuzzer, AddressSanitizer, UBSan) in its own build
# folder and runs it for a fixed time from a seed corpus of generated fixture modules and the
# regression inputs. Any crash is left in the artifacts folder and makes the script fail; turn it
# into a named file under tests/fuzz/regressions/ so the test suite replays it.
#
#   tools/run-fuzz.sh [SECONDS]        (default 60; GLIMSA_FUZZ_BUILD sets the build folder)
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
build=${GLIMSA_FUZZ_BUILD:-"$root/build-fuzz"}
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -g"

CC=clang CXX=clang++ cmake -S "$root" -B "$build" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DGLIMSA_FUZZ=ON -DGLIMSA_BUILD_TESTS=OFF -DGLIMSA_BUILD_BENCH=OFF \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" >/dev/null
cmake --build "$build" --target glimsa-fuzz-module glimsa-fuzz-seeds -j "$(nproc)"

# A fresh corpus every run keeps the run's length fixed: the seeds and the regression inputs.
corpus="$build/fuzz-corpus"
artifacts="$build/fuzz-artifacts"
rm -rf "$corpus"
mkdir -p "$corpus" "$artifacts"
"$build/tools/fuzz/glimsa-fuzz-seeds" "$corpus"
for input in "$root"/tests/fuzz/regressions/*; do
    case "$input" in *.md) continue ;; esac
    cp "$input" "$corpus/regression-$(basename "$input")"
done

UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
ASAN_OPTIONS=detect_leaks=1 \
"$build/glimsa-fuzz-module" \
    -max_total_time="$seconds" -max_len=140000 -timeout=30 -rss_limit_mb=4096 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus"
