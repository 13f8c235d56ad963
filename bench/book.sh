#!/usr/bin/env bash
# One one-hour stereo book to MP3 (44.1 kHz, 128 kbit/s) with the window's run (offscreen):
# "Files converted at once" Auto, which encodes a lone long MP3 in segments on the idle cores,
# against one at a time (one core); quenby-cli --segments auto on the same book, in the same run,
# as the peer. Prints the times and the speed-ups.
#
# Usage: bench/book.sh [BUILD_DIR]   (default: build)
# Environment: BENCH_DIR (default /tmp/quenby-bench; the book is kept there between runs),
#              REPEAT (timed runs per case, the best counts; default 2).
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$here/build}")
cli="$build/src/quenby-cli"
tool="$build/bench/quenby-gui-run-bench"
dir=${BENCH_DIR:-/tmp/quenby-bench}/book
repeat=${REPEAT:-2}
for program in "$cli" "$tool"; do
    [ -x "$program" ] || { echo "$program not found; build first" >&2; exit 2; }
done

mkdir -p "$dir"
book="$dir/book.m4b"
[ -s "$book" ] || ffmpeg -nostdin -hide_banner -loglevel error -y \
    -f lavfi -i "sine=frequency=330:sample_rate=44100:duration=3600" \
    -f lavfi -i "anoisesrc=color=pink:sample_rate=44100:duration=3600:amplitude=0.2:seed=7" \
    -filter_complex "[0:a][1:a]amerge=inputs=2[a]" -map "[a]" \
    -c:a aac -b:a 64k -metadata title="A Long Book" "$book"

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/.config" QT_QPA_PLATFORM=offscreen

less() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a < b) }'; }
declare -A best
keep() { if [ -z "${best[$1]:-}" ] || less "$2" "${best[$1]}"; then best[$1]=$2; fi; }
window() { # AT_ONCE NAME
    rm -rf "$dir/out"; mkdir -p "$dir/out"
    "$tool" "$here/lang" "$dir/out" "$1" "$book" > "$dir/stdout.txt" 2> "$dir/stderr.txt" ||
        { cat "$dir/stderr.txt" >&2; exit 1; }
    local wall gap
    read -r wall gap < "$dir/stdout.txt"
    keep "$2" "$wall"
}
for _ in $(seq "$repeat"); do
    window 0 auto
    window 1 one
    rm -rf "$dir/out"; mkdir -p "$dir/out"
    start=$(date +%s.%N)
    "$cli" --quiet --format mp3 --segments auto --output-dir "$dir/out" "$book"
    keep cli "$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.3f", b - a }')"
done
rm -rf "$dir/out"

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
echo "One one-hour stereo book to MP3 128 kbit/s; best of $repeat; $(nproc) cores;" \
     "load average $(cut -d' ' -f1-3 /proc/loadavg)"
printf '  %-40s %8.2f s\n' "window, Auto (segments on idle cores)" "${best[auto]}" \
    "window, one at a time" "${best[one]}" "quenby-cli --segments auto" "${best[cli]}"
echo "  window Auto faster than one at a time:  $(ratio "${best[one]}" "${best[auto]}")x" \
     "  (goal: at least 1.8x)"
echo "  window Auto / quenby-cli --segments auto: $(ratio "${best[auto]}" "${best[cli]}")"
