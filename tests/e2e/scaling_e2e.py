"""The windows at the desktop's text scale, and how the desktop knows them.

A desktop asks for larger text through its settings daemon (GNOME's Large
Text sets the text resolution, as Xft.dpi does): every control's rectangle
and the window grow by that factor, rounded as Win32 rounds at the same DPI.
Each window carries the program's icon and the desktop file's name as its
class, so that a shell ties it to the program's menu entry.

Set QUILLORY_SCREENSHOTS to a folder to keep a picture of the screen at each
scale.
"""

import os
import re
import shutil
import subprocess
import tempfile
import types

import harness
from harness import Atspi, ProgramTest, main, wait_for
from harness import setUpModule, tearDownModule  # noqa: F401  (unittest calls them)

APP_ID = "org.quillory.Quillory"  # the desktop file's name, less ".desktop"
CONTROLS = ("列表框1", "简介", "路径", "添加项目", "按钮3", "标签3", "项目数", "项目数值")


def scaled(pixels, dpi):
    """A length at this DPI, the nearest pixel, halves up (MulDiv)."""
    return (pixels * dpi + 48) // 96


class Scaling(ProgramTest):

    projects = (("乙巳年札记", "每月一个文件。", "~/notes"), ("Quillory", "项目目录", "~/src"))

    def ask_for(self, dpi):
        """A settings daemon, as a desktop runs, asks for this text resolution."""
        env = harness.SCREEN_SESSION.env
        config = tempfile.mkdtemp(prefix="quillory-e2e-settings-")
        self.addCleanup(shutil.rmtree, config, ignore_errors=True)
        with open(os.path.join(config, "xsettingsd.conf"), "w") as f:
            f.write("Xft/DPI %d\n" % (dpi * 1024))
        daemon = subprocess.Popen(["xsettingsd", "-c", os.path.join(config, "xsettingsd.conf")],
                                  env=env, stderr=subprocess.DEVNULL)
        self.daemons.append(daemon)

    def start(self, dpi):
        """The program on a desktop that asks for this text resolution;
        None: no daemon, GTK's own 96 dpi."""
        self.program.close()
        env = dict(harness.SCREEN_SESSION.env)
        if dpi is not None:
            self.ask_for(dpi)
        screen = types.SimpleNamespace(env=env, keymap=harness.SCREEN_SESSION.keymap)
        self.program = harness.Program(self.folder, screen)
        return self.program

    def setUp(self):
        super().setUp()
        self.daemons = []

    def tearDown(self):
        self.stop_daemons()
        super().tearDown()

    def stop_daemons(self):
        for daemon in self.daemons:
            daemon.terminate()
            daemon.wait()
        self.daemons = []

    def boxes(self, p):
        return {name: p.box_of(name) for name in CONTROLS}

    def window_size(self, p):
        e = p.accessible.get_component_iface().get_extents(Atspi.CoordType.SCREEN)
        return (e.width, e.height)

    def test_every_rectangle_grows_by_the_text_scale(self):
        # The table's rectangles, as the program shows them at 96 dpi.
        table = self.boxes(self.program)
        client = self.window_size(self.program)
        for dpi in (120, 144, 192):
            with self.subTest(dpi=dpi):
                p = self.start(dpi)
                want = {name: tuple(scaled(v, dpi) for v in box) for name, box in table.items()}
                wait_for(lambda: self.boxes(p) == want,
                         "the controls at %d dpi to be %s" % (dpi, want),
                         seen=lambda: self.boxes(p))
                self.assertEqual(self.window_size(p), tuple(scaled(v, dpi) for v in client))
                self.keep_screenshot(p, dpi)
                self.stop_daemons()
        # Back at 96 dpi, nothing has moved.
        p = self.start(None)
        self.assertEqual(self.boxes(p), table)
        self.keep_screenshot(p, 96)

    def test_the_open_window_follows_a_new_text_scale(self):
        p = self.program
        table = self.boxes(p)
        self.ask_for(144)
        want = {name: tuple(scaled(v, 144) for v in box) for name, box in table.items()}
        wait_for(lambda: self.boxes(p) == want, "the open window to take 144 dpi",
                 seen=lambda: self.boxes(p))

    def keep_screenshot(self, p, dpi):
        folder = os.environ.get("QUILLORY_SCREENSHOTS")
        if folder:
            subprocess.run(["import", "-window", "root",
                            os.path.join(folder, "main-window-%d-dpi.png" % dpi)],
                           env=p.env, check=True)

    def test_windows_carry_the_programs_icon_and_name(self):
        p = self.program
        p.click("关于")
        about = p.window("关于")
        for window in (p, about):
            icon = subprocess.run(["xprop", "-id", window.xid, "-notype", "_NET_WM_ICON"],
                                  env=p.env, capture_output=True, text=True, check=True).stdout
            # xprop draws each image of the property under its size.
            sizes = re.findall(r"Icon \((\d+) x (\d+)\)", icon)
            self.assertTrue(sizes, "%s has no icon: %s" % (window.caption, icon.strip()))
            found = p.xdotool("search", "--pid", str(p.process.pid), "--class",
                              "^%s$" % APP_ID.replace(".", r"\."), check=False).split()
            self.assertIn(window.xid, found)


if __name__ == "__main__":
    main()
