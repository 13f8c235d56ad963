#!/usr/bin/env bash
# Converts ten minutes of audio in five files to MP3 (44.1 kHz stereo, 128 kbit/s) with the
# window's run (offscreen) and with `quenby-cli --jobs 1` in the same run; prints both times,
# their ratio and the longest time the window's event loop went without a turn.
#
# Usage: bench/gui_run.sh [BUILD_DIR]   (default: build)
# Environment: BENCH_DIR (default /tmp/quenby-bench; inputs are kept there between runs),
#              REPEAT (timed runs per program, the best counts; default 3).
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$here/build}")
cli="$build/src/quenby-cli"
tool="$build/bench/quenby-gui-run-bench"
dir=${BENCH_DIR:-/tmp/quenby-bench}/gui
repeat=${REPEAT:-3}
for program in "$cli" "$tool"; do
    [ -x "$program" ] || { echo "$program not found; build first" >&2; exit 2; }
done

mkdir -p "$dir/in"
inputs=()
for i in 1 2 3 4 5; do
    f="$dir/in/part$i.m4a"
    [ -s "$f" ] || ffmpeg -nostdin -hide_banner -loglevel error -y \
        -f lavfi -i "sine=frequency=$((220 + 60 * i)):sample_rate=44100:duration=120" \
        -f lavfi -i "anoisesrc=color=pink:sample_rate=44100:duration=120:amplitude=0.2:seed=$i" \
        -filter_complex "[0:a][1:a]amerge=inputs=2[a]" -map "[a]" \
        -c:a aac -b:a 128k -metadata title="Part $i" -metadata artist="Bench" \
        -metadata track="$i/5" "$f"
    inputs+=("$f")
done

# The window keeps its settings in a home of its own, so the user's are never touched.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/.config" QT_QPA_PLATFORM=offscreen

gap_ms=""
best_gui=""
best_cli=""
less() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a < b) }'; }
for _ in $(seq "$repeat"); do
    # Alternating the two evens out the machine's drift between them.
    rm -rf "$dir/out"; mkdir -p "$dir/out"
    read -r t gap < <("$tool" "$here/lang" "$dir/out" "${inputs[@]}" 2> "$dir/stderr.txt") ||
        { cat "$dir/stderr.txt" >&2; echo "the window's run failed" >&2; exit 1; }
    if [ -z "$best_gui" ] || less "$t" "$best_gui"; then best_gui=$t; fi
    if [ -z "$gap_ms" ] || [ "$gap" -gt "$gap_ms" ]; then gap_ms=$gap; fi

    rm -rf "$dir/out"; mkdir -p "$dir/out"
    start=$(date +%s.%N)
    "$cli" --quiet --format mp3 --jobs 1 --output-dir "$dir/out" "${inputs[@]}"
    t=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.3f", b - a }')
    if [ -z "$best_cli" ] || less "$t" "$best_cli"; then best_cli=$t; fi
done
rm -rf "$dir/out"

echo "Ten minutes of stereo 44.1 kHz AAC in five files to MP3 128 kbit/s; best of $repeat;" \
     "$(nproc) cores; load average $(cut -d' ' -f1-3 /proc/loadavg)"
printf '  %-28s %8.2f s\n' "window run (offscreen)" "$best_gui" "quenby-cli --jobs 1" "$best_cli"
echo "  window run / quenby-cli:      $(awk -v a="$best_gui" -v b="$best_cli" \
    'BEGIN { printf "%.3f", a / b }')   (goal: at most 1.1)"
echo "  longest event-loop gap:       ${gap_ms} ms   (goal: under 100 ms)"
