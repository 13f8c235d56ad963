#!/usr/bin/env bash
# Converts the same generated inputs with quenby-cli and with ffmpeg (same LAME, same settings)
# in one run and prints time ratios, the cost of the MP3 options (--gapless, --replaygain track
# and album), then the peak resident memory of quenby-cli for a three-hour input to MP3 and to
# WAV.
#
# Usage: bench/convert.sh [QUENBY_CLI]   (default: build/src/quenby-cli)
# Environment: BENCH_DIR (default /tmp/quenby-bench; inputs are kept there between runs),
#              REPEAT (timed runs per measurement, the best counts; default 3).
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
cli=$(realpath "${1:-$here/build/src/quenby-cli}")
dir=${BENCH_DIR:-/tmp/quenby-bench}
repeat=${REPEAT:-3}
[ -x "$cli" ] || { echo "quenby-cli not found at $cli; build it first" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing (Debian package 'time')" >&2; exit 2; }

ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }

# --- Inputs: six files of two minutes (twelve minutes in all), stereo 44.1 kHz AAC 128 kbit/s,
# and one three-hour file made by joining copies of them without re-encoding.
mkdir -p "$dir/in" "$dir/out"
inputs=()
for i in 1 2 3 4 5 6; do
    f="$dir/in/part$i.m4a"
    if [ ! -s "$f" ]; then
        echo "making $f" >&2
        ff -f lavfi -i "sine=frequency=$((200 + 70 * i)):sample_rate=44100:duration=120" \
           -f lavfi -i "anoisesrc=color=pink:sample_rate=44100:duration=120:amplitude=0.2:seed=$i" \
           -filter_complex "[0:a][1:a]amerge=inputs=2[a]" -map "[a]" \
           -c:a aac -b:a 128k -metadata title="Part $i" -metadata track="$i/6" "$f"
    fi
    inputs+=("$f")
done
long="$dir/in/three_hours.m4a"
if [ ! -s "$long" ]; then
    echo "making $long" >&2
    list="$dir/in/list.txt"
    : > "$list"
    for _ in $(seq 15); do
        for f in "${inputs[@]}"; do echo "file '$f'" >> "$list"; done
    done
    ff -f concat -safe 0 -i "$list" -c copy "$long"
fi

# --- Timing: the best of $repeat runs, in seconds.
best_of() { # command...
    local best="" t
    for _ in $(seq "$repeat"); do
        rm -rf "$dir/out"; mkdir -p "$dir/out"
        /usr/bin/time -f %e -o "$dir/time.txt" "$@" > /dev/null 2> "$dir/stderr.txt" ||
            { cat "$dir/stderr.txt" >&2; echo "failed: $*" >&2; exit 1; }
        t=$(tail -n 1 "$dir/time.txt")
        if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$t; fi
    done
    echo "$best"
}

# The peer: ffmpeg with the same LAME at CBR 128 kbit/s and LAME's default quality, without
# the Xing frame and the ID3v2 tag that quenby-cli does not write either; or plain WAV.
ffmpeg_one() { # format input output
    case $1 in
        mp3) ff -i "$2" -map 0:a -c:a libmp3lame -b:a 128k -write_xing 0 -id3v2_version 0 "$3" ;;
        wav) ff -i "$2" -map 0:a -f wav "$3" ;;
    esac
}
ffmpeg_serial() { # format input...
    local format=$1 f; shift
    for f in "$@"; do ffmpeg_one "$format" "$f" "$dir/out/$(basename "${f%.*}").$format"; done
}
export -f ff ffmpeg_one ffmpeg_serial
export dir

timed() { # variable label command...
    local var=$1 label=$2; shift 2
    local t
    t=$(best_of "$@")
    printf '  %-34s %8.2f s\n' "$label" "$t"
    printf -v "$var" '%s' "$t"
}

