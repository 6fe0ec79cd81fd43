#!/usr/bin/python3
"""Gets to projects from the real Quillory's list, through the desktop's own
mechanisms, as a user would.

- A default application for folders, registered for the test in a temporary
  XDG home, receives the folder when the user double-clicks an item.
- A file manager of the test's own on the session bus
  (org.freedesktop.FileManager1) receives ShowItems when the user chooses
  "打开所在文件夹" from the item's context menu with the mouse.
- "复制路径" puts the path on the X clipboard, read back by xclip.
- A project whose path does not exist is drawn in grey, and a screen reader
  reads why as its description.
Run it inside its own D-Bus session: dbus-run-session -- reaching_projects_e2e.py EXE
"""

import os
import subprocess
import sys
import tempfile
import textwrap
import types
import urllib.parse

import harness
from harness import Atspi, ProgramTest, catalogue_bytes, descendants, main, wait_for
from harness import setUpModule, tearDownModule  # noqa: F401  (unittest calls them)

# A file manager's D-Bus interface, served by a process of its own that
# writes each call's URIs to a file, one a line.
FILE_MANAGER = textwrap.dedent("""
    import sys
    from gi.repository import Gio, GLib
    XML = '''<node><interface name="org.freedesktop.FileManager1">
      <method name="ShowItems"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
      </interface></node>'''
    def call(connection, sender, path, interface, method, args, invocation):
        with open(sys.argv[1], "a") as out:
            out.write("%s %s\\n" % (method, " ".join(args[0])))
        invocation.return_value(None)
    def acquired(connection, name):
        connection.register_object("/org/freedesktop/FileManager1",
                                   Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0], call)
    Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.FileManager1",
                     Gio.BusNameOwnerFlags.NONE, acquired, None, None)
    GLib.MainLoop().run()
""")


