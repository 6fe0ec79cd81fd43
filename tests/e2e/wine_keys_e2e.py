#!/usr/bin/python3
"""The window rules' keys in the real Quillory.exe under Wine, pressed as a
user presses them: the list's Enter and context-menu keys, with and without
a selected item, and an Escape held down. wine_e2e.py has the machinery
(Wine sessions, the program and our inspector), and runs this module's
tests the same way:
dbus-run-session -- wine_keys_e2e.py WINE QUILLORY_EXE INSPECTOR_EXE STATE_FOLDER
"""

import time

import wine_e2e
from harness import setUpModule, tearDownModule, wait_for  # noqa: F401  (unittest calls them)
from window_keys_e2e import auto_repeat
from wine_e2e import MAIN_CAPTION, PROJECTS

MENU_CLASS = "#32768"  # the system's class of a pop-up menu


class WindowKeysUnderWine(wine_e2e.WineTest):
    """The catalogue's paths lie on a drive Wine does not have: activating a
    project tells the user so, and opens nothing."""

    code_page = 936

    def classes(self):
        return [view.data["className"] for view in self.program.windows()]

    def round_trip(self):
        """Waits until the program has handled the keys before: Tab moves
        the main window's focus on."""
        before = self.program.main().focused()
        self.program.key(MAIN_CAPTION, "Tab")
        self.program.main(lambda view: view.focused() not in (before, None),
                          "the focus to leave %s" % before)

    def test_enter_activates_the_selected_item(self):
        p = self.program
        p.key(MAIN_CAPTION, "Return")  # nothing selected: nothing happens
        self.round_trip()
        self.assertEqual(p.captions(), [MAIN_CAPTION])
        self.select(0)
        p.key(MAIN_CAPTION, "Return")
        notice = p.window("提示：", ready=False)
        self.assertIn("路径不存在", " ".join(c["text"] for c in notice.controls.values()))
        self.assertEqual(self.catalogue(), wine_e2e.catalogue_bytes(PROJECTS))

    def test_the_menu_keys_open_the_selected_items_menu(self):
        p = self.program
        p.key(MAIN_CAPTION, "shift+F10", "Menu")  # nothing selected: no menu
        self.round_trip()
        self.assertNotIn(MENU_CLASS, self.classes())
        self.select(1)
        for keys in ("shift+F10", "Menu"):
            p.key(MAIN_CAPTION, keys)
            wait_for(lambda: MENU_CLASS in self.classes(), "the item's menu after " + keys,
                     seen=self.classes)
            p.xdotool("key", "Escape")  # closes the menu, not the window
            wait_for(lambda: MENU_CLASS not in self.classes(), "the menu to close",
                     seen=self.classes)
        self.main = p.main()
        self.assertEqual(self.main.control("列表框1")["selection"], 1)

    def test_a_held_escape_closes_one_window(self):
        p = self.program
        p.click(MAIN_CAPTION, "关于")
        p.window("关于")
        p.keyboard_to("关于")
        delay, interval = auto_repeat(p.env["DISPLAY"])
        p.xdotool("keydown", "Escape")
        try:
            p.wait_closed("关于")
            # Held on while the key repeats a few times on the main window.
            time.sleep(delay + 5 * interval)
        finally:
            p.xdotool("keyup", "Escape")
        self.round_trip()
        self.assertIsNone(p.process.poll())


if __name__ == "__main__":
    wine_e2e.main()
