#!/usr/bin/python3
"""Two copies of the real Quillory on one catalogue, worked as two users would.

While one copy's delete warning or modify window shows a project, the other
copy deletes a project. When it deleted an earlier one, the project shown
has only moved: the first copy's "确定" acts on it where it now is. When it
deleted the project shown, "确定" changes nothing: it says that the project
was changed elsewhere, and the file stays as the second copy left it.
Run it inside its own D-Bus session: dbus-run-session -- stale_change_e2e.py EXE
"""

from harness import Atspi, Program, ProgramTest, Window, catalogue_bytes, descendants, main, wait_for
from harness import setUpModule, tearDownModule  # noqa: F401  (unittest calls them)
import harness

PROJECTS = [
    ("甲骨文研究", "拓片与释文", "D:\\资料\\甲骨文"),
    ("乙方合同", "合同草稿", "E:\\合同\\乙方"),
    ("丙午年计划", "年度计划", "/home/user/计划"),
]
NAMES = [name for name, _, _ in PROJECTS]
CHANGED_ELSEWHERE = "该项目已被其他程序修改或删除，请更新列表后重试。"


class StaleChangeEndToEnd(ProgramTest):
    projects = PROJECTS

    def setUp(self):
        super().setUp()
        # The second copy, from the same folder: the same catalogue.
        self.other = Program(self.folder, harness.SCREEN_SESSION)

    def tearDown(self):
        self.other.close()
        super().tearDown()

    @staticmethod
    def front(window):
        """Brings the window above the other copy's windows and gives it the
        keyboard, as clicking its title bar would."""
        window.program.xdotool("windowraise", window.xid)
        window.focus()

    def select(self, program, row):
        program.click_at(*program.screen_centre(program.item(NAMES[row])))
        program.wait_text("简介", PROJECTS[row][1])

    def delete_elsewhere(self, row):
        """The second copy deletes the project at row, as a user would."""
        o = self.other
        self.front(o)
        self.select(o, row)
        o.click("删除项目")
        warning = o.window("警告！！！")
        warning.wait_text("要删除的项目名", NAMES[row])
        warning.click("按钮1")
        prompt = o.window("提示：")
        prompt.click("按钮1")
        o.wait_closed(prompt)
        left = NAMES[:row] + NAMES[row + 1:]
        wait_for(lambda: o.items() == left, "the second copy to list %s" % left)

    def notice(self, program):
        """The message box captioned "提示：" that says the project was
        changed elsewhere, once it shows."""
        def find():
            for i in range(program.app.get_child_count()):
                child = program.app.get_child_at_index(i)
                # GTK names a message box after its kind ("Warning"); its
                # caption is checked on its X window below.
                if (child.get_role() in (Atspi.Role.ALERT, Atspi.Role.DIALOG)
                        and harness.has_state(child, Atspi.StateType.SHOWING)):
                    labels = [n.get_name() for n in descendants(child)
                              if n.get_role() == Atspi.Role.LABEL]
                    if CHANGED_ELSEWHERE in labels:
                        return child
            return None
        def seen():
            return [(c.get_name(), c.get_role_name(),
                     [n.get_name() for n in descendants(c) if n.get_role() == Atspi.Role.LABEL])
                    for c in (program.app.get_child_at_index(i)
                              for i in range(program.app.get_child_count()))]
        box = wait_for(find, "the notice that the project was changed elsewhere", seen=seen)
        xid = wait_for(lambda: program._xid("提示："), "the notice's X window")
        return Window(program, box, xid)

    def close_notice(self, program, notice):
        button = next(n for n in descendants(notice.accessible)
                      if n.get_role() == Atspi.Role.PUSH_BUTTON)
        program.click_at(*program.screen_centre(button))
        program.wait_closed(notice)

    def warn_about(self, p, row):
        """This copy's delete warning, naming the project at row."""
        self.front(p)
        self.select(p, row)
        p.click("删除项目")
        warning = p.window("警告！！！")
        warning.wait_text("要删除的项目名", NAMES[row])
        return warning

    def test_a_delete_acts_on_the_project_shown_where_it_now_is(self):
        p = self.program
        warning = self.warn_about(p, 1)
        # The other copy deletes 甲骨文研究: 乙方合同 moves up one.
        self.delete_elsewhere(0)
        self.front(warning)
        warning.click("按钮1")
        prompt = p.window("提示：")
        prompt.click("按钮1")
        p.wait_closed(prompt)
        p.wait_closed(warning)
        self.assertEqual(self.catalogue(), catalogue_bytes(PROJECTS[2:], end_markers=3))
        wait_for(lambda: p.items() == NAMES[2:], "the list to show what is left")

    def test_a_stale_delete_changes_nothing(self):
        p = self.program
        warning = self.warn_about(p, 1)
        # ... while the other copy deletes 乙方合同 itself.
        self.delete_elsewhere(1)
        after_other = self.catalogue()
        self.assertEqual(after_other,
                         catalogue_bytes([PROJECTS[0], PROJECTS[2]], end_markers=2))

        self.front(warning)
        warning.click("按钮1")
        notice = self.notice(p)
        self.close_notice(p, notice)
        p.wait_closed(warning)
        self.assertEqual(self.catalogue(), after_other)
        # Nothing was deleted: the refreshed list shows both that are left.
        self.front(p)
        p.click("更新列表")
        wait_for(lambda: p.items() == [NAMES[0], NAMES[2]], "the list to show what is left")

    def test_a_stale_modify_changes_nothing(self):
        p = self.program
        self.front(p)
        self.select(p, 1)
        p.click("修改项目")
        modify = p.window("修改项目")
        modify.wait_text("编辑框6", NAMES[1])
        modify.click("编辑框6")
        modify.wait_focus("编辑框6")
        modify.key("ctrl+a")
        modify.type("new name")
        modify.wait_text("编辑框6", "new name")

        self.delete_elsewhere(1)
        after_other = self.catalogue()

        self.front(modify)
        modify.click("按钮1")
        notice = self.notice(p)
        self.close_notice(p, notice)
        p.wait_closed(modify)
        # 丙午年计划, now at the position the window showed, is untouched.
        self.assertEqual(self.catalogue(), after_other)


if __name__ == "__main__":
    main()
