#!/usr/bin/env bash
# One long book encoded to MP3 in one piece (--segments 1) and in two pieces at once
# (--segments 2), in one run: prints the time ratio, the peak memory of both, and how the two
# encodings differ once decoded (mpg123): their lengths, and per MP3 frame window the file's
# median difference and the worst one around the seam, in dB below full scale.
#
# Usage: bench/segments.sh [QUENBY_CLI]   (default: build/src/quenby-cli)
# Environment: BENCH_DIR (default /tmp/quenby-bench; the book is kept there between runs),
#              MINUTES (the book's length, default 60), REPEAT (timed runs, best counts; default 2).
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
cli=$(realpath "${1:-$here/build/src/quenby-cli}")
diff_tool=$(dirname "$cli")/../bench/quenby-seam-diff
dir=${BENCH_DIR:-/tmp/quenby-bench}
minutes=${MINUTES:-60}
repeat=${REPEAT:-2}
[ -x "$cli" ] || { echo "quenby-cli not found at $cli; build it first" >&2; exit 2; }
[ -x "$diff_tool" ] || { echo "quenby-seam-diff not found at $diff_tool; build it first" >&2; exit 2; }
for tool in /usr/bin/time mpg123; do
    command -v "$tool" > /dev/null || { echo "$tool is missing" >&2; exit 2; }
done

ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }

# --- The book: a voice-like warble that pauses, over quiet pink noise (stereo 44.1 kHz AAC
# 128 kbit/s, the encoder's noise substitution on), two minutes joined to the length asked for.
mkdir -p "$dir/in"
part="$dir/in/voice.m4a"
book="$dir/in/book_${minutes}min.m4b"
if [ ! -s "$part" ]; then
    echo "making $part" >&2
    ff -f lavfi -i "aevalsrc=0.5*sin(2*PI*(180+120*sin(2.7*t))*t)*gt(sin(1.1*t)\,-0.3):s=44100:d=120" \
       -f lavfi -i "anoisesrc=color=pink:sample_rate=44100:duration=120:amplitude=0.08:seed=11" \
       -filter_complex "[0:a][1:a]amerge=inputs=2[a]" -map "[a]" -c:a aac -b:a 128k "$part"
fi
if [ ! -s "$book" ]; then
    echo "making $book" >&2
    list="$dir/in/book.txt"
    : > "$list"
    for _ in $(seq $(((minutes + 1) / 2))); do echo "file '$part'" >> "$list"; done
    ff -f concat -safe 0 -i "$list" -t $((minutes * 60)) -c copy -metadata title="Book" "$book"
fi

# --- Timing: the best of $repeat runs; processor time and peak memory of the last. On a busy
# machine the processor time is the steadier figure: the pieces' extra work shows in it.
run() { # output-folder segments
    local best="" t
    for _ in $(seq "$repeat"); do
        rm -rf "$1"; mkdir -p "$1"
        /usr/bin/time -f "%e %M %U %S" -o "$dir/time.txt" "$cli" --quiet --segments "$2" \
            --output-dir "$1" "$book" 2> "$dir/stderr.txt" ||
            { cat "$dir/stderr.txt" >&2; echo "failed: --segments $2" >&2; exit 1; }
        read -r t kib user sys < "$dir/time.txt"
        if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$t; fi
    done
    echo "$best $kib $(awk -v u="$user" -v s="$sys" 'BEGIN { print u + s }')"
}

echo "Book: $minutes minutes of stereo 44.1 kHz AAC to MP3 at 128 kbit/s; best of $repeat runs;" \
     "$(nproc) cores; load average $(cut -d' ' -f1-3 /proc/loadavg)"
read -r serial_t serial_kib serial_cpu <<< "$(run "$dir/serial" 1)"
read -r two_t two_kib two_cpu <<< "$(run "$dir/two" 2)"
seconds=$((minutes * 60))
printf '  --segments 1: %7.2f s (%.0fx real time), processor %7.2f s, peak %6.1f MiB\n' \
    "$serial_t" "$(awk -v a="$seconds" -v t="$serial_t" 'BEGIN { print a / t }')" "$serial_cpu" \
    "$(awk -v k="$serial_kib" 'BEGIN { print k / 1024 }')"
printf '  --segments 2: %7.2f s (%.0fx real time), processor %7.2f s, peak %6.1f MiB\n' \
    "$two_t" "$(awk -v a="$seconds" -v t="$two_t" 'BEGIN { print a / t }')" "$two_cpu" \
    "$(awk -v k="$two_kib" 'BEGIN { print k / 1024 }')"
printf '  processor time of the pieces / serial: %.3f   (their extra work)\n' \
    "$(awk -v a="$two_cpu" -v b="$serial_cpu" 'BEGIN { print a / b }')"
printf '  speed-up: %.2fx   (goal: at least 1.8 on two idle cores)\n' \
    "$(awk -v a="$serial_t" -v b="$two_t" 'BEGIN { print a / b }')"

# --- Seams. The cut between two pieces lies near 0.510 of the frames (the second piece also
# decodes the book up to its share, so it gets the shorter share), and the seam within 24
# frames after it; the region looked at is two frames wider on each side.
frames=$(((seconds * 44100 + 1151) / 1152))
cut=$(awk -v f="$frames" 'BEGIN { printf "%d", f * 0.04 / (1 - 0.96 * 0.96) }')
region="$(((cut - 2) * 1152)):$(((cut + 26) * 1152))"
echo "Decoded with mpg123, compared per frame window of 1152 samples (seam region $region):"
"$diff_tool" <(mpg123 -q -s "$dir/serial/$(basename "${book%.*}").mp3") \
             <(mpg123 -q -s "$dir/two/$(basename "${book%.*}").mp3") 2 "$region" | sed 's/^/  /'
if cmp -s "$dir/serial/$(basename "${book%.*}").mp3" "$dir/two/$(basename "${book%.*}").mp3"; then
    echo "  the two MP3 files are identical byte for byte"
fi
rm -rf "$dir/serial" "$dir/two"
