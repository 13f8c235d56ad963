#!/usr/bin/env bash
# quenby --help, --version and --languages answer without a window: no display is reachable
# here and X11 is forced, so the program would abort if it tried to open one.
# Usage: check_info_options.sh QUENBY EXPECTED_DATA_FOLDER
set -euo pipefail
quenby=$1
expected_folder=$(cd "$2" && pwd)/

no_display() {
    env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$quenby" "$@"
}
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

help=$(no_display --help) || fail "--help exited with $?"
grep -q '^Usage: quenby ' <<< "$help" || fail "--help prints no usage: $help"
grep -q -- '--languages' <<< "$help" || fail "--help does not name --languages"

version=$(no_display --version) || fail "--version exited with $?"
grep -qx 'quenby [0-9][0-9.]*' <<< "$(head -n 1 <<< "$version")" ||
    fail "--version starts with '$(head -n 1 <<< "$version")'"

languages=$(no_display --languages) || fail "--languages exited with $?: $languages"
[ "$(head -n 1 <<< "$languages")" = "Language files in $expected_folder" ] ||
    fail "--languages reads from the wrong folder: $(head -n 1 <<< "$languages"); want $expected_folder"
for language in English German Russian; do
    grep -qx "$language" <<< "$languages" || fail "--languages does not list $language: $languages"
done
echo "info options answered; language files found in $expected_folder"
