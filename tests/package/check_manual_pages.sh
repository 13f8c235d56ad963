#!/usr/bin/env bash
# The manual pages document every option the programs' --help lists, and no option that is
# gone; both show that a FOLDER may be named. An option added later must be documented too.
# Usage: check_manual_pages.sh QUENBY_CLI QUENBY MAN_FOLDER
set -euo pipefail
cli=$1
quenby=$2
man=$3
status=0

fail() {
    echo "FAIL: $*" >&2
    status=1
}

# The options --help lists: each at the start of an indented line.
help_options() {
    grep -oE '^ +--[a-z][a-z0-9-]*' | tr -d ' ' | sort -u
}

# The options a manual page documents: the first word of each tagged paragraph's tag.
man_options() {
    awk '/^\.TP/ { getline; print }' "$1" | sed 's/\\-/-/g' |
        grep -oE '^\.[BIR]+ +--[a-z][a-z0-9-]*' | grep -oE -- '--[a-z][a-z0-9-]*' | sort -u
}

compare() { # program help-text page
    local program=$1 help=$2 page=$3
    local listed documented
    listed=$(help_options <<< "$help")
    documented=$(man_options "$page")
    [ -n "$listed" ] || fail "$program --help lists no options"
    local missing extra
    missing=$(comm -23 <(echo "$listed") <(echo "$documented"))
    extra=$(comm -13 <(echo "$listed") <(echo "$documented"))
    [ -z "$missing" ] || fail "$(basename "$page") does not document: $(echo $missing)"
    [ -z "$extra" ] || fail "$(basename "$page") documents what $program --help does not list: $(echo $extra)"
    grep -q 'FOLDER' <<< "$(head -n 3 <<< "$help")" || fail "$program --help's usage names no FOLDER"
    sed -n '/^\.SH SYNOPSIS/,/^\.SH DESCRIPTION/p' "$page" | grep -q 'FOLDER' ||
        fail "$(basename "$page")'s synopsis names no FOLDER"
    # The page must also be well-formed.
    local warnings
    warnings=$(groff -man -Tutf8 -ww "$page" 2>&1 >/dev/null) || true
    [ -z "$warnings" ] || fail "groff warns about $(basename "$page"): $warnings"
}

compare quenby-cli "$("$cli" --help)" "$man/quenby-cli.1"
compare quenby "$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen "$quenby" --help)" \
    "$man/quenby.1"
exit $status
