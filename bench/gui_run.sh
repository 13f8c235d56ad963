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
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing (Debian package 'time')" >&2; exit 2; }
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
best_gui=""; best_cli=""; cpu_gui=""; cpu_cli=""
less() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a < b) }'; }
# Runs a program under /usr/bin/time; sets `wall` and `cpu` (user + system seconds).
measure() {
    rm -rf "$dir/out"; mkdir -p "$dir/out"
    /usr/bin/time -f "%e %U %S" -o "$dir/time.txt" "$@" > "$dir/stdout.txt" 2> "$dir/stderr.txt" ||
        { cat "$dir/stderr.txt" >&2; echo "failed: $*" >&2; exit 1; }
    read -r wall user system < "$dir/time.txt"
    cpu=$(awk -v u="$user" -v s="$system" 'BEGIN { printf "%.2f", u + s }')
}
for _ in $(seq "$repeat"); do
    # Alternating the two evens out the machine's drift between them.
    measure "$tool" "$here/lang" "$dir/out" "${inputs[@]}"
    # The window's wall time is the run's, from Convert to its end, as the tool measures it: the
    # program's start (window, sound server probe) is not part of converting. Its processor time
    # stays the whole process's.
    read -r wall gap < "$dir/stdout.txt"
    if [ -z "$best_gui" ] || less "$wall" "$best_gui"; then best_gui=$wall; fi
    if [ -z "$cpu_gui" ] || less "$cpu" "$cpu_gui"; then cpu_gui=$cpu; fi
    if [ -z "$gap_ms" ] || [ "$gap" -gt "$gap_ms" ]; then gap_ms=$gap; fi

    measure "$cli" --quiet --format mp3 --jobs 1 --output-dir "$dir/out" "${inputs[@]}"
    if [ -z "$best_cli" ] || less "$wall" "$best_cli"; then best_cli=$wall; fi
    if [ -z "$cpu_cli" ] || less "$cpu" "$cpu_cli"; then cpu_cli=$cpu; fi
done
rm -rf "$dir/out"

echo "Ten minutes of stereo 44.1 kHz AAC in five files to MP3 128 kbit/s; best of $repeat;" \
     "$(nproc) cores; load average $(cut -d' ' -f1-3 /proc/loadavg)"
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
printf '  %-28s %8.2f s wall %8.2f s processor\n' "window run (Convert to end)" "$best_gui" "$cpu_gui" \
    "quenby-cli --jobs 1" "$best_cli" "$cpu_cli"
echo "  window run / quenby-cli:      $(ratio "$best_gui" "$best_cli") wall," \
     "$(ratio "$cpu_gui" "$cpu_cli") processor time   (goal: at most 1.1; on a busy machine" \
     "the processor time is the steadier figure)"
echo "  longest event-loop gap:       ${gap_ms} ms   (goal: under 100 ms)"
