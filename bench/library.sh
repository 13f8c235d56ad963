#!/usr/bin/env bash
# Converts a music library of 10 000 short files in 500 album folders (artist/album/track) with
# quenby-cli, in the same run:
#   - to WAV keeping the library's tree under --output-dir, against the same with --flat, and
#     against the same without the record of what was written (QUENBY_LIBRARY_RECORD=off);
#   - again over the converted tree with --existing skip and with --existing update, against
#     `quenby-cli --info` over the same files (reading every file's tags is the least a second
#     run can do to find its inputs), and skip once more without the record, where every
#     output's length is measured against its input's;
#   - the same second run from the window (offscreen): Add Folder of the library, "Specify
#     folder", Skip the file, Convert, against `quenby-cli --info` over the library's folder (the
#     window searches the folder and lists every file with its tags, as --info does) and against
#     quenby-cli's own skipping run.
# Prints files per second, the times and their ratios.
#
# Usage: bench/library.sh [BUILD_DIR]   (default: build)
# Environment: BENCH_DIR (default /tmp/quenby-bench; inputs are kept there between runs),
#              QUENBY_BENCH_FILES (files; default 10000, 20 to an album, 20 albums to an artist),
#              REPEAT (timed runs per measurement, the best counts; default 3).
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$here/build}")
cli="$build/src/quenby-cli"
window_bench="$build/bench/quenby-library-run-bench"
dir=${BENCH_DIR:-/tmp/quenby-bench}/library
count=${QUENBY_BENCH_FILES:-10000}
repeat=${REPEAT:-3}
[ -x "$cli" ] || { echo "$cli not found; build first" >&2; exit 2; }
[ -x "$window_bench" ] || { echo "$window_bench not found; build first" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing (Debian package 'time')" >&2; exit 2; }
[ "$count" -gt 0 ] 2> /dev/null || { echo "QUENBY_BENCH_FILES must be a positive number" >&2; exit 2; }

# --- Inputs: ten half-second tagged files (mono 22.05 kHz, so the outputs stay small), linked
# under $count names: "Artist 03/Album 07/12 Title 01252.m4a". The names are distinct, so the
# flat run numbers none of them and both runs write the same files.
mkdir -p "$dir"
for i in $(seq 0 9); do
    f="$dir/seed$i.m4a"
    [ -s "$f" ] || ffmpeg -nostdin -hide_banner -loglevel error -y \
        -f lavfi -i "sine=frequency=$((300 + 40 * i)):sample_rate=22050:duration=0.5" \
        -ac 1 -c:a aac -b:a 48k -metadata title="Title $i" -metadata artist="Artist" \
        -metadata album="Album" -metadata track="$((i + 1))/20" "$f"
done
tree="$dir/Library"
if [ "$(cat "$dir/count.txt" 2> /dev/null)" != "$count" ]; then
    echo "making $count files in $tree" >&2
    rm -rf "$tree" "$dir/count.txt"
    /usr/bin/python3 - "$dir" "$count" <<'PY'
import os, shutil, sys
folder, count = sys.argv[1], int(sys.argv[2])
for n in range(count):
    album_folder = os.path.join(folder, "Library", f"Artist {n // 400 + 1:02d}",
                                f"Album {n // 20 % 20 + 1:02d}")
    if n % 20 == 0:
        os.makedirs(album_folder, exist_ok=True)
    seed = os.path.join(folder, f"seed{n % 10}.m4a")
    path = os.path.join(album_folder, f"{n % 20 + 1:02d} Title {n:05d}.m4a")
    try:
        os.link(seed, path)
    except OSError:
        shutil.copyfile(seed, path)
PY
    echo "$count" > "$dir/count.txt"
fi
mapfile -d '' files < <(find "$tree" -type f -name '*.m4a' -print0 | sort -z)
[ "${#files[@]}" = "$count" ] || { echo "found ${#files[@]} files, not $count" >&2; exit 1; }
folders=$(find "$tree" -mindepth 2 -type d | wc -l)

less() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a < b) }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
rate() { awk -v n="$count" -v t="$1" 'BEGIN { printf "%.0f", n / t }'; }
# measure NAME COMMAND...: runs it under /usr/bin/time; keeps the smallest wall time under NAME.
declare -A best
measure() {
    local name=$1; shift
    /usr/bin/time -f %e -o "$dir/time.txt" "$@" > /dev/null 2> "$dir/stderr.txt" ||
        { tail -n 5 "$dir/stderr.txt" >&2; echo "failed: $*" >&2; exit 1; }
    local t
    t=$(tail -n 1 "$dir/time.txt")
    if [ -z "${best[$name]:-}" ] || less "$t" "${best[$name]}"; then best[$name]=$t; fi
}
# Each output is checked, so neither run is timed writing less than the other.
outputs() { find "$1" -type f -name '*.wav' | wc -l; }
fresh() { rm -rf "$1"; mkdir -p "$1"; }

echo "Library: $count files in $folders album folders; best of $repeat runs; $(nproc) cores;" \
     "load average $(cut -d' ' -f1-3 /proc/loadavg)"
"$cli" --info "${files[@]}" > /dev/null # warm the page cache for every run

