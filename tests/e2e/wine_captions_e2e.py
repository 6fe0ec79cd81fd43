#!/usr/bin/python3
"""Where a screen reader on Windows finds the real Quillory.exe's captions,
under Wine: MSAA and UI Automation name an edit box or a list box by the
label just before it in the z-order, so in every window each box must have
its caption label there; and the z-order must not change the tab order,
which walks the layout table. wine_e2e.py has the machinery (Wine sessions,
the program and our inspector), and runs this module's tests the same way:
dbus-run-session -- wine_captions_e2e.py WINE QUILLORY_EXE INSPECTOR_EXE STATE_FOLDER
"""

import wine_e2e
from harness import setUpModule, tearDownModule  # noqa: F401  (unittest calls them)
from wine_e2e import MAIN_CAPTION, PROJECTS, TABLES

# Each window's boxes and the labels that caption them; its other controls
# are buttons and labels.
CAPTIONS = {
    MAIN_CAPTION: {"列表框1": "标签3", "简介": "标签1", "路径": "标签2"},
    "添加项目": {"新项目名": "标签1", "新项目简介": "标签2", "新项目路径": "标签3"},
    "修改项目": {"编辑框1": "修改前项目名", "编辑框2": "修改前项目简介", "编辑框3": "修改前路径",
             "编辑框6": "修改后项目名", "编辑框5": "修改后项目简介", "编辑框4": "修改后路径"},
}
BOXES = ("edit", "listbox")


class CaptionsUnderWine(wine_e2e.WineTest):
    code_page = 936

    def assert_captioned(self, caption):
        """Each box of the window has its caption label just before it in
        the z-order."""
        view = self.program.window(caption)
        boxes = {view.name(i): c for i, c in view.controls.items()
                 if c["className"].lower() in BOXES}
        captions = CAPTIONS.get(caption, {})
        self.assertEqual(sorted(boxes), sorted(captions), caption)
        for name, box in boxes.items():
            previous = box["previous"]
            self.assertEqual(view.name(previous) if previous is not None else None, captions[name],
                             "before %s in %s" % (name, caption))
            self.assertEqual(view.controls[previous]["className"].lower(), "static")

    def assert_tabs_in_table_order(self, caption):
        """Tab from the first tab stop walks every other one in table order,
        and wraps."""
        p = self.program
        view = p.window(caption)
        stops = [name for name in TABLES[caption]
                 if view.control(name)["className"].lower() != "static"]
        p.window(caption, lambda v: v.focused() == stops[0], "the focus on " + stops[0])
        for i in range(1, len(stops) + 1):
            want = stops[i % len(stops)]
            before = p.window(caption).focused()
            p.key(caption, "Tab")
            p.window(caption, lambda v: v.focused() == want,
                     "Tab from %s to %s in %s" % (before, want, caption))

    def check(self, caption):
        self.assert_captioned(caption)
        view = self.program.window(caption)
        if any(view.control(name)["className"].lower() != "static" for name in TABLES[caption]):
            self.assert_tabs_in_table_order(caption)

    def test_main_and_about_windows(self):
        self.check(MAIN_CAPTION)
        self.open_window("关于", "关于")
        self.check("关于")

    def test_add_window_and_its_prompt(self):
        self.open_window("添加项目", "添加项目")
        self.check("添加项目")
        self.program.type("添加项目", "新项目名", "Rubbings")
        self.program.click("添加项目", "按钮1")
        self.check("提示：")

    def test_modify_window_and_its_prompt(self):
        self.select(0)
        self.open_window("修改项目", "修改项目")
        self.check("修改项目")
        self.program.click("修改项目", "按钮1")
        self.check("提示：")

    def test_delete_warning_and_its_prompt(self):
        self.select(0)
        warning = self.open_window("删除项目", "警告！！！")
        self.assertEqual(warning.text("要删除的项目名"), PROJECTS[0][0])
        self.check("警告！！！")
        self.program.click("警告！！！", "按钮1")
        self.check("提示：")


if __name__ == "__main__":
    wine_e2e.main()
