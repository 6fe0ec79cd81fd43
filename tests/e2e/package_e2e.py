#!/usr/bin/python3
"""Checks the Debian package as a desktop sees it, and the program installed
from it as a user starts it.

The package is unpacked into a temporary root, whose usr/ is then made
read-only as an installed /usr is. Its desktop entry and AppStream file are
validated with the desktop's own tools; the installed program is started from
usr/bin by the user running this script, an unprivileged one, with a fresh
temporary home, and must keep its catalogue in that user's data folder.
Run by root, it checks instead that the installed program, started by root
from a system folder, keeps root's catalogue in root's data folder too, and
leaves the system folder as it was. harness.py has the screen and the reader
of the live widgets. package_e2e.sh runs it both ways, each in its own D-Bus
session: package_e2e.sh DEB APP_ID VERSION
"""

import configparser
import os
import shutil
import stat
import struct
import subprocess
import sys
import tempfile
import types
import unittest
import xml.etree.ElementTree as ElementTree

import harness
from harness import catalogue_bytes, wait_for

DEB = APP_ID = VERSION = None  # from the command line
ROOT = None  # the unpacked package
CATALOGUE = "配置信息.ini"
# Where root's run installs the program: a system folder, covered for that
# run by a file system of its own in a mount namespace that package_e2e.sh
# made for it, so that nothing lands in the real one.
SYSTEM_BIN = "/usr/local/bin"


def setUpModule():
    if os.geteuid() == 0 and os.environ.get("QUILLORY_PRIVATE_MOUNTS") != "1":
        raise RuntimeError("run it through package_e2e.sh: root writes into any folder")
    global ROOT
    ROOT = tempfile.mkdtemp(prefix="quillory-package-")
    subprocess.run(["dpkg-deb", "--extract", DEB, ROOT], check=True)
    # As installed: nobody but root writes into /usr.
    for folder, _, files in os.walk(os.path.join(ROOT, "usr")):
        for name in [folder] + [os.path.join(folder, f) for f in files]:
            os.chmod(name, os.stat(name).st_mode & ~0o222)
    harness.setUpModule()


def tearDownModule():
    harness.tearDownModule()
    for folder, _, _ in os.walk(ROOT):
        os.chmod(folder, 0o755)
    shutil.rmtree(ROOT, ignore_errors=True)


def installed(*parts):
    return os.path.join(ROOT, "usr", *parts)


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n", path + " is no PNG"
    return struct.unpack(">II", head[16:24])


def desktop_entry():
    entry = configparser.ConfigParser(interpolation=None, strict=True)
    entry.optionxform = str  # keys keep their case
    entry.read(installed("share", "applications", APP_ID + ".desktop"), encoding="utf-8")
    return entry["Desktop Entry"]


