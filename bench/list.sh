#!/usr/bin/env bash
# Adds 10 000 small tagged .m4a files to the input list model the way a drop does, and reads the
# same files with `quenby-cli --info` in the same run; prints both times, their ratio, and the
# heap the list holds for them. Where the window is built, the folder holding those files is
# also added through the window's Add Folder (offscreen), against the same `--info` time.
#
# Usage: bench/list.sh [BUILD_DIR]   (default: build)
# Environment: BENCH_DIR (default /tmp/quenby-bench; inputs are kept there between runs),
#              COUNT (files; default 10000), REPEAT (timed runs, the best counts; default 3).
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$here/build}")
cli="$build/src/quenby-cli"
tool="$build/bench/quenby-list-bench"
dir=${BENCH_DIR:-/tmp/quenby-bench}/list
count=${COUNT:-10000}
repeat=${REPEAT:-3}
for program in "$cli" "$tool"; do
    [ -x "$program" ] || { echo "$program not found; build first" >&2; exit 2; }
done

# --- Inputs: ten one-second tagged files, copied to $count names.
mkdir -p "$dir/files"
for i in $(seq 0 9); do
    f="$dir/seed$i.m4a"
    [ -s "$f" ] || ffmpeg -nostdin -hide_banner -loglevel error -y \
        -f lavfi -i "sine=frequency=$((300 + 40 * i)):sample_rate=44100:duration=1" \
        -c:a aac -b:a 64k -metadata title="Title $i" -metadata artist="Artist $i" \
        -metadata album="Album" -metadata track="$((i + 1))/10" -metadata date=2012 \
        -metadata genre=Rock -metadata comment="Bench file $i" "$f"
done
list="$dir/list.txt"
if [ ! -s "$list" ] || [ "$(wc -l < "$list")" -ne "$count" ]; then
    echo "making $count files in $dir/files" >&2
    /usr/bin/python3 - "$dir" "$count" <<'PY'
import os, shutil, sys
folder, count = sys.argv[1], int(sys.argv[2])
with open(os.path.join(folder, "list.txt"), "w") as out:
    for n in range(count):
        path = os.path.join(folder, "files", f"{n:05d} track.m4a")
        if not os.path.exists(path):
            shutil.copyfile(os.path.join(folder, f"seed{n % 10}.m4a"), path)
        out.write(path + "\n")
# The folder holds exactly the listed files, for the Add Folder run.
for name in os.listdir(os.path.join(folder, "files")):
    if int(name.split(" ")[0]) >= count:
        os.remove(os.path.join(folder, "files", name))
PY
fi
mapfile -t files < "$list"

now() { date +%s.%N; }
best_of() { # command...
    local best="" t0 t1 t
    for _ in $(seq "$repeat"); do
        t0=$(now)
        "$@" > /dev/null
        t1=$(now)
        t=$(echo "$t1 - $t0" | bc -l)
        if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
    done
    echo "$best"
}

"$cli" --info "${files[@]}" > /dev/null # warm the page cache for both
info=$(best_of "$cli" --info "${files[@]}")
listed=$(best_of "$tool" "$list")
report=$("$tool" "$list")
bytes=$(sed -n 's/.*model_bytes=\([0-9]*\).*/\1/p' <<< "$report")

printf 'files:                     %d\n' "${#files[@]}"
printf 'quenby-cli --info:         %.3f s\n' "$info"
printf 'list model add (as drop):  %.3f s   (the tool itself, start-up included)\n' "$listed"
printf 'ratio list / --info:       %.2f   (goal: at most 1.2)\n' "$(echo "$listed / $info" | bc -l)"
printf 'list model memory:         %.1f MiB for %d entries   (goal: under 20 MiB)\n' \
    "$(echo "$bytes / 1048576" | bc -l)" "${#files[@]}"

# --- The same folder through the window's Add Folder: the search off the GUI thread, the files
# added in slices from the event loop.
folder_tool="$build/bench/quenby-folder-add-bench"
if [ ! -x "$folder_tool" ]; then
    echo "($folder_tool not built: no Add Folder figure)"
    exit 0
fi
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/.config" QT_QPA_PLATFORM=offscreen
# The time from the command to the last file listed, the best of $repeat runs; the window's own
# start-up and exit are not part of adding a folder.
folder=""; gap=""
for _ in $(seq "$repeat"); do
    report=$("$folder_tool" "$here/lang" "$dir/files" 2> /dev/null)
    listed_files=$(sed -n 's/.*files=\([0-9]*\).*/\1/p' <<< "$report")
    [ "$listed_files" = "${#files[@]}" ] || { echo "Add Folder listed $listed_files files" >&2; exit 1; }
    t=$(echo "$(sed -n 's/.*add_ms=\([0-9]*\).*/\1/p' <<< "$report") / 1000" | bc -l)
    g=$(sed -n 's/.*longest_gap_ms=\([0-9]*\).*/\1/p' <<< "$report")
    if [ -z "$folder" ] || [ "$(echo "$t < $folder" | bc -l)" = 1 ]; then folder=$t; fi
    if [ -z "$gap" ] || [ "$g" -gt "$gap" ]; then gap=$g; fi
done
printf 'window Add Folder:         %.3f s   (command to last file listed, offscreen)\n' "$folder"
printf 'ratio Add Folder / --info: %.2f   (goal: at most 1.2)\n' "$(echo "$folder / $info" | bc -l)"
printf 'longest event-loop gap:    %d ms while adding (the worst of the runs)\n' "$gap"
