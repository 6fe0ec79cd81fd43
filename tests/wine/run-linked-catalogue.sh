#!/bin/sh
# Gives a test of the file layer a catalogue that is a Unix symbolic link,
# made from the host's side as a user makes one, with a leftover of a crash
# beside the file it leads to; runs the test (which tidies leftovers and
# changes the catalogue through the link), and checks from the host's side
# what Wine cannot show: the link is still a link to the same file, which
# holds the new contents, the leftover is gone and nothing else was left.
#
#   tests/wine/run-linked-catalogue.sh COMMAND [ARGS...]
# COMMAND runs the store's test program (under Wine, or not).
set -eu

if [ $# -lt 1 ]; then
    echo "usage: $0 COMMAND [ARGS...]" >&2
    exit 2
fi
folder=$(mktemp -d /tmp/quillory-linked-XXXXXX)
trap 'rm -rf "$folder"' EXIT
mkdir "$folder/elsewhere"
printf 'old' >"$folder/elsewhere/real.ini"
printf 'half' >"$folder/elsewhere/real.ini.4242-17.tmp"
ln -s elsewhere/real.ini "$folder/catalogue.ini"

QUILLORY_LINKED_CATALOGUE="$folder/catalogue.ini" "$@" \
    --gtest_filter=ProfileFile.ALinkMadeOutsideIsChangedWhereItLeads

failed=0
check() {
    if ! eval "$1"; then
        echo "$0: not so: $1" >&2
        failed=1
    fi
}
check '[ -L "$folder/catalogue.ini" ]'
check '[ "$(readlink "$folder/catalogue.ini")" = elsewhere/real.ini ]'
check '[ "$(cat "$folder/elsewhere/real.ini")" = new ]'
check '[ "$(ls -A "$folder" | tr "\n" " ")" = "catalogue.ini elsewhere " ]'
check '[ "$(ls -A "$folder/elsewhere")" = real.ini ]'
exit "$failed"
