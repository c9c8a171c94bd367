#!/usr/bin/env bash
# Checks of what an installation puts in place, one a call:
#   desktop_checks.sh install BUILD_DIR    the installed tree holds every file, under its name
#   desktop_checks.sh mime XML             the file types register and map the names we open
#   desktop_checks.sh manual PAGE... CLI   the pages format without warnings; every option of
#                                          tonemak-cli --help is described in its page
set -euo pipefail

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

check_install() {
    local build=$1 stage
    stage=$(mktemp -d)
    trap 'rm -rf "$stage"' RETURN
    DESTDIR=$stage cmake --install "$build" --prefix /usr >/dev/null
    # The play module goes to the library folder the build was configured with.
    local libdir
    libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$build/CMakeCache.txt")
    local expected=(
        usr/bin/tonemak
        usr/bin/tonemak-cli
        "usr/${libdir:-lib}/tonemak/tonemak-cli-play.so"
        usr/share/applications/org.tonemak.Tonemak.desktop
        usr/share/metainfo/org.tonemak.Tonemak.metainfo.xml
        usr/share/mime/packages/org.tonemak.Tonemak.xml
        usr/share/icons/hicolor/scalable/apps/org.tonemak.Tonemak.svg
        usr/share/man/man1/tonemak.1.gz
        usr/share/man/man1/tonemak-cli.1.gz
    )
    local size
    for size in 16 22 24 32 48 64 128 256; do
        expected+=("usr/share/icons/hicolor/${size}x${size}/apps/org.tonemak.Tonemak.png")
    done
    local actual
    actual=$(cd "$stage" && find . -type f | sed 's|^\./||' | sort)
    diff <(printf '%s\n' "${expected[@]}" | sort) <(echo "$actual") ||
        fail "the installed files differ from the list (< expected, > installed)"
    # Each PNG is drawn at the size of the folder it goes to: width and height from its header.
    for size in 16 22 24 32 48 64 128 256; do
        local png=$stage/usr/share/icons/hicolor/${size}x${size}/apps/org.tonemak.Tonemak.png
        local dimensions
        dimensions=$(od -An -tu1 -j16 -N8 "$png" | awk '{ print $3 * 256 + $4 "x" $7 * 256 + $8 }')
        [[ "$dimensions" == "${size}x${size}" ]] || fail "$png is $dimensions"
    done
    # The manual pages are compressed without a name or a time stamp.
    local page
    for page in tonemak tonemak-cli; do
        local gz=$stage/usr/share/man/man1/$page.1.gz
        gzip -t "$gz" || fail "$gz is not gzip data"
        [[ $(od -An -tu1 -j3 -N5 "$gz" | tr -s ' ') == " 0 0 0 0 0" ]] ||
            fail "$gz carries a file name or a time stamp"
    done
    # The metainfo is configured: nothing is left to fill in.
    ! grep -n '@' "$stage/usr/share/metainfo/org.tonemak.Tonemak.metainfo.xml" ||
        fail "the metainfo holds an unreplaced variable"
    echo "install: ${#expected[@]} files in place"
}

check_mime() {
    local xml=$1 db
    db=$(mktemp -d)
    trap 'rm -rf "$db"' RETURN
    mkdir -p "$db/mime/packages"
    cp /usr/share/mime/packages/freedesktop.org.xml "$db/mime/packages/"
    cp "$xml" "$db/mime/packages/org.tonemak.Tonemak.xml"
    local log
    log=$(XDG_DATA_DIRS=$db update-mime-database "$db/mime" 2>&1) || fail "update-mime-database: $log"
    [[ -z "$log" ]] || fail "update-mime-database: $log"
    local rows=(
        "50:application/x-sharp-mz-tape:*.mzt"
        "50:application/x-sharp-mz-tape:*.mzf"
        "50:application/x-sharp-mz-tape:*.m12"
        "10:application/x-sharp-mz-dump:*.dat"
        "50:text/x-ihex:*.hex"
    )
    local row
    for row in "${rows[@]}"; do
        grep -qxF "$row" "$db/mime/globs2" || fail "globs2 lacks $row"
    done
    grep -qxF "text/x-ihex text/plain" "$db/mime/subclasses" ||
        fail "text/x-ihex is not a kind of text/plain"
    # No magic: an MZ header has no signature, and a rule on its type byte alone would claim
    # every file that begins with a byte from 1 to 5.
    ! grep -q "sharp-mz" "$db/mime/magic" || fail "a magic rule names an MZ type"
    echo "mime: ${#rows[@]} names registered"
}

check_manual() {
    local cli=${!#} pages=("${@:1:$#-1}") page warnings
    for page in "${pages[@]}"; do
        warnings=$(groff -z -ww -man -Tutf8 "$page" 2>&1)
        [[ -z "$warnings" ]] || fail "$page: $warnings"
    done
    local cli_page
    for page in "${pages[@]}"; do
        [[ $(basename "$page") == tonemak-cli.1 ]] && cli_page=$page
    done
    [[ -n "${cli_page:-}" ]] || fail "no tonemak-cli.1 among ${pages[*]}"
    local text option count=0
    text=$(groff -man -Tascii -P-cbou "$cli_page" 2>/dev/null)
    for option in $("$cli" --help | grep -oE -- '(^|[ ,])--?[a-z][a-z-]*' | tr -d ' ,' | sort -u); do
        grep -qF -- "$option" <<<"$text" || fail "$cli_page does not describe $option"
        count=$((count + 1))
    done
    [[ $count -gt 0 ]] || fail "no option found in tonemak-cli --help"
    echo "manual: ${#pages[@]} pages, $count options of tonemak-cli described"
}

case ${1:-} in
    install) check_install "$2" ;;
    mime) check_mime "$2" ;;
    manual) shift; check_manual "$@" ;;
    *) fail "usage: desktop_checks.sh install BUILD_DIR | mime XML | manual PAGE... CLI" ;;
esac
