#!/usr/bin/python3
"""What a screen reader finds in each of the real Quillory's windows.

Every window is opened as a user opens it, and read through AT-SPI as a
screen reader reads it: the window's children are its controls, with no
scroll pane, viewport or unnamed panel between, each found at its place on
the screen; each control has its role;
each edit box and list box is named by the label that captions it (less the
label's colon) and related to it both ways; buttons and labels are named by
their texts. A window that holds a message (the delete warning, the prompts,
the about text) is announced as an alert or a dialog with its message as
its description. harness.py has the machinery.
Run it inside its own D-Bus session: dbus-run-session -- accessible_names_e2e.py EXE
"""

from harness import Atspi, ProgramTest, descendants, main
from harness import setUpModule, tearDownModule  # noqa: F401  (unittest calls them)

PROJECTS = [
    ("甲骨文研究", "关于甲骨文的资料整理。", "D:\\资料\\甲骨文"),
    ("乙方合同", "合同草稿", "E:\\合同\\乙方"),
]

LIST, TEXT, BUTTON, LABEL = "list", "text", "button", "label"
ROLES = {
    LIST: (Atspi.Role.LIST, Atspi.Role.TABLE),
    TEXT: (Atspi.Role.TEXT,),
    BUTTON: (Atspi.Role.PUSH_BUTTON,),
    LABEL: (Atspi.Role.LABEL,),
}
ABOUT = ("    这是一款管理电脑中项目的管理器，项目可以是任何类型的文件，此软件可以对电脑中众多的项目进行"
         "加入简介、路径，通过此软件可以方便地管理这些信息，快速了解定位项目。对此软件有什么好的建议和"
         "意见可以联系作者——Tesvorin（QQ：00000000）谢谢使用！")

# Each window's controls in table order: name, kind, the name a screen
# reader gives it and, for a box, the label that captions it.
MAIN = [
    ("列表框1", LIST, "列表", "标签3"),
    ("简介", TEXT, "简介", "标签1"),
    ("路径", TEXT, "路径", "标签2"),
    ("添加项目", BUTTON, "添加项目"),
    ("删除项目", BUTTON, "删除项目"),
    ("按钮3", BUTTON, "退出"),
    ("更新列表", BUTTON, "更新列表"),
    ("修改项目", BUTTON, "修改项目"),
    ("关于", BUTTON, "关于"),
    ("标签3", LABEL, "列表："),
    ("标签1", LABEL, "简介："),
    ("标签2", LABEL, "路径："),
    ("项目数", LABEL, "项目数："),
    ("项目数值", LABEL, str(len(PROJECTS))),
]
ADD = [
    ("新项目名", TEXT, "项目名称", "标签1"),
    ("新项目简介", TEXT, "项目简介", "标签2"),
    ("新项目路径", TEXT, "项目路径", "标签3"),
    ("按钮1", BUTTON, "添  加"),
    ("按钮2", BUTTON, "取  消"),
    ("标签1", LABEL, "项目名称："),
    ("标签2", LABEL, "项目简介："),
    ("标签3", LABEL, "项目路径："),
]
MODIFY = [
    ("编辑框1", TEXT, "修改前项目名", "修改前项目名"),
    ("编辑框2", TEXT, "修改前项目简介", "修改前项目简介"),
    ("编辑框3", TEXT, "修改前路径", "修改前路径"),
    ("编辑框6", TEXT, "修改后项目名", "修改后项目名"),
    ("编辑框5", TEXT, "修改后项目简介", "修改后项目简介"),
    ("编辑框4", TEXT, "修改后路径", "修改后路径"),
    ("按钮1", BUTTON, "确定"),
    ("按钮2", BUTTON, "取消"),
] + [(label, LABEL, label) for label in (
    "修改前信息", "修改后信息", "修改前项目名", "修改后项目名", "修改前项目简介", "修改后项目简介",
    "修改前路径", "修改后路径")]
WARNING = [
    ("按钮1", BUTTON, "确定"),
    ("按钮2", BUTTON, "返回"),
    ("标签1", LABEL, "确定删除此项目？"),
    ("要删除的项目名", LABEL, PROJECTS[0][0]),
]
ABOUT_TABLE = [("关于", LABEL, ABOUT)]


def prompt(text):
    return [("按钮1", BUTTON, "确定"), ("标签1", LABEL, text)]


def relation_targets(node, kind):
    """The accessible ids of the targets of node's relations of kind."""
    ids = []
    for relation in node.get_relation_set():
        if relation.get_relation_type() == kind:
            ids += [relation.get_target(i).get_accessible_id()
                    for i in range(relation.get_n_targets())]
    return ids