class ReachingProjectsEndToEnd(ProgramTest):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="quillory-e2e-home-")
        self.places = os.path.join(self.home, "项目")
        self.folders = [os.path.join(self.places, name) for name in ("甲骨文", "乙方 合同", "丙")]
        for folder in self.folders:
            os.makedirs(folder)
        self.missing = os.path.join(self.places, "已移走")
        self.projects = [("甲骨文研究", "拓片", self.folders[0]),
                         ("乙方合同", "草稿", self.folders[1]),
                         ("丙午年计划", "计划", self.folders[2]),
                         ("丁项目", "已移走", self.missing)]
        self.opened = os.path.join(self.home, "opened.txt")
        self.shown = os.path.join(self.home, "shown.txt")
        self.register_folder_opener()
        self.file_manager = subprocess.Popen([sys.executable, "-c", FILE_MANAGER, self.shown])
        self.addCleanup(self.file_manager.wait)
        self.addCleanup(self.file_manager.terminate)
        wait_for(self.file_manager_on_bus, "the file manager on the session bus")
        # The program's desktop is the temporary home's.
        real_screen = harness.SCREEN_SESSION
        env = dict(real_screen.env, HOME=self.home,
                   XDG_DATA_HOME=os.path.join(self.home, "data"),
                   XDG_CONFIG_HOME=os.path.join(self.home, "config"))
        harness.SCREEN_SESSION = types.SimpleNamespace(env=env, keymap=real_screen.keymap)
        try:
            super().setUp()
        finally:
            harness.SCREEN_SESSION = real_screen

    def tearDown(self):
        super().tearDown()
        subprocess.run(["rm", "-rf", self.home], check=False)

    def register_folder_opener(self):
        """A desktop entry that opens folders, made the default for them."""
        applications = os.path.join(self.home, "data", "applications")
        os.makedirs(applications)
        opener = os.path.join(self.home, "opener.sh")
        with open(opener, "w") as f:
            f.write('#!/bin/sh\nprintf "%%s\\n" "$@" >> "%s"\n' % self.opened)
        os.chmod(opener, 0o755)
        with open(os.path.join(applications, "quillory-test-opener.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Folder opener\n"
                    "Exec=%s %%f\nMimeType=inode/directory;\n" % opener)
        config = os.path.join(self.home, "config")
        os.makedirs(config)
        with open(os.path.join(config, "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\ninode/directory=quillory-test-opener.desktop\n")

    def file_manager_on_bus(self):
        out = subprocess.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
             "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
             "string:org.freedesktop.FileManager1"], capture_output=True, text=True)
        return "boolean true" in out.stdout

    @staticmethod
    def lines(path):
        try:
            with open(path, encoding="utf-8") as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def write_catalogue(self, data):
        super().write_catalogue(catalogue_bytes(self.projects))

    def row_centre(self, row):
        p = self.program
        return p.screen_centre(p.item(self.projects[row][0]))

    def menu_entry(self, label):
        """The open context menu's entry labelled label, once it shows."""
        def find():
            for node in descendants(self.program.app):
                if (node.get_role() == Atspi.Role.MENU_ITEM and node.get_name() == label
                        and harness.has_state(node, Atspi.StateType.SHOWING)):
                    return node
            return None
        return wait_for(find, "the menu entry " + label)

    def choose_from_menu(self, row, label):
        p = self.program
        x, y = self.row_centre(row)
        p.xdotool("mousemove", "--sync", str(x), str(y), "click", "3")
        entry = self.menu_entry(label)
        labels = [n.get_name() for n in descendants(entry.get_parent())
                  if n.get_role() == Atspi.Role.MENU_ITEM]
        self.assertEqual(labels, ["打开", "打开所在文件夹", "复制路径", "在终端中打开"])
        p.click_at(*p.screen_centre(entry))
        p.wait_text("简介", self.projects[row][1])

    def test_a_double_click_opens_the_folder_with_the_default_application(self):
        p = self.program
        before = self.catalogue()
        x, y = self.row_centre(1)
        p.xdotool("mousemove", "--sync", str(x), str(y), "click", "--repeat", "2", "1")
        wait_for(lambda: self.lines(self.opened) == [self.folders[1]],
                 "the default application to get the folder", seen=lambda: self.lines(self.opened))
        self.assertEqual(self.catalogue(), before)

    def test_show_in_folder_asks_the_file_manager(self):
        self.choose_from_menu(2, "打开所在文件夹")
        uri = "file://" + urllib.parse.quote(self.folders[2])
        wait_for(lambda: self.lines(self.shown) == ["ShowItems " + uri],
                 "ShowItems with the folder's URI", seen=lambda: self.lines(self.shown))

    def test_copy_path_puts_it_on_the_clipboard(self):
        self.choose_from_menu(1, "复制路径")

        def clipboard():
            out = subprocess.run(["xclip", "-o", "-selection", "clipboard"],
                                 env=self.program.env, capture_output=True, timeout=5)
            return out.stdout.decode("utf-8", errors="replace")
        wait_for(lambda: clipboard() == self.folders[1], "the path on the clipboard",
                 seen=clipboard)

    def test_a_missing_path_is_grey_and_opens_nothing(self):
        p = self.program
        # Grey: the darkest pixel of its text is far lighter than a normal
        # row's, whose text is black.
        def darkest(row):
            node = p.item(self.projects[row][0])
            e = node.get_component_iface().get_extents(Atspi.CoordType.SCREEN)
            out = subprocess.run(["import", "-window", "root", "-crop",
                                  "%dx%d+%d+%d" % (e.width, e.height, e.x, e.y), "-colorspace",
                                  "Gray", "-format", "%[fx:minima]", "info:"],
                                 env=p.env, capture_output=True, text=True, check=True)
            return float(out.stdout)
        wait_for(lambda: darkest(3) > 0.3, "the missing project in grey",
                 seen=lambda: (darkest(0), darkest(3)))
        self.assertLess(darkest(0), 0.15)
        # A screen reader hears why.
        self.assertEqual(p.item(self.projects[3][0]).get_description(), "路径不存在")
        self.assertEqual(p.item(self.projects[0][0]).get_description(), "")
        # A double-click tells the user, and opens nothing.
        x, y = self.row_centre(3)
        p.xdotool("mousemove", "--sync", str(x), str(y), "click", "--repeat", "2", "1")
        box = wait_for(lambda: next((c for c in descendants(p.app)
                                     if c.get_role() == Atspi.Role.LABEL
                                     and c.get_name().startswith("路径不存在：")), None),
                       "the notice that the path does not exist")
        self.assertIn(self.missing, box.get_name())
        self.assertEqual(self.lines(self.opened), [])


if __name__ == "__main__":
    main()
