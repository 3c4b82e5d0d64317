#!/bin/sh
# Checks of the desktop integration, run by ctest (see ../CMakeLists.txt).
#
#   desktop_checks.sh desktop-entry <file.desktop>
#   desktop_checks.sh metainfo <file.metainfo.xml> <version> <release date>
#   desktop_checks.sh windres <talvern.rc> <scratch folder> <file version> <company> <copyright line>
#                             <product name> <release stage>
#   desktop_checks.sh install <cmake> <build dir> <config> <scratch folder> <app id> <picture>...
#   desktop_checks.sh pictures <make_pictures.py>
#
# Exits 77 (ctest's SKIP_RETURN_CODE) when the tool a check needs is missing.
set -eu

skip() {
    echo "SKIPPED: $1"
    exit 77
}

fail() {
    echo "FAILED: $1" >&2
    exit 1
}

need() {  # need <program> <Debian package>
    command -v "$1" >/dev/null 2>&1 || skip "$1 not found (Debian package $2)"
}

# The bytes of a file as one line of lowercase hex.
hex_of_file() {
    od -An -v -tx1 "$1" | tr -d ' \n'
}

# A string as UTF-16LE hex, the way resource compilers store text.
utf16_hex() {
    printf '%s' "$1" | iconv -f UTF-8 -t UTF-16LE | od -An -v -tx1 | tr -d ' \n'
}

# Width and height of a PNG, from its IHDR chunk.
png_size() {
    header=$(od -An -v -tx1 -N 24 "$1" | tr -d ' \n')
    case "$header" in
        89504e470d0a1a0a*) ;;
        *) fail "$1 is not a PNG" ;;
    esac
    echo "$((0x$(echo "$header" | cut -c33-40))) $((0x$(echo "$header" | cut -c41-48)))"
}

# The value of a key in the [Desktop Entry] group.
desktop_key() {
    sed -n "s/^$1=//p" "$2" | head -n 1
}

check="$1"
shift
case "$check" in

desktop-entry)
    need desktop-file-validate desktop-file-utils
    # Errors fail the check by the exit status; warnings and hints fail it
    # too (an entry under two main categories shows twice in menus).
    output=$(desktop-file-validate "$1" 2>&1) || { echo "$output"; fail "$1 is not a valid desktop entry"; }
    echo "$output"
    if echo "$output" | grep -Eq 'warning:|hint:'; then
        fail "desktop-file-validate warns about $1"
    fi
    # Docks link a window to its launcher by the window's class, which is
    # the program's name.
    [ "$(desktop_key StartupWMClass "$1")" = "$(desktop_key Exec "$1")" ] \
        || fail "StartupWMClass is not the program's name, $(desktop_key Exec "$1")"
    echo "$1: valid"
    ;;

metainfo)
    need appstreamcli appstream
    # Fails on errors and warnings; infos and pedantic remarks are shown.
    appstreamcli validate --no-net --explain "$1" || fail "$1 does not validate"
    # The newest release is the version the program shows.
    grep -q "<release version=\"$2\" date=\"$3\">" "$1" || fail "$1 does not name release $2 of $3"
    echo "$1: release $2 of $3"
    ;;

windres)
    need x86_64-w64-mingw32-windres binutils-mingw-w64-x86-64
    rc=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
    scratch="$2" version="$3" company="$4" copyright="$5" product="$6" stage="$7"
    mkdir -p "$scratch"
    out=$(cd "$scratch" && pwd)/talvern.res.o
    rm -f "$out"
    # windres runs the C preprocessor first: MinGW's gcc where it is
    # installed, else the host's cpp (the script includes no headers).
    set -- x86_64-w64-mingw32-windres
    if ! command -v x86_64-w64-mingw32-gcc >/dev/null 2>&1; then
        command -v cpp >/dev/null 2>&1 || skip "no C preprocessor for windres (Debian package cpp)"
        set -- "$@" --preprocessor=cpp --preprocessor-arg=-DRC_INVOKED
    fi
    # The script names its files by absolute paths; it is compiled from
    # elsewhere, with no include path given, as the build does.
    (cd "$scratch" && "$@" -O coff -i "$rc" -o "$out") || fail "windres could not compile $rc"
    data=$(hex_of_file "$out")

    # Windows refuses to start a program whose manifest is not well-formed.
    manifest_file="$(dirname "$rc")/talvern.manifest"
    if [ -x /usr/bin/python3 ]; then
        /usr/bin/python3 -c 'import sys, xml.dom.minidom; xml.dom.minidom.parse(sys.argv[1])' \
            "$manifest_file" || fail "$manifest_file is not well-formed XML"
    else
        echo "note: /usr/bin/python3 not found, the manifest's XML is not checked"
    fi
    grep -q "<assemblyIdentity type=\"win32\" name=\"$product.$product\" version=\"$version\"" "$manifest_file" \
        || fail "the manifest's assembly is not version $version"

    # VS_FIXEDFILEINFO: signature, structure version 1.0, then the file and
    # the product version, each as two little-endian DWORDs (minor, major).
    word() { printf '%04x' "$1" | sed 's/\(..\)\(..\)/\2\1/'; }
    IFS=. read -r major minor patch build <<EOF_VERSION
