#!/usr/bin/env bash
# Converts forty minutes of audio in eight 5-minute stereo files to MP3 (44.1 kHz, 128 kbit/s)
# with the window's run (offscreen) and with quenby-cli, in the same run, alternating:
#   - the window with "Files converted at once" Auto against quenby-cli with its default jobs;
#   - the window with one file at once against quenby-cli --jobs 1.
# Prints the times and their ratios, the longest time the window's event loop went without a
# turn, and the peak resident memory of each (the MP3 write buffer is the whole run's, so a run
# on every core should need little more than one file at a time).
#
# Usage: bench/gui_run.sh [BUILD_DIR]   (default: build)
# Environment: BENCH_DIR (default /tmp/quenby-bench; inputs are kept there between runs),
#              REPEAT (timed runs per case and program, the best counts; default 3).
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
for i in 1 2 3 4 5 6 7 8; do
    f="$dir/in/part$i.m4a"
    [ -s "$f" ] || ffmpeg -nostdin -hide_banner -loglevel error -y \
        -f lavfi -i "sine=frequency=$((220 + 60 * i)):sample_rate=44100:duration=300" \
        -f lavfi -i "anoisesrc=color=pink:sample_rate=44100:duration=300:amplitude=0.2:seed=$i" \
        -filter_complex "[0:a][1:a]amerge=inputs=2[a]" -map "[a]" \
        -c:a aac -b:a 128k -metadata title="Part $i" -metadata artist="Bench" \
        -metadata track="$i/8" "$f"
    inputs+=("$f")
done

# The window keeps its settings in a home of its own, so the user's are never touched.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/.config" QT_QPA_PLATFORM=offscreen

less() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a < b) }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
# Runs a program under /usr/bin/time; sets `wall`, `cpu` (user + system seconds) and `rss` (KiB).
measure() {
    rm -rf "$dir/out"; mkdir -p "$dir/out"
    /usr/bin/time -f "%e %U %S %M" -o "$dir/time.txt" "$@" > "$dir/stdout.txt" 2> "$dir/stderr.txt" ||
        { cat "$dir/stderr.txt" >&2; echo "failed: $*" >&2; exit 1; }
    read -r wall user system rss < "$dir/time.txt"
    cpu=$(awk -v u="$user" -v s="$system" 'BEGIN { printf "%.2f", u + s }')
}
# keep NAME VALUE: the smallest value seen under NAME.
declare -A best
keep() { if [ -z "${best[$1]:-}" ] || less "$2" "${best[$1]}"; then best[$1]=$2; fi; }
# The peak memory is the largest seen.
declare -A peak
keepPeak() { if [ -z "${peak[$1]:-}" ] || [ "$2" -gt "${peak[$1]}" ]; then peak[$1]=$2; fi; }
gap_ms=0

window() { # AT_ONCE NAME
    measure "$tool" "$here/lang" "$dir/out" "$1" "${inputs[@]}"
    # The window's wall time is the run's, from Convert to its end, as the tool measures it: the
    # program's start (window, sound server probe) is not part of converting.
    local gap
    read -r wall gap < "$dir/stdout.txt"
    keep "$2" "$wall"; keep "$2.cpu" "$cpu"; keepPeak "$2" "$rss"
    if [ "$gap" -gt "$gap_ms" ]; then gap_ms=$gap; fi
}
commandLine() { # NAME ARGS...
    local name=$1; shift
    measure "$cli" --quiet --format mp3 --output-dir "$dir/out" "$@" "${inputs[@]}"
    keep "$name" "$wall"; keep "$name.cpu" "$cpu"; keepPeak "$name" "$rss"
}
for _ in $(seq "$repeat"); do
    # Alternating the programs evens out the machine's drift between them.
    window 0 auto
    commandLine cli
    window 1 one
    commandLine cli1 --jobs 1
done
rm -rf "$dir/out"

echo "Forty minutes of stereo 44.1 kHz AAC in eight files to MP3 128 kbit/s; best of $repeat;" \
     "$(nproc) cores; load average $(cut -d' ' -f1-3 /proc/loadavg)"
row() { printf '  %-34s %8.2f s wall %8.2f s processor %8d KiB peak\n' "$1" "${best[$2]}" \
            "${best[$2.cpu]}" "${peak[$2]}"; }
row "window, Auto (Convert to end)" auto
row "quenby-cli (default jobs)" cli
row "window, one at once" one
row "quenby-cli --jobs 1" cli1
echo "  window Auto / quenby-cli:          $(ratio "${best[auto]}" "${best[cli]}") wall" \
     "  (goal: at most 1.15)"
echo "  window one at once / --jobs 1:     $(ratio "${best[one]}" "${best[cli1]}") wall," \
     "$(ratio "${best[one.cpu]}" "${best[cli1.cpu]}") processor   (goal: at most 1.1)"
echo "  longest event-loop gap:            ${gap_ms} ms   (goal: at most 50 ms)"
echo "  peak memory, Auto / one at once:   $(ratio "${peak[auto]}" "${peak[one]}")   (goal: at most 1.3)"
echo "  peak memory, Auto / quenby-cli:    $(ratio "${peak[auto]}" "${peak[cli]}")"
