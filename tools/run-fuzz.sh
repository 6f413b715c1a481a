#!/bin/sh
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UBSan) in their own build folder
# and runs them:
#   glimsa-fuzz-loader   module bytes through the program's loader and sample upload
#   glimsa-fuzz-player   the same, then 32 rows' worth of player ticks with the voice engine off
#   glimsa-fuzz-options  the texts of --key, --hold, --screenshot and --gus
# The module targets start from the seed corpus (glimsa-fuzz-seeds) and the regression inputs and
# use the module dictionary. Any crash is left in the artifacts folder and makes the script fail;
# turn it into a named file under tests/fuzz/regressions/ so the test suite replays it.
#
#   tools/run-fuzz.sh [SECONDS]   the short run: the three targets one after another, SECONDS in
#                                 all (default 60), from a fresh corpus every time
#   tools/run-fuzz.sh --long N    a campaign of N minutes, the three targets side by side on all
#                                 cores (GLIMSA_FUZZ_JOBS sets the number of workers), each with a
#                                 corpus kept in the build folder from one campaign to the next
#
# GLIMSA_FUZZ_BUILD sets the build folder (default build-fuzz).
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
long=
worker=
case "${1:-}" in
--long) long=${2:?"--long needs a number of minutes"} ;;
--worker) worker=$2 ;; # one campaign worker (below): --worker TARGET N END
*) seconds=${1:-60} ;;
esac
build=${GLIMSA_FUZZ_BUILD:-"$root/build-fuzz"}
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -g"

if [ -z "$worker" ]; then
    CC=clang CXX=clang++ cmake -S "$root" -B "$build" \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DGLIMSA_FUZZ=ON -DGLIMSA_BUILD_TESTS=OFF -DGLIMSA_BUILD_BENCH=OFF \
        -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" >/dev/null
    cmake --build "$build" -j "$(nproc)" \
        --target glimsa-fuzz-loader glimsa-fuzz-player glimsa-fuzz-options glimsa-fuzz-seeds
fi

export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export ASAN_OPTIONS=detect_leaks=1:quarantine_size_mb=16

artifacts="$build/fuzz-artifacts"
campaign="$build/fuzz-campaign"
mkdir -p "$artifacts"

# fill_corpus DIR TARGET: the seeds (module targets) and the regression inputs for TARGET.
fill_corpus() {
    mkdir -p "$1"
    if [ "$2" = options ]; then
        regressions="$root/tests/fuzz/regressions/options"
    else
        "$build/tools/fuzz/glimsa-fuzz-seeds" "$1" >/dev/null
        regressions="$root/tests/fuzz/regressions"
    fi
    for input in "$regressions"/*; do
        [ -f "$input" ] || continue
        case "$input" in *.md) continue ;; esac
        cp "$input" "$1/regression-$(basename "$input")"
    done
}

# The options a target runs with: its dictionary and input size limit.
target_flags() {
    case "$1" in
    options) echo "-dict=$root/tools/fuzz/options.dict -max_len=64" ;;
    *) echo "-dict=$root/tools/fuzz/module.dict -max_len=16384" ;;
    esac
}

# A campaign worker: fuzzes TARGET until END (seconds since the epoch); a run that found a crash
# is started again for the time left. Its runs' logs go to TARGET-N-RUN.log.
if [ -n "$worker" ]; then
    target=$2
    n=$3
    end=$4
    run=0
    while left=$((end - $(date +%s))) && [ "$left" -gt 5 ]; do
        run=$((run + 1))
        # shellcheck disable=SC2046
        "$build/glimsa-fuzz-$target" $(target_flags "$target") -reload=1 \
            -max_total_time="$left" -timeout=30 -rss_limit_mb=4096 -print_final_stats=1 \
            -artifact_prefix="$artifacts/$target/" "$campaign/$target" \
            >"$campaign/logs/$target-$n-$run.log" 2>&1 || true
    done
    exit 0
fi

if [ -z "$long" ]; then
    # The short run: two fifths of the time each for the module targets, a fifth for the options.
    status=0
    for target in loader player options; do
        case "$target" in
        options) share=$((seconds / 5)) ;;
        *) share=$((seconds * 2 / 5)) ;;
        esac
        corpus="$build/fuzz-corpus/$target"
        rm -rf "$corpus"
        fill_corpus "$corpus" "$target"
        echo "== glimsa-fuzz-$target for ${share} s"
        # shellcheck disable=SC2046
        "$build/glimsa-fuzz-$target" $(target_flags "$target") \
            -max_total_time="$share" -timeout=30 -rss_limit_mb=4096 -print_final_stats=1 \
            -artifact_prefix="$artifacts/$target-" "$corpus" 2>"$build/fuzz-$target.log" ||
            status=1
        grep -E '^(stat::|SUMMARY|==[0-9]+==ERROR|Done)' "$build/fuzz-$target.log" || true
        if [ "$status" -ne 0 ]; then
            tail -n 60 "$build/fuzz-$target.log"
            exit "$status"
        fi
    done
    exit 0
fi

# The campaign: the workers shared out, one for the options (they are cheap), the rest between the
# loader and the player, a little more of them to the player (whose inputs cost more). Each worker is a libFuzzer
# process on its target's corpus folder, which it shares with the target's other workers
# (-reload). Each runs in a session of its own, so that the scheduler gives every worker its
# share of the machine rather than one share to the whole campaign.
jobs=${GLIMSA_FUZZ_JOBS:-$(nproc)}
[ "$jobs" -ge 3 ] || jobs=3
loader_jobs=$(((jobs + 1) / 3))
player_jobs=$((jobs - 1 - loader_jobs))
end=$(($(date +%s) + long * 60))

mkdir -p "$campaign/logs"
rm -f "$campaign"/logs/*.log
pids=
for target in loader player options; do
    case "$target" in
    loader) n=$loader_jobs ;;
    player) n=$player_jobs ;;
    options) n=1 ;;
    esac
    fill_corpus "$campaign/$target" "$target"
    mkdir -p "$artifacts/$target"
    echo "== glimsa-fuzz-$target: $n workers for $long min"
    i=0
    while [ "$i" -lt "$n" ]; do
        i=$((i + 1))
        setsid -w "$0" --worker "$target" "$i" "$end" &
        pids="$pids $!"
    done
done
for pid in $pids; do
    wait "$pid"
done

status=0
for target in loader player options; do
    echo "== glimsa-fuzz-$target"
    executions=$(cat "$campaign"/logs/"$target"-*.log 2>/dev/null |
        sed -n 's/^stat::number_of_executed_units: *//p' | awk '{ n += $1 } END { print n + 0 }')
    runs=$(find "$campaign/logs" -name "$target-*.log" | wc -l)
    echo "executions: $executions in $runs runs of $long min on $(ls "$campaign"/logs/"$target"-*-1.log 2>/dev/null | wc -l) workers"
    # The corpus' coverage: edges (cov) and features (ft) of every input kept.
    # shellcheck disable=SC2046
    "$build/glimsa-fuzz-$target" $(target_flags "$target") -runs=0 -report_slow_units=600 \
        "$campaign/$target" 2>&1 |
        grep -E 'INITED' | sed 's/^/corpus: /'
    # Crashes, leaks, timeouts and running out of memory; slow units are only reported.
    crashes=$(find "$artifacts/$target" -type f ! -name 'slow-unit-*' | wc -l)
    echo "crashes: $crashes (in $artifacts/$target)"
    [ "$crashes" -eq 0 ] || status=1
done
exit "$status"
