#!/usr/bin/python3
"""Conflict copies that sync programs leave beside the catalogue, merged back
in the real Quillory: a Syncthing copy and a Dropbox copy, each holding two
projects the catalogue lacks, lie beside it when the program starts. Once the
main window shows, one question per copy names the two; "确定" adds them at
the list's end, byte for byte as the program writes projects, the running
window's list shows them, and the copy is renamed to "<name>.merged".
Run it inside its own D-Bus session: dbus-run-session -- sync_conflicts_e2e.py EXE
"""

import os
import shutil
import tempfile

import harness
from harness import Atspi, ProgramTest, catalogue_bytes, descendants, main, wait_for
from harness import setUpModule, tearDownModule  # noqa: F401  (unittest calls them)

PROJECTS = [("甲骨文研究", "拓片与释文", "/srv/甲骨文"), ("乙方合同", "合同草稿", "/srv/乙方")]
# Names in the order the program looks at them: " (" before ".".
DROPBOX = "配置信息 (张三's conflicted copy 2026-12-01).ini"
SYNCTHING = "配置信息.sync-conflict-20261201-153000-ABCDEFG.ini"
ADDED = {
    DROPBOX: [("丙午年计划", "年度计划", "/home/张三/计划"), ("丁香", "", "/srv/丁香")],
    SYNCTHING: [("戊戌变法", "史料", "/srv/戊戌"), ("己任", "随笔", "/srv/己任")],
}


class SyncConflictsEndToEnd(ProgramTest):
    def setUp(self):
        # The copies lie beside the catalogue before the program starts.
        self.folder = tempfile.mkdtemp(prefix="quillory-e2e-")
        shutil.copy(harness.EXE, os.path.join(self.folder, "quillory"))
        self.file = os.path.join(self.folder, "配置信息.ini")
        self.write_catalogue(catalogue_bytes(PROJECTS))
        self.copies = {}
        for name, extra in ADDED.items():
            # Each copy holds the catalogue's projects and its own two, one
            # of them before them.
            self.copies[name] = catalogue_bytes(extra[:1] + PROJECTS + extra[1:])
            with open(os.path.join(self.folder, name), "wb") as f:
                f.write(self.copies[name])
        self.program = harness.Program(self.folder, harness.SCREEN_SESSION)

    def question(self, name):
        """The question about the copy name, once it shows: the box, its
        text and its buttons."""
        p = self.program

        def shown():
            box = p._top_level(lambda caption: caption == "提示：")
            if not box:
                return None
            text = "".join(n.get_name() for n in descendants(box)
                           if n.get_role() == Atspi.Role.LABEL)
            return (box, text) if "“%s”" % name in text else None

        box, text = wait_for(shown, "the question about " + name, seen=p.open_captions)
        buttons = [n for n in descendants(box) if n.get_role() == Atspi.Role.PUSH_BUTTON]
        return text, buttons

    def test_ok_merges_each_copy_and_moves_it_aside(self):
        p = self.program
        expected = list(PROJECTS)
        for name in (DROPBOX, SYNCTHING):
            text, buttons = self.question(name)
            self.assertEqual(text, "发现同步冲突副本“%s”，其中有 2 个项目不在当前列表中。"
                                   "把它们加到列表末尾吗？" % name)
            self.assertEqual([b.get_name() for b in buttons], ["确定", "取消"])
            # Nothing is written before the answer.
            self.assertEqual(self.catalogue(), catalogue_bytes(expected))
            p.click_at(*p.screen_centre(buttons[0]))
            expected += ADDED[name]
            wait_for(lambda: self.catalogue() == catalogue_bytes(expected),
                     "the file to hold the copy's projects", seen=self.catalogue)
            # The running window shows them, and the count.
            wait_for(lambda: p.items() == [n for n, _, _ in expected],
                     "the list to show the added projects", seen=p.items)
            p.wait_text("项目数值", str(len(expected)))
            moved = os.path.join(self.folder, name + ".merged")
            wait_for(lambda: os.path.exists(moved), "the copy moved aside")
            self.assertFalse(os.path.exists(os.path.join(self.folder, name)))
            with open(moved, "rb") as f:
                self.assertEqual(f.read(), self.copies[name])
        # No question is left, and the folder holds nothing else of ours.
        wait_for(lambda: p.open_captions() == [p.caption], "only the main window",
                 seen=p.open_captions)
        self.assertEqual(sorted(os.listdir(self.folder)),
                         sorted(["quillory", "配置信息.ini", "配置信息.ini.lock",
                                 DROPBOX + ".merged", SYNCTHING + ".merged"]))


if __name__ == "__main__":
    main()