audio_seconds=$(( ${#inputs[@]} * 120 ))
echo "Inputs: ${#inputs[@]} files, $((audio_seconds / 60)) minutes of stereo 44.1 kHz AAC;" \
     "best of $repeat runs; $(nproc) cores; load average $(cut -d' ' -f1-3 /proc/loadavg)"

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
speed() { awk -v a="$audio_seconds" -v t="$1" 'BEGIN { printf "%.0f", a / t }'; }

for format in mp3 wav; do
    echo ""
    echo "${format^^}:"
    timed ffmpeg_t "ffmpeg, one file after another" \
        bash -c 'ffmpeg_serial "$@"' _ "$format" "${inputs[@]}"
    timed serial_t "quenby-cli --jobs 1" "$cli" --quiet --format "$format" --jobs 1 \
        --output-dir "$dir/out" "${inputs[@]}"
    timed two_t "quenby-cli --jobs 2" "$cli" --quiet --format "$format" --jobs 2 \
        --output-dir "$dir/out" "${inputs[@]}"
    echo "  ffmpeg $(speed "$ffmpeg_t")x real time, quenby-cli serial $(speed "$serial_t")x," \
         "two jobs $(speed "$two_t")x"
    echo "  serial time / ffmpeg time:         $(ratio "$serial_t" "$ffmpeg_t")   (goal: at most 1.05)"
    echo "  two jobs' throughput / ffmpeg's:   $(ratio "$ffmpeg_t" "$two_t")   (goal: at least 1.6 on two cores)"
done

# --- What the MP3 options cost: the same batch with an Info frame, and with the loudness
# measured, against the plain conversion in the same run.
echo ""
echo "MP3 options, quenby-cli --jobs 1:"
timed plain_t "without options" "$cli" --quiet --jobs 1 --output-dir "$dir/out" "${inputs[@]}"
timed gapless_t "--gapless" "$cli" --quiet --jobs 1 --gapless --output-dir "$dir/out" \
    "${inputs[@]}"
timed gain_t "--replaygain track" "$cli" --quiet --jobs 1 --replaygain track \
    --output-dir "$dir/out" "${inputs[@]}"
echo "  --gapless time / plain time:           $(ratio "$gapless_t" "$plain_t")   (goal: within the noise)"
echo "  --replaygain track time / plain time:  $(ratio "$gain_t" "$plain_t")   (goal: at most 1.03)"

# The same six files as one album (remuxed with album tags): its values are written into every
# song once the last is done.
albumed=()
for i in 1 2 3 4 5 6; do
    f="$dir/in/album$i.m4a"
    [ -s "$f" ] || ff -i "$dir/in/part$i.m4a" -c copy -metadata album="A Bench Album" \
        -metadata artist="A Bench Band" "$f"
    albumed+=("$f")
done
timed album_plain_t "album, without options" "$cli" --quiet --jobs 1 --output-dir "$dir/out" \
    "${albumed[@]}"
timed album_t "--replaygain album" "$cli" --quiet --jobs 1 --replaygain album \
    --output-dir "$dir/out" "${albumed[@]}"
echo "  --replaygain album time / plain time:  $(ratio "$album_t" "$album_plain_t")   (goal: at most 1.03)"

# --- Tags: the same six files, each with 30 items and two covers of 600x600 pixels (PNG, JPEG),
# written with every tag (the default) against the list's fields only.
tagged=()
for i in 1 2 3 4 5 6; do
    f="$dir/in/tagged$i.m4a"
    if [ ! -s "$f" ]; then
        echo "making $f" >&2
        ff -f lavfi -i testsrc=size=600x600:rate=1 -frames:v 1 "$dir/in/cover.png"
        ff -f lavfi -i testsrc2=size=600x600:rate=1 -frames:v 1 -c:v mjpeg "$dir/in/cover.jpg"
        ff -i "$dir/in/part$i.m4a" -i "$dir/in/cover.png" -i "$dir/in/cover.jpg" \
           -map 0:a -map 1 -map 2 -c copy -disposition:v attached_pic "$f"
        /usr/bin/python3 - "$f" "$i" <<'PY'
import sys
from mutagen.mp4 import MP4, MP4FreeForm
path, i = sys.argv[1], int(sys.argv[2])
m = MP4(path)
m.update({"\xa9nam": ["Part %d" % i], "\xa9ART": ["An Artist"], "\xa9alb": ["An Album"],
          "aART": ["An Album Artist"], "\xa9day": ["2024"], "\xa9gen": ["Classical"],
          "trkn": [(i, 6)], "disk": [(1, 1)], "\xa9cmt": ["A comment"], "\xa9lyr": ["Some words"],
          "tmpo": [96], "\xa9wrt": ["A Composer"], "\xa9grp": ["A Group"], "cprt": ["(c) 2024"],
          "cpil": True, "soar": ["Artist, An"], "sonm": ["Part %d" % i], "soal": ["Album, An"],
          "soaa": ["Album Artist, An"], "soco": ["Composer, A"], "\xa9wrk": ["A Work"],
          "\xa9mvn": ["A Movement"], "\xa9mvi": [i], "\xa9mvc": [6]})
for name, value in (("MusicBrainz Track Id", "7a1b2c3d-0000-4000-8000-00000000000%d" % i),
                    ("ISRC", "GBAYE000000%d" % i), ("LABEL", "A Label"), ("MEDIA", "CD"),
                    ("ASIN", "B00000000%d" % i), ("MOOD", "Calm")):
    m["----:com.apple.iTunes:" + name] = [MP4FreeForm(value.encode())]
m.save()
PY
    fi
    tagged+=("$f")
done
echo ""
echo "Tags, the same files with 30 items and two covers each:"
timed all_t "quenby-cli --tags all --jobs 1" "$cli" --quiet --tags all --jobs 1 \
    --output-dir "$dir/out" "${tagged[@]}"
timed list_t "quenby-cli --tags list --jobs 1" "$cli" --quiet --tags list --jobs 1 \
    --output-dir "$dir/out" "${tagged[@]}"
echo "  every tag / the list's fields:     $(ratio "$all_t" "$list_t")   (goal: within the noise, about 1.00)"

# --- Peak resident memory for the three-hour input.
peak_kib() { # command...
    rm -rf "$dir/out"; mkdir -p "$dir/out"
    /usr/bin/time -f %M -o "$dir/time.txt" "$@" > /dev/null 2> "$dir/stderr.txt" ||
        { cat "$dir/stderr.txt" >&2; echo "failed: $*" >&2; exit 1; }
    tail -n 1 "$dir/time.txt"
}
echo ""
echo "Peak resident memory, three-hour input:"
# What the programs take before any audio (shared libraries and start-up), for reading the rest.
printf '  start-up alone: quenby-cli --help %6.1f MiB; ffmpeg -version %6.1f MiB\n' \
    "$(awk -v k="$(peak_kib "$cli" --help)" 'BEGIN { print k / 1024 }')" \
    "$(awk -v k="$(peak_kib ffmpeg -version)" 'BEGIN { print k / 1024 }')"
for format in mp3 wav; do
    kib=$(peak_kib "$cli" --quiet --format "$format" --jobs 1 --output-dir "$dir/out" "$long")
    ff_kib=$(peak_kib bash -c 'ffmpeg_one "$@"' _ "$format" "$long" "$dir/out/ff.$format")
    goal=$([ "$format" = mp3 ] && echo "about 120 MiB" || echo "under 50 MiB")
    printf '  %s: quenby-cli %6.1f MiB (goal: %s); ffmpeg %6.1f MiB\n' "${format^^}" \
        "$(awk -v k="$kib" 'BEGIN { print k / 1024 }')" "$goal" \
        "$(awk -v k="$ff_kib" 'BEGIN { print k / 1024 }')"
done
rm -rf "$dir/out"
