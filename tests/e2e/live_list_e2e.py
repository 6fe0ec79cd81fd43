#!/usr/bin/python3
"""Two copies of the real Quillory on one catalogue, and a third program that
replaces the file: each list follows the file by itself, as a user sees it
(read through AT-SPI), its selection kept on the same project.

Run it inside its own D-Bus session: dbus-run-session -- live_list_e2e.py EXE
"""

import os
import sys
import time

from harness import Program, ProgramTest, catalogue_bytes, main, wait_for
import harness
from harness import setUpModule, tearDownModule  # noqa: F401  (unittest calls them)

PROJECTS = [
    ("甲骨文研究", "关于甲骨文的资料整理", "D:\\资料\\甲骨文"),
    ("乙方合同", "合同草稿与往来邮件", "E:\\合同\\乙方"),
    ("丙午年计划", "年度计划", "/home/user/计划"),
]
NAMES = [name for name, _, _ in PROJECTS]
# How long the list may take to follow: the one second the user is
# promised, and what reading the screen through the accessibility bus adds
# on a busy machine.
FOLLOW_SECONDS = 2.0


class LiveListEndToEnd(ProgramTest):
    projects = PROJECTS

    def select(self, program, row):
        program.click_at(*program.screen_centre(program.item(NAMES[row])))
        program.wait_text("简介", PROJECTS[row][1])

    def followed(self, program, names, what):
        """Waits for the list to show names; how long it took."""
        began = time.monotonic()
        wait_for(lambda: program.items() == names, what, timeout=FOLLOW_SECONDS,
                 seen=program.items)
        took = time.monotonic() - began
        sys.stderr.write("%s: %.0f ms\n" % (what, took * 1000))
        return took

    def test_two_copies_follow_each_other(self):
        first = self.program
        self.select(first, 1)
        # The second copy's window shows over the first.
        second = Program(self.folder, harness.SCREEN_SESSION)
        try:

            # The second copy adds a project; the first lists it, its
            # selection and texts kept, its count with it.
            second.click("添加项目")
            add = second.window("添加项目")
            add.wait_focus("新项目名")
            add.type("docs")
            add.wait_text("新项目名", "docs")
            add.click("按钮1")
            prompt = second.window("提示：")
            prompt.wait_focus("按钮1")
            self.followed(first, NAMES + ["docs"], "the add in the other copy")
            wait_for(lambda: first.text_of("项目数值") == "4", "the count to follow")
            self.assertEqual(first.selected_rows(), 1)
            self.assertEqual(first.text_of("简介"), PROJECTS[1][1])
            self.assertEqual(first.text_of("路径"), PROJECTS[1][2])
            prompt.click("按钮1")
            second.wait_closed(prompt)
            add.click("按钮2")
            second.wait_closed(add)
            wait_for(lambda: second.items() == NAMES + ["docs"], "the adding copy's own list")

            # The second copy deletes the project the first has selected: the
            # first selects nothing and empties its boxes.
            self.select(second, 1)
            second.click("删除项目")
            warning = second.window("警告！！！")
            warning.click("按钮1")
            prompt = second.window("提示：")
            self.followed(first, [NAMES[0], NAMES[2], "docs"], "the delete in the other copy")
            wait_for(lambda: first.text_of("简介") == "", "the description to empty")
            self.assertEqual(first.text_of("路径"), "")
            self.assertEqual(first.selected_rows(), 0)
            prompt.click("按钮1")
            second.wait_closed(prompt)
        finally:
            second.close()

    def test_a_file_replaced_by_rename_is_followed(self):
        p = self.program
        self.select(p, 2)
        changed = PROJECTS[:1] + [("新来的", "", "")] + PROJECTS[1:]
        # A third program writes a new file beside the catalogue and renames
        # it over the old one, as editors and sync programs do.
        temporary = os.path.join(self.folder, ".配置信息.ini.new")
        with open(temporary, "wb") as f:
            f.write(catalogue_bytes(changed))
        os.replace(temporary, self.file)
        self.followed(p, [name for name, _, _ in changed], "the file replaced by rename")
        self.assertEqual(p.selected_rows(), 1)
        self.assertEqual(p.text_of("简介"), PROJECTS[2][1])
        wait_for(lambda: p.text_of("项目数值") == "4", "the count to follow")


if __name__ == "__main__":
    main()
