#!/bin/sh
# Runs a command on a virtual X screen of its own, which goes with it.
dir=$(mktemp -d) || exit 1
mkfifo "$dir/display" || exit 1
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display" 2>/dev/null &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -rf "$dir"' EXIT
# Xvfb writes its display number once it takes clients.
read -r display <"$dir/display"
[ -n "$display" ] || { echo "Xvfb did not start" >&2; exit 1; }
DISPLAY=":$display" NO_AT_BRIDGE=1 "$@"
exit $?
