#!/usr/bin/python3
"""Drives the real Quillory with texts too long to show whole, and with a
catalogue that is a folder, as a user would.

A control shows the head of a long text and "…" where it is cut, opens at
once, and the text stays whole in the file. A message box names the file by
its path as it is, and its button says "确定". What the windows show is read
through AT-SPI; harness.py has the machinery.
Run it inside its own D-Bus session: dbus-run-session -- long_texts_e2e.py EXE

With QUILLORY_SCREENSHOTS naming a folder, the screen is saved there as a PNG
while it shows a long text or the message box.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import harness
from harness import ProgramTest, catalogue_bytes, chinese, descendants, main, wait_for
from harness import setUpModule, tearDownModule  # noqa: F401  (unittest calls them)
from gi.repository import Atspi


LONG_NAME = chinese(20000)
LONG_BRIEF = chinese(1000, 11) * 2500  # 2,500,000 characters: 5 MB in GBK
PROJECTS = [
    ("甲骨文研究", "关于甲骨文的资料整理。", "D:\\资料\\甲骨文"),
    (LONG_NAME, LONG_BRIEF, "D:\\资料\\长"),
    ("丙午年计划", "年度计划", "/home/user/计划"),
]
# Long enough to make a list row wider than an X window can be.
WIDE_NAME = chinese(3000, 13)


def screenshot(env, name):
    folder = os.environ.get("QUILLORY_SCREENSHOTS")
    if folder:
        subprocess.run(["import", "-window", "root", os.path.join(folder, name)], env=env,
                       check=True)


class LongTexts(ProgramTest):
    def assert_cut(self, shown, whole):
        """shown is the head of whole and "…": cut, and short enough to lay
        out at once."""
        self.assertTrue(shown.endswith("…"), shown[-20:])
        self.assertTrue(whole.startswith(shown[:-1]))
        self.assertLess(len(shown), min(len(whole), 10000))

    def long_item(self):
        """The list's cell that shows the head of LONG_NAME."""
        table = self.program.control("列表框1")
        for i in range(table.get_child_count()):
            cell = table.get_child_at_index(i)
            name = cell.get_name() or ""
            if cell.get_role() == Atspi.Role.TABLE_CELL and name.endswith("…"):
                return cell
        raise AssertionError("no cut item in %s" % self.program.items())

    def select_long(self):
        p = self.program
        p.click_at(*p.screen_centre(self.long_item()))
        brief = wait_for(lambda: p.text_of("简介"), "the description to show")
        self.assert_cut(brief, LONG_BRIEF)
        self.assertEqual(p.text_of("路径"), PROJECTS[1][2])

    def time_opening(self, button, caption):
        """Clicks the main window's button: the seconds from the click until
        the window it opens is there for a screen reader."""
        p = self.program
        x, y = p.screen_centre(p.control(button))
        p.xdotool("mousemove", str(x), str(y))
        wait_for(lambda: p.pointer() == (x, y), "the pointer on " + button)
        clicked = time.monotonic()
        p.xdotool("click", "1")
        wait_for(lambda: p._top_level(lambda name: name == caption), "the window " + caption,
                 timeout=180)
        return time.monotonic() - clicked

    def confirm_prompt(self, label):
        prompt = self.program.window("提示：")
        self.assertEqual(prompt.text_of("标签1"), label)
        prompt.click("按钮1")
        self.program.wait_closed(prompt)


