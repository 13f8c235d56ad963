#!/usr/bin/env bash
# Installs what is missing, builds each tree from its CMake preset, and runs every test: the main
# tree (the core, command-line, GUI and packaging tests, and the desktop tests that CTest runs under
# the label `desktop`), the sanitizer tree (the core's and the command line's tests under ASan and
# UBSan), the update check's and the conversion engine's tests under ThreadSanitizer, and a short
# run of each fuzz target.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/setup.sh
jobs=$(nproc)

# A private sound server with a null sink, so playback is testable on machines without sound.
source scripts/test-audio-server.sh
start_test_audio_server "$root/build"

cmake --preset default
cmake --build --preset default -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

cmake --preset asan
cmake --build --preset asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan --output-on-failure -j "$jobs"

# The update check's worker and fetcher and the conversion engine's workers under ThreadSanitizer.
cmake --preset tsan
cmake --build --preset tsan -j "$jobs"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/tests/tsan/qt.supp" \
    ctest --test-dir build-tsan --output-on-failure -j "$jobs"

if compgen -G "tests/fuzz/fuzz_*.cpp" > /dev/null; then
    cmake --preset fuzz
    cmake --build --preset fuzz -j "$jobs"
    bash tests/fuzz/run_fuzzers.sh build-fuzz "${QUENBY_FUZZ_SECONDS:-30}"
fi
echo "All tests passed."
