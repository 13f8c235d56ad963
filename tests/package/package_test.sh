#!/usr/bin/env bash
# Builds the Debian package, unpacks it into a throwaway root (no installation) and runs the
# programs from there: quenby-cli on a fixture, quenby's informational options, and the window
# started offscreen and closed the way a session ends it.
# Usage: package_test.sh BUILD_DIR FIXTURE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
fixtures=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work="$build/package-test"
rm -rf "$work"
mkdir -p "$work"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# The package, its declared dependencies and its files.
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" > cpack.log 2>&1) ||
    { cat "$work/cpack.log" >&2; fail "cpack -G DEB failed"; }
deb=$(find "$work" -maxdepth 1 -name 'quenby_*.deb' | head -n 1)
[ -n "$deb" ] || fail "no package was built"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libqt6widgets6 libqt6network6 libqt6multimedia6 libavcodec libmp3lame0 libtag1v5; do
    grep -q "$library" <<< "$depends" || fail "Depends lacks $library: $depends"
done
# The update check fetches through Qt Network: no other HTTP client comes with the package.
! grep -q libcurl <<< "$depends" || fail "Depends lists libcurl: $depends"
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for file in ./usr/bin/quenby ./usr/bin/quenby-cli ./usr/share/quenby/English.lng \
    ./usr/share/quenby/German.lng ./usr/share/quenby/Russian.lng ./usr/share/quenby/articles.txt \
    ./usr/share/quenby/articles-de.txt ./usr/share/quenby/articles-ru.txt \
    ./usr/share/applications/io.github.quenby.Quenby.desktop \
    ./usr/share/metainfo/io.github.quenby.Quenby.metainfo.xml \
    ./usr/share/icons/hicolor/scalable/apps/io.github.quenby.Quenby.svg \
    ./usr/share/icons/hicolor/48x48/apps/io.github.quenby.Quenby.png \
    ./usr/share/man/man1/quenby.1 ./usr/share/man/man1/quenby-cli.1; do
    grep -qx -- "$file" <<< "$contents" || fail "the package lacks $file"
done

root="$work/root"
dpkg -x "$deb" "$root"
bin="$root/usr/bin"

# The command-line converter from the unpacked tree.
"$bin/quenby-cli" --version | grep -q '^quenby-cli ' || fail "quenby-cli --version"
info=$("$bin/quenby-cli" --info "$fixtures/aac_stereo_44100.m4a") || fail "quenby-cli --info exited with $?"
grep -q '"title":"Test Title"' <<< "$info" || fail "quenby-cli --info printed: $info"
grep -q '"valid":true' <<< "$info" || fail "quenby-cli --info printed: $info"

# The window program's options read the data folder of the unpacked tree.
bash "$here/check_info_options.sh" "$bin/quenby" "$root/usr/share/quenby"

# The window itself, offscreen, with its own settings folder and a sound server (without one
# it would stop at its start-up message).
# The build tree's test server is reused when it runs.
if ! pactl info > /dev/null 2>&1; then
    source "$here/../../scripts/test-audio-server.sh"
    start_test_audio_server "$build"
fi
# Once it handles SIGTERM (from just before it shows) it has started up and applied its language
# (a language file it cannot find stops it at a message box before that): a SIGTERM then closes
# it like the end of a session would, which writes the settings.
home="$work/home"
mkdir -p "$home"
HOME="$home" XDG_CONFIG_HOME="$home/.config" QT_QPA_PLATFORM=offscreen "$bin/quenby" \
    > "$work/quenby.log" 2>&1 &
pid=$!
catches_sigterm() {
    local caught
    caught=$(awk '/^SigCgt:/ {print $2}' "/proc/$pid/status" 2>/dev/null) || return 1
    [ -n "$caught" ] && (( (16#$caught >> 14) & 1 ))
}
for _ in $(seq 300); do
    catches_sigterm && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
if ! catches_sigterm; then
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" || true
    cat "$work/quenby.log" >&2
    fail "the window program did not start up within 30 s"
fi
kill -TERM "$pid"
status=0
for _ in $(seq 300); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$pid"
    fail "the window program did not close on SIGTERM"
fi
wait "$pid" || status=$?
[ "$status" -eq 0 ] || { cat "$work/quenby.log" >&2; fail "the window program exited with $status"; }
grep -q '^Language=' "$home/.config/Velmora/QuenbyApp.ini" ||
    fail "the window program did not write its settings at shutdown"

echo "package builds, unpacks and runs"