class AccessibleNamesEndToEnd(ProgramTest):
    projects = PROJECTS

    def assert_reads(self, window, table):
        """The window as a screen reader finds it, against its table."""
        top = window.accessible
        children = [top.get_child_at_index(i) for i in range(top.get_child_count())]
        # The controls are the window's own children, in table order, each
        # knowing its place.
        self.assertEqual([c.get_accessible_id() for c in children], [row[0] for row in table],
                         "the children of %s" % window.caption)
        for i, child in enumerate(children):
            self.assertEqual(child.get_parent(), top, child.get_accessible_id())
            self.assertEqual(child.get_index_in_parent(), i, child.get_accessible_id())
            # What lies under the pointer there, for a reader that follows the mouse.
            hit = top.get_accessible_at_point(*window.screen_centre(child), Atspi.CoordType.SCREEN)
            self.assertEqual(hit.get_accessible_id() if hit else None, child.get_accessible_id())
        for node in descendants(top):
            role = node.get_role()
            self.assertNotIn(role, (Atspi.Role.SCROLL_PANE, Atspi.Role.VIEWPORT),
                             "in %s" % window.caption)
            self.assertFalse(role == Atspi.Role.PANEL and not node.get_name(),
                             "an unnamed panel in %s" % window.caption)
        by_id = {c.get_accessible_id(): c for c in children}
        for name, kind, spoken, *caption in table:
            with self.subTest(window=window.caption, control=name):
                node = by_id[name]
                self.assertIn(node.get_role(), ROLES[kind], node.get_role_name())
                self.assertEqual(node.get_name(), spoken)
                if caption:
                    self.assertEqual(relation_targets(node, Atspi.RelationType.LABELLED_BY),
                                     caption)
                    self.assertIn(name, relation_targets(by_id[caption[0]],
                                                         Atspi.RelationType.LABEL_FOR))

    def assert_announced(self, window, role, *message):
        """The window is announced as role, its message (each text of it,
        in order) as its description."""
        top = window.accessible
        self.assertEqual(top.get_role(), role, window.caption)
        description = top.get_description()
        at = 0
        for text in message:
            found = description.find(text, at)
            self.assertGreaterEqual(found, 0, "%r in the description %r of %s"
                                    % (text, description, window.caption))
            at = found + len(text)

    def open(self, button, caption):
        p = self.program
        p.click(button)
        return p.window(caption)

    def select_first(self):
        p = self.program
        p.click_at(*p.screen_centre(p.item(PROJECTS[0][0])))
        p.wait_text("简介", PROJECTS[0][1])

    def test_main_window(self):
        self.assert_reads(self.program, MAIN)

    def test_add_window_and_its_prompt(self):
        add = self.open("添加项目", "添加项目")
        self.assert_reads(add, ADD)
        add.type("Rubbings")
        add.wait_text("新项目名", "Rubbings")
        add.click("按钮1")
        added = self.program.window("提示：")
        self.assert_reads(added, prompt("添加成功"))
        self.assert_announced(added, Atspi.Role.ALERT, "添加成功")

    def test_modify_window_and_its_prompt(self):
        self.select_first()
        modify = self.open("修改项目", "修改项目")
        modify.wait_text("编辑框6", PROJECTS[0][0])
        self.assert_reads(modify, MODIFY)
        modify.click("按钮1")
        modified = self.program.window("提示：")
        self.assert_reads(modified, prompt("修改成功"))
        self.assert_announced(modified, Atspi.Role.ALERT, "修改成功")

    def test_delete_warning_and_its_prompt(self):
        self.select_first()
        warning = self.open("删除项目", "警告！！！")
        warning.wait_text("要删除的项目名", PROJECTS[0][0])
        self.assert_reads(warning, WARNING)
        # A screen reader reads out the question and what it is about, not
        # just the focused button that answers it.
        self.assert_announced(warning, Atspi.Role.ALERT, "确定删除此项目？", PROJECTS[0][0])
        warning.click("按钮1")
        deleted = self.program.window("提示：")
        self.assert_reads(deleted, prompt("删除成功"))
        self.assert_announced(deleted, Atspi.Role.ALERT, "删除成功")

    def test_about_window(self):
        about = self.open("关于", "关于")
        self.assert_reads(about, ABOUT_TABLE)
        self.assert_announced(about, Atspi.Role.DIALOG, ABOUT)

    def test_a_button_pressed_through_the_bus_leaves_the_program_answering(self):
        """A screen reader or switch access presses the button, then reads
        the windows as it always does; the window the button opened takes
        the keyboard as it does after a click."""
        p = self.program
        self.assertTrue(p.control("添加项目").do_action(0))
        add = p.window("添加项目")
        for i in range(p.app.get_child_count()):
            for node in descendants(p.app.get_child_at_index(i)):
                node.get_name()
        add.key("Escape")
        p.wait_closed(add)
        self.assertEqual(p.open_captions(), [p.caption])


if __name__ == "__main__":
    main()
