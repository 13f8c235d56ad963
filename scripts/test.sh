#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the main tree (core and GUI tests),
# the sanitizer tree (core tests under ASan and UBSan), the update check's tests under
# ThreadSanitizer and a short run of each fuzz target.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/setup.sh
jobs=$(nproc)

# A private sound server with a null sink, so playback is testable on machines without sound.
source scripts/test-audio-server.sh
start_test_audio_server "$root/build"

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUENBY_CORE_ONLY=ON -DQUENBY_SANITIZE=ON
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan --output-on-failure -j "$jobs"

# The update check's worker and fetcher and the conversion engine's workers under ThreadSanitizer.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUENBY_TSAN=ON
cmake --build build-tsan -j "$jobs"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/tests/tsan/qt.supp" \
    ctest --test-dir build-tsan --output-on-failure -j "$jobs"

if compgen -G "tests/fuzz/fuzz_*.cpp" > /dev/null; then
    CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DQUENBY_FUZZ=ON
    cmake --build build-fuzz -j "$jobs"
    bash tests/fuzz/run_fuzzers.sh build-fuzz "${QUENBY_FUZZ_SECONDS:-30}"
fi
echo "All tests passed."
