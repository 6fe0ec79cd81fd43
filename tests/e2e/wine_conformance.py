#!/usr/bin/python3
"""Runs the port's conformance cases on the Win32 backend under Wine.

Wine draws its windows on an X screen, and the desktop of a Wine server
belongs to the display its first window was drawn on: the cases run on the
end-to-end tests' prefix, with a Wine server and a virtual screen of their
own, one script at a time on that prefix (wine_e2e.py has the machinery).
Run it inside its own D-Bus session:
dbus-run-session -- wine_conformance.py WINE CONFORMANCE_EXE STATE_FOLDER
"""

import os
import subprocess
import sys

import harness
import wine_e2e


def main():
    wine_e2e.WINE, cases, wine_e2e.STATE = (os.path.abspath(a) for a in sys.argv[1:4])
    # A fresh build has no state yet: the prefix is made there on first use.
    os.makedirs(wine_e2e.STATE, exist_ok=True)
    harness.SCREEN_SESSION = harness.Screen()
    try:
        env = wine_e2e.wine_environment(wine_e2e.make_prefix())
        wine_e2e.start_wine(env, 96)
        try:
            return subprocess.run([wine_e2e.WINE, cases] + sys.argv[4:], env=env,
                                  stdin=subprocess.DEVNULL, timeout=240).returncode
        finally:
            wine_e2e.end_wine(env)
    finally:
        harness.SCREEN_SESSION.close()


if __name__ == "__main__":
    sys.exit(main())
