#!/bin/sh
# Runs a command so that a folder without write permission is read-only for
# it, as for any user: root loses the power to write anywhere (the
# dac_override capability) for the command and what it starts. Anyone else
# runs it as it is.
#
#   tests/support/without_override.sh COMMAND [ARGS...]
set -eu

if [ "$(id -u)" = 0 ]; then
    exec setpriv --inh-caps=-dac_override --bounding-set=-dac_override -- "$@"
fi
exec "$@"
