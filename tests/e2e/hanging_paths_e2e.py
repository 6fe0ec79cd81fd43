#!/usr/bin/python3
"""Projects whose paths hang, in the real Quillory: a file system of the
test's own (FUSE, through /dev/fuse) that never answers, as a network share
that has gone away.

- The list greys such a project as 无法访问 within a few seconds.
- Opening it says 无法访问, and the window goes on answering.
- Refreshing the list again and again adds no threads past a bound.
- Closing the program takes the window away at once, and the program ends.
Mounting needs the right to mount (root, or a user namespace's); without it
the test is skipped. Run it inside its own D-Bus session:
dbus-run-session -- hanging_paths_e2e.py EXE
"""

import os
import subprocess
import sys
import tempfile
import textwrap
import time
import unittest

import harness
from harness import Atspi, ProgramTest, catalogue_bytes, descendants, main, wait_for
from harness import setUpModule, tearDownModule  # noqa: F401  (unittest calls them)

# Mounts a FUSE file system at argv[1] and never answers it: every look-up
# under it waits until this process ends, which aborts the mount.
SILENT_FILE_SYSTEM = textwrap.dedent("""
    import ctypes, os, sys
    libc = ctypes.CDLL(None, use_errno=True)
    fd = os.open("/dev/fuse", os.O_RDWR)
    options = "fd=%d,rootmode=40000,user_id=0,group_id=0" % fd
    if libc.mount(b"silent", sys.argv[1].encode(), b"fuse.silent", 0, options.encode()) != 0:
        print("refused:", os.strerror(ctypes.get_errno()), flush=True)
        sys.exit(1)
    print("mounted", flush=True)
    sys.stdin.read()
""")

# The most worker threads the program's path checks hold.
CHECK_THREADS = 8


def mount_silent(point):
    """The process serving a silent file system at point, or None when this
    system does not let the test mount one."""
    if not os.path.exists("/dev/fuse"):
        return None
    server = subprocess.Popen([sys.executable, "-c", SILENT_FILE_SYSTEM, point],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    if server.stdout.readline().strip() == "mounted":
        return server
    server.wait()
    return None


class HangingPathsEndToEnd(ProgramTest):
    def setUp(self):
        self.share = tempfile.mkdtemp(prefix="quillory-e2e-share-")
        self.local = os.path.join(self.share, "本地")
        os.mkdir(self.local)
        point = os.path.join(self.share, "网络")
        os.mkdir(point)
        self.server = mount_silent(point)
        if self.server is None:
            os.rmdir(point)
            os.rmdir(self.local)
            os.rmdir(self.share)
            raise unittest.SkipTest("this system does not let the test mount a file system")
        self.addCleanup(self.unmount, point)
        self.projects = [("本地项目", "在本机", self.local)] + [
            ("网络项目%d" % k, "在共享上", os.path.join(point, "项目%d" % k)) for k in range(3)]
        super().setUp()

    def unmount(self, point):
        # Ending the server aborts every look-up still waiting.
        self.server.stdin.close()
        self.server.wait()
        self.server.stdout.close()
        subprocess.run(["umount", "-l", point], check=False)
        subprocess.run(["rm", "-rf", self.share], check=False)

    def write_catalogue(self, data):
        super().write_catalogue(catalogue_bytes(self.projects))

    def description(self, row):
        return self.program.item(self.projects[row][0]).get_description()

    def threads(self):
        return len(os.listdir("/proc/%d/task" % self.program.process.pid))

    def notice(self, start):
        p = self.program
        return wait_for(lambda: next((c for c in descendants(p.app)
                                      if c.get_role() == Atspi.Role.LABEL
                                      and c.get_name().startswith(start)), None),
                        "the notice " + start)

    def test_a_project_on_a_share_that_hangs(self):
        p = self.program
        wait_for(lambda: self.description(1) == "无法访问", "the project on the share greyed",
                 seen=lambda: self.description(1))
        self.assertEqual(self.description(0), "")
        # Opening it says so, without asking the share again.
        x, y = p.screen_centre(p.item(self.projects[1][0]))
        p.xdotool("mousemove", "--sync", str(x), str(y), "click", "--repeat", "2", "1")
        box = self.notice("无法访问：")
        self.assertIn(self.projects[1][2], box.get_name())
        p.key("Return")
        wait_for(lambda: "提示：" not in p.open_captions(), "the notice to close")
        # Refreshes while the share hangs hold no more threads than the
        # checks may.
        before = self.threads()
        for _ in range(10):
            p.click("更新列表")
            wait_for(lambda: all(self.description(k) == "无法访问" for k in (1, 2, 3)),
                     "the projects on the share greyed again")
        self.assertLessEqual(self.threads() - before, CHECK_THREADS)
        # The program ends at once, its window with it.
        began = time.monotonic()
        p.click("按钮3")
        wait_for(lambda: p._xid("Quillory.*") is None, "the main window to go", timeout=5)
        wait_for(lambda: p.process.poll() is not None, "the program to end", timeout=5)
        self.assertLess(time.monotonic() - began, 2.0)
        self.assertEqual(p.process.returncode, 0)


if __name__ == "__main__":
    main()
