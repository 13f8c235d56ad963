#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Quenby need.
# Does nothing (and nothing slow) when they are all present.
set -euo pipefail

PACKAGES=(
    cmake g++ ninja-build pkg-config clang libclang-rt-14-dev
    qt6-base-dev qt6-multimedia-dev
    libavformat-dev libavcodec-dev libswresample-dev libavutil-dev
    libmp3lame-dev libtag1-dev libcpp-httplib-dev libgtest-dev
    ffmpeg python3-mutagen mpg123 time bc
    pulseaudio pulseaudio-utils libpulse-dev xvfb xauth imagemagick
    python3-pyatspi at-spi2-core
    dbus-daemon librsvg2-bin desktop-file-utils appstream groff-base dpkg-dev file parallel
    libebur128-dev exfat-fuse exfatprogs fusefat dosfstools fuse3 strace libimage-exiftool-perl
    gstreamer1.0-tools gstreamer1.0-plugins-good gstreamer1.0-plugins-ugly mediainfo
)

missing=()
for pkg in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$pkg")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "Installing: ${missing[*]}" >&2
SUDO=()
if [ "$(id -u)" -ne 0 ]; then
    SUDO=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -qq
"${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