$version
EOF_VERSION
    dwords="$(word "$minor")$(word "$major")$(word "$build")$(word "$patch")"
    fixed="bd04effe00000100$dwords$dwords"
    echo "$data" | grep -q "$fixed" || fail "no fixed file info with version $version and product version $version"

    # Each string is stored as its key, a NUL, perhaps padding to a 32-bit
    # boundary, and its value with a NUL.
    while IFS='|' read -r key value; do
        pattern="$(utf16_hex "$key")0000(0000)?$(utf16_hex "$value")0000"
        echo "$data" | grep -Eq "$pattern" || fail "version string $key is not \"$value\""
        echo "$key = $value"
    done <<STRINGS
CompanyName|$company
FileVersion|$version
ProductVersion|$version
ProductName|$product
InternalName|$product
OriginalFilename|$product.exe
LegalCopyright|$copyright
Comments|$stage
STRINGS
    echo "$data" | grep -Eq "$(utf16_hex Translation)0000(0000)?0904b004" \
        || fail "no translation entry for U.S. English, Unicode"

    # The manifest and the icon are in: the manifest's DPI setting, and the
    # 256 px image, which the icon file keeps as a PNG.
    manifest=$(printf '%s' '<dpiAwareness' | od -An -v -tx1 | tr -d ' \n')
    echo "$data" | grep -q "$manifest" || fail "the manifest is not in the resources"
    echo "$data" | grep -q "89504e470d0a1a0a" || fail "the 256 px icon image is not in the resources"
    echo "$rc: compiles, version $version, manifest and icon included"
    ;;

install)
    cmake="$1" build="$2" config="$3" prefix="$4" app_id="$5"
    shift 5
    rm -rf "$prefix"
    # A single-configuration build has no configuration to name.
    if [ -n "$config" ]; then
        "$cmake" --install "$build" --config "$config" --prefix "$prefix" >/dev/null
    else
        "$cmake" --install "$build" --prefix "$prefix" >/dev/null
    fi || fail "cmake --install failed"
    missing=0
    expect() {
        if [ -f "$prefix/$1" ]; then echo "found   $1"; else echo "MISSING $1"; missing=1; fi
    }
    expect bin/talvern
    expect "share/applications/$app_id.desktop"
    expect "share/metainfo/$app_id.metainfo.xml"
    for size in 16 32 48 256; do
        expect "share/icons/hicolor/${size}x${size}/apps/$app_id.png"
    done
    for picture in "$@"; do
        expect "share/talvern/resources/$picture"
    done
    [ "$missing" = 0 ] || fail "files missing from the installation"

    [ -x "$prefix/bin/talvern" ] || fail "bin/talvern is not executable"
    for size in 16 32 48 256; do
        icon="share/icons/hicolor/${size}x${size}/apps/$app_id.png"
        [ "$(png_size "$prefix/$icon")" = "$size $size" ] \
            || fail "$icon is $(png_size "$prefix/$icon" | tr ' ' x), not ${size}x$size"
    done
    # The entry starts the installed program and names the installed icon;
    # the metadata launches the installed entry.
    entry="$prefix/share/applications/$app_id.desktop"
    [ "$(desktop_key Exec "$entry")" = talvern ] || fail "the desktop entry does not start talvern"
    [ "$(desktop_key Icon "$entry")" = "$app_id" ] || fail "the desktop entry does not name the icon $app_id"
    metainfo="$prefix/share/metainfo/$app_id.metainfo.xml"
    grep -q "<id>$app_id</id>" "$metainfo" || fail "the metadata's id is not $app_id"
    grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" \
        || fail "the metadata does not launch $app_id.desktop"
    echo "installation complete"
    ;;

pictures)
    python=/usr/bin/python3
    [ -x "$python" ] || skip "$python not found (Debian package python3)"
    "$python" -c 'import numpy, PIL, matplotlib' 2>/dev/null \
        || skip "numpy, Pillow or matplotlib missing (Debian packages python3-matplotlib python3-pil)"
    "$python" "$1" --check || fail "the equation pictures do not fit the equations window"
    ;;

*)
    fail "unknown check $check"
    ;;
esac