# --- First conversion: the tree kept against flat, alternating to even out the machine's drift.
for _ in $(seq "$repeat"); do
    fresh "$dir/tree"
    measure tree "$cli" --quiet --format wav --output-dir "$dir/tree" "$tree"
    [ "$(outputs "$dir/tree")" = "$count" ] || { echo "the tree run wrote too few files" >&2; exit 1; }
    fresh "$dir/flat"
    measure flat "$cli" --quiet --format wav --flat --output-dir "$dir/flat" "$tree"
    [ "$(outputs "$dir/flat")" = "$count" ] || { echo "the flat run wrote too few files" >&2; exit 1; }
    fresh "$dir/bare"
    measure bare env QUENBY_LIBRARY_RECORD=off \
        "$cli" --quiet --format wav --output-dir "$dir/bare" "$tree"
    [ "$(outputs "$dir/bare")" = "$count" ] || { echo "the run without a record wrote too few" >&2; exit 1; }
done
[ -s "$dir/tree/.quenby-library.json" ] || { echo "the tree run kept no record" >&2; exit 1; }
[ ! -e "$dir/bare/.quenby-library.json" ] || { echo "the run without a record kept one" >&2; exit 1; }
rm -rf "$dir/flat"
echo ""
echo "First conversion to WAV:"
printf '  tree kept (--output-dir):        %8.2f s  %6s files/s\n' "${best[tree]}" "$(rate "${best[tree]}")"
printf '  flat (--flat --output-dir):      %8.2f s  %6s files/s\n' "${best[flat]}" "$(rate "${best[flat]}")"
printf '  ratio tree time / flat time:     %8s   (goal: at most 1.05)\n' \
    "$(ratio "${best[tree]}" "${best[flat]}")"
printf '  without the record:              %8.2f s  %6s files/s\n' "${best[bare]}" "$(rate "${best[bare]}")"
printf '  ratio with / without the record: %8s   (goal: at most 1.02)\n' \
    "$(ratio "${best[tree]}" "${best[bare]}")"

# --- Second run over the converted tree: every output exists, so every file is skipped.
for _ in $(seq "$repeat"); do
    measure skip "$cli" --quiet --format wav --existing skip --output-dir "$dir/tree" "$tree"
    measure update "$cli" --quiet --format wav --existing update --output-dir "$dir/tree" "$tree"
    measure bare_skip env QUENBY_LIBRARY_RECORD=off \
        "$cli" --quiet --format wav --existing skip --output-dir "$dir/bare" "$tree"
    measure info "$cli" --info "${files[@]}"
    measure info_folder "$cli" --info "$tree"
done
[ "$(outputs "$dir/tree")" = "$count" ] || { echo "the skip run wrote new files" >&2; exit 1; }
# Nothing changed since the first run: update converts nothing.
"$cli" --format wav --existing update --output-dir "$dir/tree" "$tree" 2> "$dir/stderr.txt" > /dev/null
grep -q "0 of $count converted, $count skipped (up to date)" "$dir/stderr.txt" ||
    { tail -n 3 "$dir/stderr.txt" >&2; echo "the update run converted files again" >&2; exit 1; }
rm -rf "$dir/bare"
echo ""
echo "Second run over the converted tree:"
printf '  --existing skip (the folder):    %8.2f s  %6s files/s\n' "${best[skip]}" "$(rate "${best[skip]}")"
printf '  --info (the same files):         %8.2f s  %6s files/s\n' "${best[info]}" "$(rate "${best[info]}")"
printf '  ratio skip time / --info time:   %8s   (goal: at most 1.5)\n' \
    "$(ratio "${best[skip]}" "${best[info]}")"
printf '  --existing update:               %8.2f s  %6s files/s\n' "${best[update]}" "$(rate "${best[update]}")"
printf '  ratio update time / --info time: %8s   (goal: at most 1.5)\n' \
    "$(ratio "${best[update]}" "${best[info]}")"
printf '  skip without the record:         %8.2f s  %6s files/s\n' "${best[bare_skip]}" "$(rate "${best[bare_skip]}")"
printf '  ratio that / --info time:        %8s   (every output measured)\n' \
    "$(ratio "${best[bare_skip]}" "${best[info]}")"

# --- The same second run from the window, with settings of its own. Timed by the tool itself,
# from Add Folder to the run's end: the window's start-up (fonts, the sound server) is no part
# of adding and converting a library.
export QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$dir/config"
window_gap=0
for _ in $(seq "$repeat"); do
    rm -rf "$dir/config"
    "$window_bench" "$build/src" "$tree" "$dir/tree" skip > "$dir/window.txt" 2> "$dir/stderr.txt" ||
        { tail -n 5 "$dir/stderr.txt" >&2; echo "failed: the window's run" >&2; exit 1; }
    read -r t converted skipped gap _ < "$dir/window.txt"
    [ "$converted" = 0 ] && [ "$skipped" = "$count" ] ||
        { echo "the window converted $converted and skipped $skipped" >&2; exit 1; }
    if [ -z "${best[window]:-}" ] || less "$t" "${best[window]}"; then best[window]=$t; fi
    [ "$gap" -gt "$window_gap" ] && window_gap=$gap
done
[ "$(outputs "$dir/tree")" = "$count" ] || { echo "the window wrote new files" >&2; exit 1; }
rm -rf "$dir/tree" "$dir/config"
echo ""
echo "Second run from the window (Add Folder, Skip the file, Convert):"
printf '  window:                          %8.2f s  %6s files/s\n' "${best[window]}" "$(rate "${best[window]}")"
printf '  --info (the folder):             %8.2f s  %6s files/s\n' "${best[info_folder]}" "$(rate "${best[info_folder]}")"
printf '  ratio window / --info (folder):  %8s   (goal: at most 1.5)\n' \
    "$(ratio "${best[window]}" "${best[info_folder]}")"
printf '  ratio window / --existing skip:  %8s\n' "$(ratio "${best[window]}" "${best[skip]}")"
printf '  longest event-loop gap:          %8s ms\n' "$window_gap"
