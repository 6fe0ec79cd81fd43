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
- A project that opening would run (an executable script, a launcher) asks
  first, "取消" preset; the default applications registered for them tell
  what was launched.
- On a desktop with no file manager and no terminal, the user is told, and
  a terminal of the test's own shows where it was started and with what.
Run it inside its own D-Bus session: dbus-run-session -- reaching_projects_e2e.py EXE
"""

import os
import shutil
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


class DesktopTest(ProgramTest):
    """The program on a desktop of the test's own: a temporary home, its
    default applications, and the session bus. With_desktop false, there is
    no file manager and no application for folders, and PATH holds only the
    test's own folder of programs."""

    with_desktop = True

    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="quillory-e2e-home-")
        self.places = os.path.join(self.home, "项目")
        os.makedirs(self.places)
        self.opened = os.path.join(self.home, "opened.txt")
        self.shown = os.path.join(self.home, "shown.txt")
        self.programs = os.path.join(self.home, "bin")
        os.makedirs(self.programs)
        self.make_places()
        env = dict(harness.SCREEN_SESSION.env, HOME=self.home,
                   XDG_DATA_HOME=os.path.join(self.home, "data"),
                   XDG_CONFIG_HOME=os.path.join(self.home, "config"))
        if self.with_desktop:
            self.register_opener()
            self.file_manager = subprocess.Popen([sys.executable, "-c", FILE_MANAGER, self.shown])
            self.addCleanup(self.file_manager.wait)
            self.addCleanup(self.file_manager.terminate)
            wait_for(self.file_manager_on_bus, "the file manager on the session bus")
        else:
            # The test drives the screen with xdotool from there too.
            os.symlink(shutil.which("xdotool"), os.path.join(self.programs, "xdotool"))
            env.pop("TERMINAL", None)
            env.update(PATH=self.programs, XDG_CURRENT_DESKTOP="GNOME")
        # The program's desktop is the temporary home's.
        real_screen = harness.SCREEN_SESSION
        harness.SCREEN_SESSION = types.SimpleNamespace(env=env, keymap=real_screen.keymap)
        try:
            super().setUp()
        finally:
            harness.SCREEN_SESSION = real_screen

    def tearDown(self):
        super().tearDown()
        subprocess.run(["rm", "-rf", self.home], check=False)

    def register_opener(self):
        """A desktop entry that records what it is given, made the default for
        folders, scripts, programs and launchers."""
        applications = os.path.join(self.home, "data", "applications")
        os.makedirs(applications)
        opener = os.path.join(self.home, "opener.sh")
        with open(opener, "w") as f:
            f.write('#!/bin/sh\nprintf "%%s\\n" "$@" >> "%s"\n' % self.opened)
        os.chmod(opener, 0o755)
        types_ = ("inode/directory", "application/x-shellscript", "application/x-executable",
                  "application/x-desktop", "text/plain")
        with open(os.path.join(applications, "quillory-test-opener.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Opener\n"
                    "Exec=%s %%f\nMimeType=%s;\n" % (opener, ";".join(types_)))
        config = os.path.join(self.home, "config")
        os.makedirs(config)
        with open(os.path.join(config, "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\n" + "".join(
                "%s=quillory-test-opener.desktop\n" % t for t in types_))

    def file_manager_on_bus(self):
        out = subprocess.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
             "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
             "string:org.freedesktop.FileManager1"], capture_output=True, text=True)
        return "boolean true" in out.stdout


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

    def double_click(self, row):
        x, y = self.row_centre(row)
        self.program.xdotool("mousemove", "--sync", str(x), str(y), "click", "--repeat", "2", "1")

    def box(self, caption):
        """The message box with caption, once it shows: the window, its
        labels' text and its buttons."""
        box = self.program.window(caption)
        text = "".join(n.get_name() for n in descendants(box.accessible)
                       if n.get_role() == Atspi.Role.LABEL)
        buttons = [n for n in descendants(box.accessible) if n.get_role() == Atspi.Role.PUSH_BUTTON]
        return box, text, buttons


