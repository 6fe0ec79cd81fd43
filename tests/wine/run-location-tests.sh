#!/bin/sh
# Runs the catalogue location tests under Wine in a prefix of their own, whose
# Wine server runs without root's power to write anywhere, so that a folder
# that its access list makes read-only is read-only there too (the server,
# not the program, opens files). The prefix draws no windows: the program
# started by the tests runs without a screen.
#
#   tests/wine/run-location-tests.sh BUILD_DIR WINE PROGRAM [ARGS...]
#
# Run it through tests/support/without_override.sh.
set -eu

if [ $# -lt 3 ]; then
    echo "usage: $0 BUILD_DIR WINE PROGRAM [ARGS...]" >&2
    exit 2
fi
build=$1
wine=$2
shift 2
wineserver=$(dirname "$wine")/wineserver
export WINEPREFIX="$build/wineprefix-location" WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=

# Made once; one whose making was cut short is made again.
if [ ! -f "$WINEPREFIX/quillory-location.stamp" ]; then
    "$wineserver" -k 2>/dev/null || true
    rm -rf "$WINEPREFIX"
    "$wine" wineboot --init >/dev/null 2>&1
    "$wine" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
    "$wineserver" -w
    touch "$WINEPREFIX/quillory-location.stamp"
fi

# The server and the system programs start apart from the tests' output,
# which they would otherwise hold open; they end with the tests.
"$wineserver" -k 2>/dev/null || true
"$wineserver" -p30 </dev/null >/dev/null 2>&1
"$wine" cmd /c exit </dev/null >/dev/null 2>&1
code=0
"$wine" "$@" || code=$?
"$wineserver" -k 2>/dev/null || true
exit "$code"
