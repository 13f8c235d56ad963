# A Debian package of the installed tree: `cpack -G DEB` in the build folder. Its dependencies
# are the runtime libraries the programs link, found by dpkg-shlibdeps.
set(CPACK_PACKAGE_NAME quenby)
set(CPACK_PACKAGE_VENDOR "The Quenby developers")
set(CPACK_PACKAGE_CONTACT "The Quenby developers <quenby@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "batch converter from M4A, M4B and AAC to MP3 or WAV")
set(CPACK_PACKAGE_DESCRIPTION
    "Quenby converts MP4-family audio (M4A, M4B audiobooks, MP4, 3GP and raw AAC, with AAC or
Apple Lossless inside) to WAV or to constant-bitrate MP3, carrying the tags and cover pictures
into ID3v2.3, Lyrics3 and ID3v1.1 tags. The window program converts a list of files in one run
and plays any entry for preview; quenby-cli does the same conversion without a window.")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://github.com/quenby/quenby")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so shlibdeps cannot see them: the Wayland display platform (X11 comes
# with the Qt GUI library) and a sound server for the preview.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, pulseaudio | pipewire-pulse")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "parallel, jq")

include(CPack)
