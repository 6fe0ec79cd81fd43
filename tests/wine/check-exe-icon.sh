#!/bin/sh
# Checks that an executable's first icon, as Explorer takes it, is the icon
# file given, at 16, 20, 24, 32, 40, 48, 64 and 256 px (the sizes Windows asks
# for at 100 to 400 per cent), read back from the executable's resources
# with icoutils.
#
#   tests/wine/check-exe-icon.sh EXE ICO
set -eu

if [ $# -ne 2 ]; then
    echo "usage: $0 EXE ICO" >&2
    exit 2
fi
exe=$1
ico=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The first icon group in the resource table (type 14).
first=$(wrestool --list --type=14 "$exe" | head -n 1)
case "$first" in
    --type=14\ --name=1\ *) ;;
    *)
        echo "the first icon group is not number 1: '$first'" >&2
        exit 1
        ;;
esac
wrestool --extract --type=14 --name=1 --output="$work/from-exe.ico" "$exe"

sizes=$(icotool --list "$work/from-exe.ico" | sed -n 's/.*--width=\([0-9]*\) --height=\([0-9]*\).*/\1x\2/p' |
    tr '\n' ' ')
if [ "$sizes" != "16x16 20x20 24x24 32x32 40x40 48x48 64x64 256x256 " ]; then
    echo "the icon's sizes are '$sizes'" >&2
    exit 1
fi

# Image for image, what the executable holds is the icon made from the SVG.
mkdir "$work/exe" "$work/ico"
icotool --extract --output="$work/exe" "$work/from-exe.ico"
icotool --extract --output="$work/ico" "$ico"
(cd "$work/exe" && ls) >"$work/exe.list"
(cd "$work/ico" && ls) >"$work/ico.list"
sed 's/from-exe/quillory/' "$work/exe.list" | cmp -s - "$work/ico.list" || {
    echo "the executable's icon holds other images than $ico" >&2
    exit 1
}
for image in $(cat "$work/ico.list"); do
    cmp "$work/ico/$image" "$work/exe/$(echo "$image" | sed 's/quillory/from-exe/')"
done
echo "the first icon of $exe is $ico: $sizes"
