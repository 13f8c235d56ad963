#!/usr/bin/env bash
# Takes the pictures in docs/ on a virtual X display, from an existing build in build/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
mkdir -p docs
export QUENBY_SCREENSHOT_DIR="$root/docs" QUENBY_SOURCE_DIR="$root" QT_QPA_PLATFORM=xcb
export QUENBY_FIXTURES="$root/build/fixtures"
[ -f "$QUENBY_FIXTURES/alac16.m4a" ] || bash tests/fixtures/make_fixtures.sh "$QUENBY_FIXTURES"
xvfb-run -a -s "-screen 0 1280x1024x24" build/tests/gui/options_dialog_test screenshots
xvfb-run -a -s "-screen 0 1280x1024x24" build/tests/gui/main_window_commands_test screenshots
QT_SCALE_FACTOR=2 xvfb-run -a -s "-screen 0 2560x2048x24" \
    build/tests/gui/main_window_commands_test screenshots
