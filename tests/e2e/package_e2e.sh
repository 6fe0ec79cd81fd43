#!/bin/sh
# Runs package_e2e.py as an unprivileged user, in a D-Bus session of its own:
# as the caller, unless that is root; then as nobody, with a fresh home, on
# copies of the scripts and the package that nobody can read wherever the
# build lies. Root runs it first as root too, in a mount namespace of its own,
# where the script may cover a system folder for the run.
#
#   tests/e2e/package_e2e.sh DEB APP_ID VERSION
set -eu

if [ $# -ne 3 ]; then
    echo "usage: $0 DEB APP_ID VERSION" >&2
    exit 2
fi
here=$(dirname "$0")
if [ "$(id -u)" != 0 ]; then
    exec dbus-run-session -- /usr/bin/python3 "$here/package_e2e.py" "$@"
fi

stage=$(mktemp -d /tmp/quillory-package-e2e-XXXXXX)
trap 'rm -rf "$stage"' EXIT
mkdir "$stage/home" "$stage/scripts"
cp "$here/harness.py" "$here/package_e2e.py" "$stage/scripts/"
cp "$1" "$stage/"
chmod -R a+rX "$stage"
chown nobody:nogroup "$stage/home"
code=0
env QUILLORY_PRIVATE_MOUNTS=1 unshare --mount --propagation private -- \
    dbus-run-session -- /usr/bin/python3 "$here/package_e2e.py" "$@" || code=$?
env HOME="$stage/home" USER=nobody LOGNAME=nobody \
    setpriv --reuid=nobody --regid=nogroup --clear-groups --inh-caps=-all -- \
    dbus-run-session -- /usr/bin/python3 "$stage/scripts/package_e2e.py" \
    "$stage/$(basename "$1")" "$2" "$3" || code=$?
exit "$code"
