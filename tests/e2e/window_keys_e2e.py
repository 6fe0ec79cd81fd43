#!/usr/bin/python3
"""The window rules' keys in the real Quillory, pressed as a user presses
them: the list's Enter and context-menu keys, Enter on a list with nothing
selected, an Escape held down, and the keys an input method takes. What the windows show is read through
the accessibility bus; harness.py has the machinery.
Run it inside its own D-Bus session: dbus-run-session -- window_keys_e2e.py EXE
"""

import ctypes
import ctypes.util
import time

import harness
from harness import Atspi, ProgramTest, descendants, main, wait_for
from harness import setUpModule, tearDownModule  # noqa: F401  (unittest calls them)

# No folder of these exists: activating one tells the user so, and opens nothing.
PROJECTS = [
    ("甲骨文研究", "拓片与释文", "/nonexistent/quillory/甲骨文"),
    ("乙方合同", "合同草稿", "/nonexistent/quillory/乙方"),
]
MENU = ["打开", "打开所在文件夹", "复制路径", "在终端中打开"]


def auto_repeat(display):
    """The X server's auto-repeat delay and interval, in seconds."""
    x = ctypes.CDLL(ctypes.util.find_library("X11"))
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XkbGetAutoRepeatRate.argtypes = [ctypes.c_void_p, ctypes.c_uint,
                                       ctypes.POINTER(ctypes.c_uint), ctypes.POINTER(ctypes.c_uint)]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    d = x.XOpenDisplay(display.encode())
    delay, interval = ctypes.c_uint(), ctypes.c_uint()
    core_keyboard = 0x100
    ok = x.XkbGetAutoRepeatRate(d, core_keyboard, ctypes.byref(delay), ctypes.byref(interval))
    x.XCloseDisplay(d)
    if not ok:
        raise AssertionError("the X server reports no auto-repeat rate")
    return delay.value / 1000, interval.value / 1000


class WindowKeysEndToEnd(ProgramTest):
    projects = PROJECTS

    def showing_menu_entries(self):
        return [n.get_name() for n in descendants(self.program.app)
                if n.get_role() == Atspi.Role.MENU_ITEM
                and harness.has_state(n, Atspi.StateType.SHOWING)]

    def highlighted_entries(self):
        return [n.get_name() for n in descendants(self.program.app)
                if n.get_role() == Atspi.Role.MENU_ITEM
                and harness.has_state(n, Atspi.StateType.SHOWING)
                and harness.has_state(n, Atspi.StateType.SELECTED)]

    def round_trip(self):
        """Waits until the program has handled the keys before: Tab moves
        the main window's focus on."""
        p = self.program
        before = p.focused()
        p.key("Tab")
        wait_for(lambda: p.focused() not in (before, None), "the focus to leave %s" % before)

    def select_first(self):
        p = self.program
        p.key("Down")
        p.wait_text("简介", PROJECTS[0][1])

    def test_enter_on_the_list_with_nothing_selected_does_nothing(self):
        p = self.program
        self.assertEqual(p.focused(), "列表框1")
        p.key("Return", "KP_Enter")
        self.round_trip()
        self.assertEqual(p.selected_rows(), 0)
        self.assertEqual(p.text_of("简介"), "")
        self.assertEqual(p.open_captions(), [p.caption])

    def test_enter_on_the_selected_item_activates_it(self):
        p = self.program
        self.select_first()
        p.key("Return")
        box = wait_for(lambda: next((c for c in descendants(p.app)
                                     if c.get_role() == Atspi.Role.LABEL
                                     and c.get_name().startswith("路径不存在：")), None),
                       "the notice that the path does not exist")
        self.assertIn(PROJECTS[0][2], box.get_name())

    def test_the_menu_keys_open_the_selected_items_menu(self):
        p = self.program
        # Nothing selected: no menu.
        p.key("shift+F10", "Menu")
        self.round_trip()
        self.assertEqual(self.showing_menu_entries(), [])
        p.key("shift+Tab")
        p.wait_focus("列表框1")

        self.select_first()
        for keys in ("shift+F10", "Menu"):
            p.key(keys)
            wait_for(lambda: self.showing_menu_entries() == MENU, "the item's menu after " + keys,
                     seen=self.showing_menu_entries)
            # Its first entry is highlighted, ready for Enter or the arrows.
            wait_for(lambda: self.highlighted_entries() == MENU[:1],
                     "the first entry highlighted after " + keys, seen=self.highlighted_entries)
            # Escape closes the menu, not the window under it.
            p.xdotool("key", "Escape")
            wait_for(lambda: self.showing_menu_entries() == [], "the menu to close")
            p.wait_text("简介", PROJECTS[0][1])
        self.assertIsNone(p.process.poll())
        self.assertEqual(p.selected_rows(), 1)

    def test_an_input_method_has_the_keys_first_while_it_composes(self):
        """GTK's own input method (Ctrl+Shift+U, then a character's code):
        Enter ends the composing, Escape cancels it; neither closes the window
        nor does what it would do outside the composing."""
        p = self.program
        p.click("添加项目")
        add = p.window("添加项目")
        add.wait_focus("新项目名")
        add.key("ctrl+shift+u", "4", "e", "2", "d", "Return")
        add.wait_text("新项目名", "中")
        add.key("ctrl+shift+u", "4", "e", "Escape")
        add.key("Tab")
        add.wait_focus("新项目简介")
        self.assertTrue(add.showing())
        self.assertEqual(add.text_of("新项目名"), "中")
        self.assertEqual(p.open_captions(), [p.caption, "添加项目"])

    def test_a_held_escape_closes_one_window(self):
        p = self.program
        p.click("关于")
        about = p.window("关于")
        delay, interval = auto_repeat(p.env["DISPLAY"])
        p.xdotool("keydown", "Escape")
        try:
            p.wait_closed(about)
            # Held on while the key repeats a few times on the main window.
            time.sleep(delay + 5 * interval)
        finally:
            p.xdotool("keyup", "Escape")
        self.round_trip()
        self.assertIsNone(p.process.poll())
        self.assertTrue(p.sensitive())


if __name__ == "__main__":
    main()
