#!/usr/bin/env bash
# Runs the README's GNU Parallel command line exactly as it stands, on a small library of two
# files in a scratch home, with the built quenby-cli first on the PATH.
# Usage: readme_parallel_test.sh README QUENBY_CLI FIXTURE_DIR WORK_DIR
set -euo pipefail
readme=$1
cli_dir=$(cd "$(dirname "$2")" && pwd)
fixtures=$(cd "$3" && pwd)
work=$4

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# The first sh block after the marker line that names this test.
command=$(awk '
    /tested|run as it stands/ && /readme_parallel_test\.sh/ { armed = 1; next }
    armed && /^```sh$/ { inside = 1; next }
    inside && /^```$/ { exit }
    inside { print }' "$readme")
[ -n "$command" ] || fail "no marked Parallel block in $readme"

rm -rf "$work"
mkdir -p "$work/home/Music/Some Artist" "$work/home/Music/books"
cp "$fixtures/mono_22050.m4a" "$work/home/Music/Some Artist/01 First song.m4a"
cp "$fixtures/raw_mono_22050.aac" "$work/home/Music/books/chapter's one.aac"
# A file that is no audio: Parallel carries on and reports it.
cp "$fixtures/not_audio.m4a" "$work/home/Music/broken.m4a"

status=0
HOME="$work/home" PATH="$cli_dir:$PATH" bash -euo pipefail -c "$command" > "$work/out.log" 2>&1 ||
    status=$?
[ "$status" -eq 1 ] || { cat "$work/out.log" >&2; fail "exit status $status, want 1 (one failed file)"; }

for mp3 in "Some Artist/01 First song.mp3" "books/chapter's one.mp3"; do
    file="$work/home/Music/$mp3"
    [ -s "$file" ] || fail "no $mp3"
    mpg123 -q -t "$file" 2> "$work/mpg123.log" || { cat "$work/mpg123.log" >&2; fail "$mp3 does not decode"; }
done
[ ! -e "$work/home/Music/broken.mp3" ] || fail "the broken input left an output"
log="$work/home/quenby-jobs.log"
[ "$(tail -n +2 "$log" | wc -l)" -eq 3 ] || fail "the job log holds $(tail -n +2 "$log" | wc -l) jobs"
awk -F'\t' 'NR > 1 && $7 != 0 { print $NF }' "$log" | grep -q 'broken.m4a' ||
    fail "the job log does not name the failed file"
echo "the README's Parallel line converted the library"
