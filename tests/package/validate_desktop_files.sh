#!/usr/bin/env bash
# The launcher entry, the AppStream description and the manual pages pass their validators.
# Usage: validate_desktop_files.sh SOURCE_DIR
set -euo pipefail
data="$1/data"
desktop-file-validate "$data/io.github.quenby.Quenby.desktop"
appstreamcli validate --no-net "$data/io.github.quenby.Quenby.metainfo.xml"
for page in "$data"/man/*.1; do
    warnings=$(LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z "$page" 2>&1)
    if [ -n "$warnings" ]; then
        echo "FAIL: $page: $warnings" >&2
        exit 1
    fi
done
echo "desktop entry, metainfo and manual pages are valid"