class PackageContents(unittest.TestCase):

    def test_control_fields(self):
        fields = subprocess.run(["dpkg-deb", "--field", DEB, "Package", "Version", "Depends"],
                                check=True, capture_output=True, text=True).stdout
        values = dict(line.split(": ", 1) for line in fields.splitlines())
        self.assertEqual(values["Package"], "quillory")
        self.assertEqual(values["Version"], VERSION)
        self.assertEqual(os.path.basename(DEB).split("_")[1], VERSION)
        # Found by dpkg-shlibdeps from what the executable links.
        depends = [d.split()[0] for d in values["Depends"].split(", ")]
        for library in ("libgtk-3-0", "libglib2.0-0", "libc6", "libstdc++6"):
            self.assertIn(library, depends)

    def test_files(self):
        program = installed("bin", "quillory")
        self.assertTrue(os.access(program, os.X_OK))
        with open(program, "rb") as f:
            self.assertEqual(f.read(4), b"\x7fELF")
        hicolor = installed("share", "icons", "hicolor")
        self.assertEqual(png_size(os.path.join(hicolor, "48x48", "apps", APP_ID + ".png")),
                         (48, 48))
        self.assertEqual(png_size(os.path.join(hicolor, "256x256", "apps", APP_ID + ".png")),
                         (256, 256))
        svg = ElementTree.parse(os.path.join(hicolor, "scalable", "apps", APP_ID + ".svg"))
        self.assertEqual(svg.getroot().tag, "{http://www.w3.org/2000/svg}svg")

    def test_desktop_entry(self):
        path = installed("share", "applications", APP_ID + ".desktop")
        checked = subprocess.run(["desktop-file-validate", path], capture_output=True, text=True)
        # It fails on errors, and only prints what it merely warns of.
        self.assertEqual((checked.returncode, checked.stdout + checked.stderr), (0, ""))
        entry = desktop_entry()
        self.assertEqual(entry["Type"], "Application")
        self.assertEqual(entry["Name"], "Quillory")
        self.assertIn("项目", entry["Name[zh_CN]"])
        self.assertIn("项目", entry["Comment[zh_CN]"])
        self.assertEqual(entry["Categories"], "Utility;")
        self.assertEqual(entry["Icon"], APP_ID)
        self.assertTrue(os.access(installed("bin", entry["Exec"].split()[0]), os.X_OK))

    def test_metainfo(self):
        path = installed("share", "metainfo", APP_ID + ".metainfo.xml")
        for command in (["validate", path], ["validate-tree", ROOT]):
            checked = subprocess.run(["appstreamcli", *command, "--no-net"], capture_output=True,
                                     text=True)
            self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
        component = ElementTree.parse(path).getroot()
        lang = "{http://www.w3.org/XML/1998/namespace}lang"
        self.assertEqual(component.findtext("id"), APP_ID)
        self.assertEqual(component.find("launchable").text, APP_ID + ".desktop")
        summaries = {s.get(lang): s.text for s in component.findall("summary")}
        self.assertIn("项目", summaries["zh_CN"])
        image = component.find("screenshots/screenshot[@type='default']/image")
        self.assertTrue(image.text.startswith("https://"), image.text)
        self.assertEqual(component.find("releases/release").get("version"), VERSION)


class InstalledProgram(unittest.TestCase):
    """The program from usr/bin, which its user cannot write into."""

    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="quillory-home-")
        self.addCleanup(shutil.rmtree, self.home, ignore_errors=True)
        self.data = os.path.join(self.home, ".local", "share", "quillory")

    def start(self, **environment):
        shared = harness.SCREEN_SESSION
        env = dict(shared.env, HOME=self.home)
        env.pop("XDG_DATA_HOME", None)
        env.update(environment)
        screen = types.SimpleNamespace(env=env, keymap=shared.keymap)
        program = harness.Program(installed("bin"), screen)
        self.addCleanup(program.close)
        return program

    def catalogue(self):
        with open(os.path.join(self.data, CATALOGUE), "rb") as f:
            return f.read()

    def test_keeps_the_catalogue_in_the_users_data_folder(self):
        p = self.start()
        wait_for(lambda: p.text_of("项目数值") == "0", "the count of an empty catalogue")
        self.assertEqual(p.items(), [])
        # Made at the start, private to the user; nothing beside the program.
        self.assertEqual(self.catalogue(), catalogue_bytes([]))
        self.assertEqual(stat.S_IMODE(os.stat(self.data).st_mode), 0o700)
        self.assertEqual(os.listdir(installed("bin")), ["quillory"])
        # The desktop entry names the window's class, which is the desktop
        # file's own name.
        self.assertEqual(desktop_entry()["StartupWMClass"], APP_ID)
        found = p.xdotool("search", "--pid", str(p.process.pid), "--class",
                          "^%s$" % desktop_entry()["StartupWMClass"], check=False).split()
        self.assertIn(p.xid, found)

        p.click("添加项目")
        add = p.window("添加项目")
        new = ("乙巳年札记", "Notes, one file a month.", "~/notes")
        for box, text in zip(["新项目名", "新项目简介", "新项目路径"], new):
            add.click(box)
            add.wait_focus(box)
            add.type(text)
            add.wait_text(box, text)
        add.click("按钮1")
        prompt = p.window("提示：")
        self.assertEqual(prompt.text_of("标签1"), "添加成功")
        self.assertEqual(self.catalogue(), catalogue_bytes([new]))
        prompt.click("按钮1")
        p.wait_closed(prompt)
        add.click("按钮2")
        p.wait_closed(add)
        wait_for(lambda: p.items() == [new[0]], "the list to show the new project",
                 seen=p.items)
        p.key("Escape")
        self.assertEqual(p.process.wait(timeout=10), 0)
        # The lock lies beside the catalogue in use; no temporary file is left.
        self.assertEqual(sorted(os.listdir(self.data)), [CATALOGUE, CATALOGUE + ".lock"])
        self.assertEqual(os.listdir(installed("bin")), ["quillory"])

    def test_follows_xdg_data_home(self):
        elsewhere = os.path.join(self.home, "data")
        p = self.start(XDG_DATA_HOME=elsewhere)
        wait_for(lambda: p.text_of("项目数值") == "0", "the count of an empty catalogue")
        with open(os.path.join(elsewhere, "quillory", CATALOGUE), "rb") as f:
            self.assertEqual(f.read(), catalogue_bytes([]))
        self.assertFalse(os.path.exists(self.data))
        p.key("Escape")
        self.assertEqual(p.process.wait(timeout=10), 0)