class ReachingProjectsEndToEnd(DesktopTest):
    def make_places(self):
        self.folders = [os.path.join(self.places, name) for name in ("甲骨文", "乙方 合同", "丙")]
        for folder in self.folders:
            os.makedirs(folder)
        self.missing = os.path.join(self.places, "已移走")
        # A script anyone may run, and a launcher: opening either would run it.
        self.script = os.path.join(self.places, "工具.sh")
        self.ran = os.path.join(self.home, "ran.txt")
        with open(self.script, "w") as f:
            f.write('#!/bin/sh\necho ran >> "%s"\n' % self.ran)
        os.chmod(self.script, 0o755)
        self.launcher = os.path.join(self.places, "启动.desktop")
        with open(self.launcher, "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Run\nExec=%s\n" % self.script)
        self.projects = [("甲骨文研究", "拓片", self.folders[0]),
                         ("乙方合同", "草稿", self.folders[1]),
                         ("丙午年计划", "计划", self.folders[2]),
                         ("丁项目", "已移走", self.missing),
                         ("工具", "脚本", self.script),
                         ("启动器", "桌面文件", self.launcher)]

    def test_a_double_click_opens_the_folder_with_the_default_application(self):
        before = self.catalogue()
        self.double_click(1)
        wait_for(lambda: harness.file_lines(self.opened) == [self.folders[1]],
                 "the default application to get the folder", seen=lambda: harness.file_lines(self.opened))
        self.assertEqual(self.catalogue(), before)

    def test_show_in_folder_asks_the_file_manager(self):
        self.choose_from_menu(2, "打开所在文件夹")
        uri = "file://" + urllib.parse.quote(self.folders[2])
        wait_for(lambda: harness.file_lines(self.shown) == ["ShowItems " + uri],
                 "ShowItems with the folder's URI", seen=lambda: harness.file_lines(self.shown))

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
        self.assertEqual(harness.file_lines(self.opened), [])

    def test_a_program_asks_first_and_runs_only_when_told(self):
        p = self.program
        for row, name, answer in ((4, "工具.sh", "Return"), (5, "启动.desktop", "Escape")):
            self.double_click(row)
            box, text, buttons = self.box("提示：")
            self.assertIn("“%s”是一个程序，打开它会运行它。确定要运行吗？" % name, text)
            self.assertEqual([b.get_name() for b in buttons], ["确定", "取消"])
            # "取消" is preset: it has the focus, and Enter presses it.
            wait_for(lambda: harness.has_state(buttons[1], Atspi.StateType.FOCUSED),
                     "取消 to have the focus")
            box.key(answer)
            p.wait_closed(box)
        # "确定" hands it to its default application, and only then: nothing
        # was handed over before.
        self.double_click(4)
        box, _, buttons = self.box("提示：")
        p.click_at(*p.screen_centre(buttons[0]))
        wait_for(lambda: harness.file_lines(self.opened) == [self.script],
                 "the script handed to its application", seen=lambda: harness.file_lines(self.opened))
        self.assertFalse(os.path.exists(self.ran))


class BareDesktopEndToEnd(DesktopTest):
    """No file manager, no application for folders, no terminal but the
    test's own."""

    with_desktop = False

    def make_places(self):
        self.place = os.path.realpath(os.path.join(self.places, 'a;b&c"d^e $(x) -n'))
        os.makedirs(self.place)
        self.projects = [("奇名", "文件夹", self.place)]

    def test_show_in_folder_with_nothing_to_show_it_says_so(self):
        self.choose_from_menu(0, "打开所在文件夹")
        _, text, _ = self.box("错误")
        self.assertEqual(text, "没有文件管理器可以打开它所在的文件夹")

    def test_a_terminal_starts_in_the_folder_or_names_what_was_tried(self):
        p = self.program
        self.choose_from_menu(0, "在终端中打开")
        box, text, buttons = self.box("错误")
        self.assertEqual(text, "找不到可以启动的终端（试过 x-terminal-emulator、xdg-terminal-exec、kgx、"
                               "gnome-terminal、xterm）")
        p.click_at(*p.screen_centre(buttons[0]))
        p.wait_closed(box)
        # A terminal of the user's, which writes where it started and with
        # which arguments: none, so nothing of the folder's name is read.
        record = os.path.join(self.home, "terminal.txt")
        xterm = os.path.join(self.programs, "xterm")
        with open(xterm, "w") as f:
            f.write('#!/bin/sh\n{ pwd -P; echo "$#"; } > "%s"\n' % record)
        os.chmod(xterm, 0o755)
        self.choose_from_menu(0, "在终端中打开")
        wait_for(lambda: harness.file_lines(record) == [self.place, "0"], "the terminal in the folder",
                 seen=lambda: harness.file_lines(record))


if __name__ == "__main__":
    main()
