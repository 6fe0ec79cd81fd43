#!/usr/bin/python3
"""The real Quillory under the user's GTK theme: the default one, its dark
variant and the high-contrast one.

Under each theme the program starts with three projects and the user selects
one; then the screen's pixels are read. The text of every button, label, edit
box and list item, the selected one too, must stand out from its background
by a WCAG contrast ratio of at least 4.5:1; the window and its boxes have the
backgrounds the theme gives any GTK window and edit box. While the delete
warning shows, its question stays red and the main window behind it stays
legible. An item whose path is gone is drawn dim, yet readable. A theme that
the desktop switches to while the program runs recolours it at once.
Run it inside its own D-Bus session: dbus-run-session -- theme_e2e.py EXE

With QUILLORY_SCREENSHOTS naming a folder, the main window under each theme
is saved there as a PNG.
"""

import collections
import os
import shutil
import subprocess
import sys
import tempfile
import types

import harness
from harness import SCREEN, Atspi, ProgramTest, descendants, main, wait_for
from harness import setUpModule, tearDownModule  # noqa: F401  (unittest calls them)

# Paths relative to the catalogue's folder, where the test makes them.
PROJECTS = [
    ("甲骨文研究", "关于甲骨文的资料整理，包括拓片、释文和相关论文。", "资料/甲骨文"),
    ("乙方合同", "合同草稿与往来邮件", "合同/乙方"),
    ("丙午年计划", "年度计划", "计划/丙午"),
]
NAMES = [name for name, _, _ in PROJECTS]
READABLE = 4.5

KINDS = {Atspi.Role.PUSH_BUTTON: "button", Atspi.Role.LABEL: "label",
         Atspi.Role.TEXT: "edit box", Atspi.Role.ENTRY: "edit box",
         Atspi.Role.TABLE: "list box", Atspi.Role.TREE_TABLE: "list box"}

# What the theme paints a plain GTK window and edit box with, asked of GTK
# itself in a process of its own under the same theme.
THEME_BACKGROUNDS = """
import gi
gi.require_version("Gtk", "3.0")
from gi.repository import Gtk
def background(widget):
    c = widget.get_style_context().get_background_color(Gtk.StateFlags.NORMAL)
    return " ".join(str(round(v * 255)) for v in (c.red, c.green, c.blue))
window, entry = Gtk.Window(), Gtk.Entry()
window.add(entry)
print(background(window))
print(background(entry))
"""