class RunByRoot(unittest.TestCase):
    """The installed program in a system folder, started by root, who could
    write there: the catalogue is root's own, in root's data folder, and one
    that an earlier run left beside the program is neither used nor changed."""

    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="quillory-root-home-")
        self.addCleanup(shutil.rmtree, self.home, ignore_errors=True)
        subprocess.run(["mount", "-t", "tmpfs", "-o", "mode=755", "quillory-e2e", SYSTEM_BIN],
                       check=True)
        self.addCleanup(subprocess.run, ["umount", SYSTEM_BIN], check=True)
        shutil.copy2(installed("bin", "quillory"), SYSTEM_BIN)

    def test_keeps_roots_catalogue_in_roots_data_folder(self):
        left = catalogue_bytes([("根留下的", "earlier run", "/root")])
        with open(os.path.join(SYSTEM_BIN, CATALOGUE), "wb") as f:
            f.write(left)
        shared = harness.SCREEN_SESSION
        env = dict(shared.env, HOME=self.home)
        env.pop("XDG_DATA_HOME", None)
        p = harness.Program(SYSTEM_BIN, types.SimpleNamespace(env=env, keymap=shared.keymap))
        self.addCleanup(p.close)
        wait_for(lambda: p.text_of("项目数值") == "0", "the count of an empty catalogue")
        self.assertEqual(p.items(), [])
        data = os.path.join(self.home, ".local", "share", "quillory")
        with open(os.path.join(data, CATALOGUE), "rb") as f:
            self.assertEqual(f.read(), catalogue_bytes([]))
        p.key("Escape")
        self.assertEqual(p.process.wait(timeout=10), 0)
        self.assertEqual(sorted(os.listdir(SYSTEM_BIN)), sorted(["quillory", CATALOGUE]))
        with open(os.path.join(SYSTEM_BIN, CATALOGUE), "rb") as f:
            self.assertEqual(f.read(), left)


def main():
    global DEB, APP_ID, VERSION
    DEB, APP_ID, VERSION = os.path.abspath(sys.argv[1]), sys.argv[2], sys.argv[3]
    del sys.argv[1:4]
    # Root runs its own class only; anyone else every other.
    if os.geteuid() == 0:
        sys.argv[1:] = ["RunByRoot"]
    else:
        sys.argv[1:] = ["PackageContents", "InstalledProgram"]
    unittest.main(module="__main__")


if __name__ == "__main__":
    main()