class LongProjectEndToEnd(LongTexts):
    projects = PROJECTS

    def test_lists_selects_and_deletes_a_long_project(self):
        p = self.program
        items = p.items()
        self.assertEqual([items[0], items[2]], [PROJECTS[0][0], PROJECTS[2][0]])
        self.assert_cut(items[1], LONG_NAME)
        # The list keeps its size in the window.
        self.assertEqual(p.box_of("列表框1"), (16, 48, 248, 144))
        self.select_long()
        screenshot(p.env, "long-name-selected.png")
        seconds = self.time_opening("删除项目", "警告！！！")
        sys.stderr.write("the delete warning showed %.3f s after the click\n" % seconds)
        self.assertLess(seconds, 1.0)
        warning = p.window("警告！！！")
        self.assert_cut(warning.text_of("要删除的项目名"), LONG_NAME)
        screenshot(p.env, "long-name-warning.png")
        warning.click("按钮1")
        self.confirm_prompt("删除成功")
        p.wait_closed(warning)
        wait_for(lambda: p.items() == [PROJECTS[0][0], PROJECTS[2][0]], "the list without it",
                 seen=p.items)
        self.assertEqual(self.catalogue(),
                         catalogue_bytes([PROJECTS[0], PROJECTS[2]], end_markers=2))

    def test_a_modify_keeps_the_long_description_whole(self):
        p = self.program
        self.select_long()
        p.click("修改项目")
        modify = p.window("修改项目")
        self.assert_cut(modify.text_of("编辑框6"), LONG_NAME)
        self.assert_cut(modify.text_of("编辑框5"), LONG_BRIEF)
        # The name typed over whole; the description typed on before it and
        # after its "…".
        modify.click("编辑框6")
        modify.wait_focus("编辑框6")
        modify.key("ctrl+a")
        modify.type("长项目")
        modify.wait_text("编辑框6", "长项目")
        shown = modify.text_of("编辑框5")
        modify.click("编辑框5")
        modify.wait_focus("编辑框5")
        modify.key("ctrl+Home")
        modify.type("始")
        modify.wait_text("编辑框5", "始" + shown)
        modify.key("ctrl+End")
        modify.type("完")
        modify.wait_text("编辑框5", "始" + shown + "完")
        modify.click("按钮1")
        self.confirm_prompt("修改成功")
        p.wait_closed(modify)
        changed = [PROJECTS[0], ("长项目", "始" + LONG_BRIEF + "完", PROJECTS[1][2]), PROJECTS[2]]
        self.assertEqual(self.catalogue(), catalogue_bytes(changed))


class WideNameEndToEnd(LongTexts):
    projects = PROJECTS[::2]

    def test_a_wide_name_lists_at_the_refresh_and_at_the_next_start(self):
        p = self.program
        wide = PROJECTS[::2] + [(WIDE_NAME, "宽", "D:\\宽")]
        self.write_catalogue(catalogue_bytes(wide))
        p.click("更新列表")
        wait_for(lambda: len(p.items()) == 3, "the list to show three", seen=p.items)
        self.assert_cut(p.items()[2], WIDE_NAME)
        p.key("Escape")
        self.assertEqual(p.process.wait(timeout=15), 0)
        p.close()
        p = self.program = harness.Program(self.folder, harness.SCREEN_SESSION)
        wait_for(lambda: len(p.items()) == 3, "the list to show three", seen=p.items)
        self.assert_cut(p.items()[2], WIDE_NAME)
        self.assertEqual(self.catalogue(), catalogue_bytes(wide))


class FolderCatalogueEndToEnd(unittest.TestCase):
    """The catalogue's path is a folder, in a folder whose name GBK cannot
    spell."""

    def setUp(self):
        self.top = tempfile.mkdtemp(prefix="quillory-e2e-")
        self.folder = os.path.join(self.top, "폴더 甲")
        os.mkdir(self.folder)
        shutil.copy(harness.EXE, os.path.join(self.folder, "quillory"))
        self.file = os.path.join(self.folder, "配置信息.ini")
        os.mkdir(self.file)
        self.program = harness.Program(self.folder, harness.SCREEN_SESSION, main_window=False)

    def tearDown(self):
        self.program.close()
        shutil.rmtree(self.top, ignore_errors=True)

    def test_the_message_names_the_folder_and_answers_in_chinese(self):
        p = self.program
        box = p.window("错误")
        texts = [n.get_name() for n in descendants(box.accessible) if n.get_role() == Atspi.Role.LABEL]
        message = "".join(texts)
        self.assertIn(self.file, message)
        self.assertIn("文件夹", message)
        buttons = [n for n in descendants(box.accessible) if n.get_role() == Atspi.Role.PUSH_BUTTON]
        self.assertEqual([b.get_name() for b in buttons], ["确定"])
        screenshot(p.env, "folder-message.png")
        p.click_at(*box.screen_centre(buttons[0]))
        p.wait_closed(box)
        main_window = wait_for(lambda: p._top_level(lambda name: name.startswith("Quillory")),
                               "the main window")
        self.assertTrue(main_window)
        self.assertEqual(os.listdir(self.file), [])


if __name__ == "__main__":
    main()