def luminance(rgb):
    """The WCAG relative luminance of an 8-bit sRGB colour."""
    def linear(v):
        v /= 255
        return v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4
    r, g, b = (linear(v) for v in rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    dark, light = sorted((luminance(a), luminance(b)))
    return (light + 0.05) / (dark + 0.05)


class Screen:
    """The virtual screen's pixels at one moment."""

    def __init__(self, env):
        self.rgb = subprocess.run(["import", "-window", "root", "-depth", "8", "rgb:-"], env=env,
                                  capture_output=True, check=True).stdout

    def pixels(self, box, inset=2):
        """The pixels of a screen box (x, y, width, height), less a margin
        where frames and borders lie."""
        x, y, w, h = box
        out = []
        for row in range(max(y + inset, 0), min(y + h - inset, SCREEN[1])):
            start = (row * SCREEN[0] + max(x + inset, 0)) * 3
            end = (row * SCREEN[0] + min(x + w - inset, SCREEN[0])) * 3
            line = self.rgb[start:end]
            out.extend(tuple(line[i:i + 3]) for i in range(0, len(line), 3))
        return out

    def text(self, box):
        """The background of the box (its commonest colour), the ink of its
        text (the pixel that stands out most from it) and their contrast."""
        pixels = self.pixels(box)
        if not pixels:
            raise AssertionError("nothing to measure in %s" % (box,))
        background = collections.Counter(pixels).most_common(1)[0][0]
        ink = max(pixels, key=lambda p: contrast(p, background))
        return background, ink, contrast(ink, background)


def extents(node):
    e = node.get_component_iface().get_extents(Atspi.CoordType.SCREEN)
    return (e.x, e.y, e.width, e.height)


def controls(window):
    """Each control of the window, by its name: its kind and accessible."""
    found = {}
    for node in descendants(window.accessible):
        name = node.get_accessible_id()
        if name and node.get_role() in KINDS:
            found[name] = (KINDS[node.get_role()], node)
    return found


def rows(table):
    """The list's cells: (name, selected, accessible)."""
    out = []
    for i in range(table.get_child_count()):
        cell = table.get_child_at_index(i)
        if cell.get_role() == Atspi.Role.TABLE_CELL:
            out.append((cell.get_name(), harness.has_state(cell, Atspi.StateType.SELECTED), cell))
    return out


class Measuring:
    """A test of the program under a theme, measuring what the screen shows."""

    theme = None
    projects = PROJECTS

    def start(self, **env):
        """Starts the program with env added to the screen's environment
        (None removes a variable)."""
        real = harness.SCREEN_SESSION
        changed = dict(real.env, **env)
        for name in [name for name, value in changed.items() if value is None]:
            del changed[name]
        harness.SCREEN_SESSION = types.SimpleNamespace(env=changed, keymap=real.keymap)
        try:
            ProgramTest.setUp(self)
        finally:
            harness.SCREEN_SESSION = real
        self.lowest = {}

    def write_catalogue(self, data):
        # Every project's folder is there when the program starts.
        for _, _, path in PROJECTS:
            os.makedirs(os.path.join(self.folder, path), exist_ok=True)
        super().write_catalogue(data)

    def measure(self, window, skip=(), only=None):
        """The text of every control of the window (or of those named in
        only) against its background: {(kind, what): (background, ink,
        ratio)}. A list gives one figure for each item, its selected one as
        its own kind."""
        screen = Screen(self.program.env)
        figures = {}
        for name, (kind, node) in controls(window).items():
            if name in skip or (only is not None and name not in only):
                continue
            if kind != "list box":
                figures[(kind, name)] = screen.text(extents(node))
                continue
            for item, selected, cell in rows(node):
                figures[("selected item" if selected else kind, item)] = \
                    screen.text(extents(cell))
        return figures

    def assert_readable(self, window, what, skip=(), only=None):
        """Waits until every text of the window reads against its
        background; returns the figures."""
        def unreadable(figures):
            return {k: round(v[2], 2) for k, v in figures.items() if v[2] < READABLE}
        figures = {}

        def readable():
            figures.update(self.measure(window, skip, only))
            return not unreadable(figures)
        wait_for(readable, "%s to read at %s:1 at least" % (what, READABLE),
                 seen=lambda: unreadable(figures))
        for (kind, _), (_, _, ratio) in figures.items():
            self.lowest[kind] = min(ratio, self.lowest.get(kind, ratio))
        return figures

    def theme_backgrounds(self):
        """The backgrounds the theme gives a plain GTK window and edit box."""
        env = dict(self.program.env, GTK_THEME=self.theme)
        out = subprocess.run([sys.executable, "-W", "ignore", "-c", THEME_BACKGROUNDS], env=env,
                             capture_output=True, text=True, check=True).stdout.split("\n")
        return [tuple(int(v) for v in line.split()) for line in out[:2]]

    def select(self, row):
        p = self.program
        p.click_at(*p.screen_centre(p.item(NAMES[row])))
        p.wait_text("简介", PROJECTS[row][1])

    def backgrounds(self):
        """The backgrounds of the window and of its edit box 路径 as shown."""
        screen = Screen(self.program.env)
        return [screen.text(extents(self.program.control(name)))[0] for name in ("标签1", "路径")]


class ThemeChecks(Measuring):
    """The checks under one theme; each subclass names its theme."""

    screenshot_name = None

    def setUp(self):
        self.start(GTK_THEME=self.theme)

    def test_every_text_reads_against_the_theme(self):
        p = self.program
        self.select(1)
        figures = self.assert_readable(p, "the main window under " + self.theme)
        kinds = collections.Counter(kind for kind, _ in figures)
        self.assertEqual(kinds, {"button": 6, "label": 5, "edit box": 2, "list box": 2,
                                 "selected item": 1})
        folder = os.environ.get("QUILLORY_SCREENSHOTS")
        if folder:
            p.screenshot(os.path.join(folder, self.screenshot_name))

        # The window and its boxes have the theme's own backgrounds.
        window, box = self.theme_backgrounds()
        for (kind, name), (background, _, _) in figures.items():
            if kind == "label":
                self.assertEqual(background, window, name)
            elif kind in ("edit box", "list box"):
                self.assertEqual(background, box, name)

        # The delete warning: its question red on the theme's background, the
        # rest legible, and so is the main window it disables.
        p.click("删除项目")
        warning = p.window("警告！！！")
        warning.wait_text("要删除的项目名", NAMES[1])
        self.assert_readable(warning, "the delete warning under " + self.theme,
                             skip=("标签1",))
        question = Screen(p.env).text(extents(warning.control("标签1")))
        self.assertEqual(question[0], window)
        red, green, blue = question[1]
        self.assertTrue(red >= 200 and green <= 60 and blue <= 60,
                        "the question is drawn in %s under %s" % (question[1], self.theme))
        self.assertFalse(p.sensitive())
        # Its list lies clear of the warning.
        self.assert_readable(p, "the main window's list under the warning", only=("列表框1",))
        warning.click("按钮2")
        p.wait_closed(warning)
        wait_for(p.sensitive, "the main window to take input again")

        # A project whose folder is gone is dim, yet readable.
        shutil.rmtree(os.path.join(self.folder, PROJECTS[2][2]))
        p.click("更新列表")
        screen = {}

        def dim():
            screen["figures"] = self.measure(p)
            plain = screen["figures"][("list box", NAMES[0])][2]
            return screen["figures"][("list box", NAMES[2])][2] < plain / 2
        wait_for(dim, "the project without its folder to be dim under " + self.theme,
                 seen=lambda: {k[1]: round(v[2], 2) for k, v in screen["figures"].items()
                               if k[0] == "list box"})
        grey = screen["figures"][("list box", NAMES[2])]
        self.assertGreaterEqual(grey[2], READABLE, grey)
        self.lowest["dim item"] = grey[2]

        sys.stderr.write("%s: lowest contrast %s\n" % (self.theme, ", ".join(
            "%s %.2f" % (kind, ratio) for kind, ratio in sorted(self.lowest.items()))))


class DefaultTheme(ThemeChecks, ProgramTest):
    theme = "Adwaita"
    screenshot_name = "main-window-light.png"


class DarkTheme(ThemeChecks, ProgramTest):
    theme = "Adwaita:dark"
    screenshot_name = "main-window-dark.png"


class HighContrastTheme(ThemeChecks, ProgramTest):
    theme = "HighContrast"
    screenshot_name = "main-window-high-contrast.png"


class SelectionWithoutFocus(Measuring, ProgramTest):
    """An edit box that the focus has left shows no selection: one control
    at a time looks focused."""

    theme = "Adwaita"

    def setUp(self):
        self.start(GTK_THEME=self.theme)

    def test_a_box_left_by_the_focus_looks_as_before_it_had_it(self):
        p = self.program
        self.select(1)
        # How the boxes look before they have had the focus.
        boxes = {name: extents(p.control(name)) for name in ("路径", "简介")}
        screen = Screen(p.env)
        plain = {name: screen.pixels(box) for name, box in boxes.items()}
        # The one-line box takes its text whole from Tab, the multi-line one
        # from Ctrl+A; the focus leaves each for a control that selects
        # nothing (a selection elsewhere would end theirs). The one-line
        # box's selection is kept, only not shown.
        for name, keys, to, back, kept in (("路径", (), "添加项目", "Tab", True),
                                           ("简介", ("ctrl+a",), "列表框1", "shift+Tab", False)):
            with self.subTest(box=name):
                p.tab_to(name)
                if keys:
                    p.key(*keys)
                selections = p.control(name).get_text_iface().get_n_selections
                wait_for(lambda: selections() == 1, "the text of %s selected" % name)
                p.tab_to(to, back)
                wait_for(lambda: Screen(p.env).pixels(boxes[name]) == plain[name],
                         "%s without the focus to look as it did before" % name)
                if kept:
                    self.assertEqual(selections(), 1)


class LiveThemeChange(Measuring, ProgramTest):
    """The desktop changes its theme while the program runs, through a
    settings daemon as desktops do: the open window follows at once."""

    theme = "HighContrastInverse"  # a dark one, where the default is light

    def setUp(self):
        # No theme forced on the program, and no settings file of the user's.
        self.config = tempfile.mkdtemp(prefix="quillory-e2e-config-")
        self.addCleanup(shutil.rmtree, self.config, ignore_errors=True)
        self.start(GTK_THEME=None, XDG_CONFIG_HOME=self.config)

    def test_a_new_theme_recolours_the_open_window(self):
        p = self.program
        self.select(1)
        self.assert_readable(p, "the main window before the change")
        self.assertGreater(luminance(self.backgrounds()[0]), 0.5)

        settings = os.path.join(self.config, "xsettingsd.conf")
        with open(settings, "w") as f:
            f.write('Net/ThemeName "%s"\n' % self.theme)
        daemon = subprocess.Popen(["xsettingsd", "-c", settings], env=p.env,
                                  stderr=subprocess.DEVNULL)
        self.addCleanup(daemon.wait)
        self.addCleanup(daemon.terminate)
        theirs = self.theme_backgrounds()
        # The new colours come in through the theme's own transitions.
        wait_for(lambda: self.backgrounds() == theirs,
                 "the window and its boxes to take the new theme's backgrounds %s" % theirs,
                 seen=self.backgrounds)
        self.assert_readable(p, "the main window after the change")


if __name__ == "__main__":
    main()
