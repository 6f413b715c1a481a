#!/usr/bin/env bash
# Where Glimsa stands: every figure is a ratio measured in this one run, on this machine.
#
#   bench/compare.sh [BUILD_DIR] [--quick]
#
# - glimsa-play against openmpt123 --render (44,100 Hz stereo 16-bit WAV, linear interpolation)
#   over the fixed modules glimsa-bench-modules writes (4, 6 and 8 channels; 20 s and 60 s
#   songs): the time glimsa-play --headless --wav takes over the time openmpt123 takes, the
#   median of paired runs, and their geometric mean per song length. Skipped when openmpt123 is
#   not installed (Debian and Ubuntu: apt-get install openmpt123).
# - The whole show (62.15 s) headless with --wav, --frames and --video, and with nothing
#   captured, as x real time (the median of the runs), with ffmpeg's peak memory.
# - The show with every frame composed as the captures take it but nothing written, and a
#   1-second glimsa-play run, and start to first frame (the benchmark programs).
#
# --quick runs everything once (the test command uses it to check that the script works).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$top/build
runs=5
for arg in "$@"; do
    case "$arg" in
        --quick) runs=1 ;;
        *) build=$(cd "$arg" && pwd) ;;
    esac
done
glimsa=$build/glimsa
play=$build/glimsa-play
for tool in "$glimsa" "$play" "$build/bench/glimsa-bench-modules" "$build/bench/bench_show" \
    "$build/bench/bench_first_frame"; do
    [ -x "$tool" ] || { echo "missing $tool (build it first)" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
show_seconds=62.15

now() { date +%s%N; }
# The wall time of a command in seconds, its output dropped.
seconds() {
    local start end
    start=$(now)
    "$@" >/dev/null 2>&1 </dev/null
    end=$(now)
    awk -v ns=$((end - start)) 'BEGIN { printf "%.6f\n", ns / 1e9 }'
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f\n", a / b }'; }

echo "# glimsa-play against openmpt123 (time ratio, below 1 is faster; median of $runs paired runs)"
"$build/bench/glimsa-bench-modules" "$work/modules" >/dev/null
if command -v openmpt123 >/dev/null 2>&1; then
    echo "$(openmpt123 --short-version 2>/dev/null | head -1 | sed 's/^/openmpt123 /')"
    declare -A logsum count
    for module in "$work"/modules/*.mod; do
        name=$(basename "$module" .mod)
        glimsa_times=()
        openmpt_times=()
        for _ in $(seq "$runs"); do
            glimsa_times+=("$(seconds "$play" --headless --wav "$work/glimsa.wav" "$module")")
            openmpt_times+=("$(seconds openmpt123 --quiet --render --samplerate 44100 --channels 2 \
                --no-float --filter 2 --output-type wav --force "$module")")
        done
        g=$(printf '%s\n' "${glimsa_times[@]}" | median)
        o=$(printf '%s\n' "${openmpt_times[@]}" | median)
        r=$(ratio "$g" "$o")
        printf '%-16s glimsa-play %.3f s  openmpt123 %.3f s  ratio %.2f\n' "$name" "$g" "$o" "$r"
        length=${name##*-}
        logsum[$length]=$(awk -v s="${logsum[$length]:-0}" -v r="$r" 'BEGIN { printf "%.8f\n", s + log(r) }')
        count[$length]=$((${count[$length]:-0} + 1))
    done
    for length in 20s 60s; do
        printf '%s songs: geometric-mean ratio %.2f\n' "$length" \
            "$(awk -v s="${logsum[$length]}" -v n="${count[$length]}" 'BEGIN { print exp(s / n) }')"
    done
else
    echo "skipped: openmpt123 is not installed (apt-get install openmpt123)"
fi

echo "# the show, headless (x real time: $show_seconds s of show over the wall time; median of $runs)"
show() {
    local label=$1
    shift
    local times=()
    for _ in $(seq "$runs"); do
        rm -rf "$work/frames" "$work/show.mkv"
        times+=("$(seconds "$glimsa" --headless "$@")")
    done
    local t
    t=$(printf '%s\n' "${times[@]}" | median)
    printf '%-28s %.3f s  %6.0fx real time\n' "$label" "$t" "$(ratio "$show_seconds" "$t")"
}
show "nothing captured"
show "--wav" --wav "$work/show.wav"
show "--frames (every frame)" --frames "$work/frames"
if command -v ffmpeg >/dev/null 2>&1; then
    show "--video (.mkv)" --video "$work/show.mkv"
    if [ -x /usr/bin/time ]; then
        # ffmpeg's peak resident memory, through a stand-in first on the PATH.
        mkdir -p "$work/bin"
        printf '#!/bin/sh\nexec /usr/bin/time -f %%M -o %s %s "$@"\n' "$work/ffmpeg.kb" \
            "$(command -v ffmpeg)" >"$work/bin/ffmpeg"
        chmod +x "$work/bin/ffmpeg"
        PATH="$work/bin:$PATH" "$glimsa" --headless --video "$work/show.mkv" >/dev/null 2>&1 </dev/null
        echo "--video: ffmpeg's peak memory $(($(tail -1 "$work/ffmpeg.kb") / 1024)) MB"
    fi
else
    echo "--video: skipped, ffmpeg is not installed"
fi

echo "# the benchmark programs"
min_time=$([ "$runs" -eq 1 ] && echo 0.01 || echo 0.5)
"$build/bench/bench_show" --benchmark_min_time="$min_time" --benchmark_format=csv 2>/dev/null |
    awk -F, '/^"BM_/ { gsub(/"/, "", $1); sub(/^BM_/, "", $1); sub(/\/real_time$/, "", $1);
             printf "%-44s %7.1f ms  %6.0fx real time\n", $1, $3, $NF }'
start=$(seconds "$play" --headless --seconds 1 "$work/modules/bench-4ch-20s.mod")
printf '%-44s %7.1f ms\n' "glimsa-play --headless --seconds 1" "$(awk -v s="$start" 'BEGIN { print s * 1000 }')"
"$build/bench/bench_first_frame" --benchmark_min_time="$min_time" --benchmark_format=csv \
    2>/dev/null | awk -F, '/^"BM_/ { printf "%-44s %7.1f ms  (the PC shows it after 28.5 ms: %.1fx real time)\n",
             "start to first frame (--frames)", $3, 28.5 / $3 }'
