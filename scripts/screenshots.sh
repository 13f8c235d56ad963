#!/usr/bin/env bash
# Takes the pictures in docs/ on a virtual X display, from an existing build in build/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
mkdir -p docs
# The preview picture needs a sound server; the test one has a silent sink.
source scripts/test-audio-server.sh
start_test_audio_server "$root/build"
[ -f build/fixtures/alac16.m4a ] || bash tests/fixtures/make_fixtures.sh build/fixtures
export QUENBY_SCREENSHOT_DIR="$root/docs" QUENBY_SOURCE_DIR="$root" \
    QUENBY_FIXTURES="$root/build/fixtures" QT_QPA_PLATFORM=xcb
for test in options_dialog_test main_window_commands_test window_parts_test conversion_run_test \
    language_switch_test folder_add_test library_run_test; do
    xvfb-run -a -s "-screen 0 1280x1024x24" "build/tests/gui/$test" screenshots
done
for test in options_dialog_test main_window_commands_test conversion_run_test language_switch_test \
    folder_add_test library_run_test; do
    QT_SCALE_FACTOR=2 xvfb-run -a -s "-screen 0 2560x2048x24" "build/tests/gui/$test" screenshots
done
# The news menu and window, from the test that opens them.
for scale in 1 2; do
    QT_SCALE_FACTOR=$scale xvfb-run -a -s "-screen 0 2560x2048x24" build/tests/gui/main_window_news_test \
        theStartUpCheckFillsTheMessagesMenu
done
