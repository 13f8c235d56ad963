#!/usr/bin/env bash
# Runs every fuzz target of a build tree for a few seconds, seeded from tests/fuzz/corpus/<name>
# and from the shared fixtures. Usage: run_fuzzers.sh BUILD_DIR SECONDS
set -euo pipefail
build=$(cd "${1:?build dir}" && pwd)
seconds=${2:-30}
here=$(cd "$(dirname "$0")" && pwd)
fixtures="$build/fixtures"
bash "$here/../fixtures/make_fixtures.sh" "$fixtures"
for target in "$build"/tests/fuzz/fuzz_*; do
    [ -f "$target" ] && [ -x "$target" ] || continue # skips the *_autogen folders
    name=$(basename "$target")
    work="$build/fuzz-work/$name"
    mkdir -p "$work"
    seeds=("$work")
    [ -d "$here/corpus/$name" ] && seeds+=("$here/corpus/$name")
    seeds+=("$fixtures")
    echo "== $name for ${seconds}s"
    "$target" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 "${seeds[@]}" 2>&1 | tail -n 5
    test "${PIPESTATUS[0]}" -eq 0
done
