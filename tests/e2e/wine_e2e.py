#!/usr/bin/python3
"""Drives the real Quillory.exe under Wine on a virtual screen, as a user would.

Each test copies the program into a fresh folder beside a catalogue of three
projects, starts it under Wine, clicks and types with xdotool, and reads what
its windows show with our inspector (tests/wine/inspector.cpp), which runs in
the same Wine prefix and server and answers each request with a line of JSON.
The Win32 toolkit gives the control in row k of a window's layout table the
identifier 1000 + k: that is how a control is found by its table name.

The prefix is made with tests/wine/setup-prefix.sh in STATE_FOLDER on the
first run and kept for the next ones. Each test class runs its own Wine
server on it, with its own locale and DPI, ended with the class. Run it
inside its own D-Bus session
(harness.py's screen brings the accessibility bus):
dbus-run-session -- wine_e2e.py WINE QUILLORY_EXE INSPECTOR_EXE STATE_FOLDER

With QUILLORY_SCREENSHOTS naming a folder, the screen is saved there as a PNG
at the end of each test that shows the main window.
"""

import hashlib
import json
import os
import select
import shutil
import subprocess
import sys
import tempfile
import unittest
import urllib.parse

import drop_e2e
import harness
from harness import catalogue_bytes, chinese, wait_for
from harness import setUpModule, tearDownModule  # noqa: F401  (unittest calls them)

SETUP_PREFIX = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "wine",
                            "setup-prefix.sh")
WINE = QUILLORY = INSPECTOR = STATE = None  # from the command line

PROJECTS = [
    ("甲骨文研究", "关于甲骨文的资料整理，包括拓片、释文和相关论文。", "D:\\资料\\甲骨文"),
    ("乙方合同", "合同草稿与往来邮件", "E:\\合同\\乙方"),
    ("丙午年计划", "年度计划", "/home/user/计划"),
]
NAMES = [name for name, _, _ in PROJECTS]

MAIN_CAPTION = "Quillory————By Tesvorin"
# The main window's table: name, left, top, width, height and text.
MAIN = [
    ("列表框1", 16, 48, 248, 144, ""),
    ("简介", 16, 232, 248, 136, ""),
    ("路径", 16, 408, 400, 40, ""),
    ("添加项目", 296, 76, 104, 24, "添加项目"),
    ("删除项目", 296, 180, 104, 24, "删除项目"),
    ("按钮3", 296, 320, 104, 40, "退出"),
    ("更新列表", 296, 24, 104, 24, "更新列表"),
    ("修改项目", 296, 128, 104, 24, "修改项目"),
    ("关于", 296, 232, 104, 24, "关于"),
    ("标签3", 24, 16, 56, 24, "列表："),
    ("标签1", 24, 200, 128, 24, "简介："),
    ("标签2", 24, 384, 128, 24, "路径："),
    ("项目数", 288, 280, 48, 24, "项目数："),
    ("项目数值", 352, 280, 56, 24, "项目数值"),  # the count once it shows
]
MAIN_CLIENT = (429, 457)  # the outer 435 × 482 less 6 × 25
# The other windows' control names in table order, by caption; the three
# prompts share theirs.
TABLES = {
    MAIN_CAPTION: [row[0] for row in MAIN],
    "添加项目": ["新项目名", "新项目简介", "新项目路径", "按钮1", "按钮2", "标签1", "标签2", "标签3"],
    "警告！！！": ["按钮1", "按钮2", "标签1", "要删除的项目名"],
    "修改项目": ["编辑框1", "编辑框2", "编辑框3", "编辑框6", "编辑框5", "编辑框4", "按钮1", "按钮2",
             "修改前信息", "修改后信息", "修改前项目名", "修改后项目名", "修改前项目简介",
             "修改后项目简介", "修改前路径", "修改后路径"],
    "提示：": ["按钮1", "标签1"],
    "关于": ["关于"],
}
FIRST_ID = 1000


def windows_path(path):
    """The path as a Windows program under Wine sees it: drive Z: is the root."""
    return "Z:" + os.path.realpath(path).replace("/", "\\")


class View:
    """One top-level window as the inspector read it."""

    def __init__(self, data):
        self.data = data
        self.caption = data["caption"]
        self.names = TABLES.get(self.caption, [])
        self.controls = {c["id"]: c for c in data["controls"]}

    def control(self, name):
        return self.controls[FIRST_ID + self.names.index(name)]

    def name(self, identifier):
        """The table name of the control with identifier, else the identifier."""
        row = identifier - FIRST_ID
        return self.names[row] if 0 <= row < len(self.names) else identifier

    def text(self, name):
        return self.control(name)["text"]

    def focused(self):
        for i, c in self.controls.items():
            if c["focused"]:
                return self.name(i)
        return None

    def ready(self):
        """Active and taking input."""
        return self.data["active"] and self.data["enabled"]

    def screen_point(self, box):
        """The screen point at the centre of a box in client coordinates."""
        x, y = self.data["origin"]
        return x + box[0] + box[2] // 2, y + box[1] + box[3] // 2

    def summary(self):
        return (self.caption, self.data["enabled"], self.data["active"],
                {self.name(i): c["text"] for i, c in self.controls.items()})


def wine_environment(prefix, extra=()):
    env = dict(harness.SCREEN_SESSION.env, WINEPREFIX=prefix, WINEDEBUG="-all")
    env.update(extra)
    return env


def wineserver():
    return os.path.join(os.path.dirname(WINE), "wineserver")


def end_wine(env):
    """Ends the Wine server of env's prefix and every program it serves, if
    there are any (those of a run that was cut short, too), and waits until
    they have gone."""
    for option in ("-k", "-w"):
        subprocess.run([wineserver(), option], env=env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)


def start_wine(env, dpi):
    """Starts a Wine server on env's prefix, and the system programs it
    serves, all apart from the test's output (which they would hold open),
    until end_wine ends them; should the test be ended first, they end half a
    minute after the last program. The programs started then draw at dpi."""
    end_wine(env)
    # Back once the server takes clients.
    subprocess.run([wineserver(), "-p30"], env=env, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True, timeout=60)
    # Set by each session, so that none depends on what the one before left.
    # Its output goes to a file, which the system programs it starts keep.
    with open(os.path.join(STATE, "session.log"), "ab") as log:
        subprocess.run([WINE, "reg", "add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels",
                        "/t", "REG_DWORD", "/d", str(dpi), "/f"], env=env,
                       stdin=subprocess.DEVNULL, stdout=log, stderr=log, check=True, timeout=60)


def make_prefix():
    """The prefix STATE/prefix, made by setup-prefix.sh. One made by another
    version of the script, or whose making was cut short, is made again."""
    path = os.path.join(STATE, "prefix")
    stamp = os.path.join(path, "quillory-e2e.stamp")
    with open(SETUP_PREFIX, "rb") as f:
        digest = hashlib.sha256(f.read()).hexdigest()
    if os.path.exists(stamp):
        with open(stamp) as f:
            if f.read() == digest:
                return path
    env = wine_environment(path, {"WINE": WINE})
    end_wine(env)
    shutil.rmtree(path, ignore_errors=True)
    with open(os.path.join(STATE, "prefix.log"), "wb") as log:
        subprocess.run(["bash", SETUP_PREFIX, path], env=env, stdin=subprocess.DEVNULL,
                       stdout=log, stderr=subprocess.STDOUT, check=True, timeout=120)
    with open(stamp, "w") as f:
        f.write(digest)
    return path


def chinese_locale():
    """The environment of a Chinese Unix locale, in which Wine's ANSI code page
    is 936; the locale is made once in STATE (localedef, from Debian's
    locales package). UTF-8, so that file names stay as they are."""
    folder = os.path.join(STATE, "locale")
    if not os.path.isdir(os.path.join(folder, "zh_CN.UTF-8")):
        os.makedirs(folder, exist_ok=True)
        # Made aside and moved in whole: a run cut short leaves no half locale.
        aside = tempfile.mkdtemp(dir=folder, prefix=".making.")
        made = os.path.join(aside, "zh_CN.UTF-8")
        subprocess.run(["localedef", "-i", "zh_CN", "-f", "UTF-8", made], check=True,
                       stdout=subprocess.DEVNULL)
        os.rename(made, os.path.join(folder, "zh_CN.UTF-8"))
        os.rmdir(aside)
    return {"LOCPATH": folder, "LC_ALL": "zh_CN.UTF-8"}


class Program(harness.Mouse):
    """Quillory.exe started under Wine from folder, and the inspector that
    reads its windows."""

    def __init__(self, folder, env, exe_name="Quillory.exe"):
        self.env = env
        exe = os.path.join(folder, exe_name)
        # A file, not a pipe: a full pipe would stall the program.
        self.log = tempfile.TemporaryFile()
        self.process = subprocess.Popen([WINE, exe], cwd="/", env=env, stdin=subprocess.DEVNULL,
                                        stdout=self.log, stderr=self.log)
        self.inspector = subprocess.Popen(
            [WINE, INSPECTOR, "--exe", windows_path(exe), "--watch"], env=env, bufsize=0,
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.pending = b""
        self.code_page = None

    def reading(self):
        """What the inspector reads now."""
        self.inspector.stdin.write(b"\n")
        while b"\n" not in self.pending:
            ready, _, _ = select.select([self.inspector.stdout], [], [], 30)
            chunk = os.read(self.inspector.stdout.fileno(), 65536) if ready else b""
            if not chunk:
                raise AssertionError("the inspector gave no answer")
            self.pending += chunk
        line, self.pending = self.pending.split(b"\n", 1)
        data = json.loads(line)
        self.code_page = data["codePage"]
        return data

    def windows(self):
        """The program's showing top-level windows, bottom first."""
        if self.process.poll() is not None:
            self.log.seek(0)
            output = self.log.read().decode(errors="replace")
            raise AssertionError("the program ended with %d: %s"
                                 % (self.process.returncode, output))
        data = self.reading()
        return [View(w) for w in data["windows"]] if data["found"] else []

    def captions(self):
        return [w.caption for w in self.windows()]

    def window(self, caption, condition=lambda view: True, what=None, ready=True):
        """The window with caption once it shows, takes input (unless ready
        is false) and condition holds for it."""
        def found():
            for view in self.windows():
                if view.caption == caption and (view.ready() or not ready) and condition(view):
                    return view
            return None

        return wait_for(found, what or "the window " + caption, seen=self.summary)

    def main(self, condition=lambda view: True, what=None, ready=True):
        return self.window(MAIN_CAPTION, condition, what, ready)

    def wait_closed(self, caption):
        wait_for(lambda: caption not in self.captions(), "the window %s to close" % caption,
                 seen=self.captions)

    def summary(self):
        return [view.summary() for view in self.windows()]

    # What the user does.
    def click(self, caption, name):
        """Clicks the named control of the window with caption."""
        view = self.window(caption)
        self.click_at(*view.screen_point(view.control(name)["box"]))

    def click_item(self, row):
        view = self.main()
        self.click_at(*view.screen_point(view.control("列表框1")["itemBoxes"][row]))

    def keyboard_to(self, caption):
        """Waits until the window with caption takes input and has the X
        keyboard focus, where xdotool's keys go."""
        self.window(caption)
        wait_for(lambda: self.xdotool("getwindowfocus", "getwindowname").strip() == caption,
                 "the keyboard focus on " + caption,
                 seen=lambda: self.xdotool("getwindowfocus", "getwindowname"))

    def key(self, caption, *keys):
        self.keyboard_to(caption)
        self.xdotool("key", "--clearmodifiers", *keys)

    def type(self, caption, name, text):
        """Types ASCII text at the end of the named box and waits until it
        shows there."""
        before = self.window(caption).text(name)
        self.click(caption, name)
        self.window(caption, lambda view: view.focused() == name, "the focus on " + name)
        self.key(caption, "ctrl+End")
        self.xdotool("type", "--clearmodifiers", text)
        self.window(caption, lambda view: view.text(name) == before + text,
                    "%s to show %r" % (name, before + text))

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.inspector.stdin.close()
        try:
            self.inspector.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.inspector.kill()
            self.inspector.wait()
        self.inspector.stdout.close()
        self.log.close()


class WineTest(unittest.TestCase):
    """Each test runs its own copy of the program, from a fresh folder whose
    catalogue holds PROJECTS, in the class's locale and DPI."""

    code_page = 1252  # Wine's default, from a locale that is not Chinese
    dpi = 96

    @classmethod
    def setUpClass(cls):
        extra = chinese_locale() if cls.code_page == 936 else {}
        cls.env = wine_environment(make_prefix(), extra)
        cls.addClassCleanup(end_wine, cls.env)
        start_wine(cls.env, cls.dpi)

    own_catalogue = False  # the test starts the program itself (start)

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="quillory-wine-e2e-")
        self.addCleanup(shutil.rmtree, self.folder, ignore_errors=True)
        if not self.own_catalogue:
            self.start(self.folder, PROJECTS)
            self.main = self.program.main()

    def start(self, folder, projects=None):
        """Starts the program from folder, on a catalogue of projects or, if
        there are none, on a folder where the catalogue should be; on the
        Windows of the class's code page."""
        shutil.copy(QUILLORY, os.path.join(folder, "Quillory.exe"))
        self.file = os.path.join(folder, "配置信息.ini")
        if projects is None:
            os.mkdir(self.file)
        else:
            with open(self.file, "wb") as f:
                f.write(catalogue_bytes(projects))
        self.program = Program(folder, self.env)
        self.addCleanup(self.program.close)
        self.program.reading()
        self.assertEqual(self.program.code_page, self.code_page)

    def catalogue(self):
        with open(self.file, "rb") as f:
            return f.read()

    # Steps shared by the tests.
    def assert_main_shows(self, names, count, ready=True):
        self.main = self.program.main(lambda view: view.control("列表框1")["items"] == names,
                                      "the list to show %s" % names, ready)
        self.assertEqual(self.main.text("项目数值"), count)

    def select(self, row):
        """Clicks the list's item; the boxes show its project."""
        self.program.click_item(row)
        self.main = self.program.main(lambda view: view.control("列表框1")["selection"] == row
                                      and view.text("简介") == PROJECTS[row][1],
                                      "item %d selected, and its description" % row)
        self.assertEqual(self.main.text("路径"), PROJECTS[row][2])

    def open_window(self, button, caption):
        """Clicks the main window's button; the window it opens takes the
        main window's input."""
        self.program.click(MAIN_CAPTION, button)
        window = self.program.window(caption)
        self.assertEqual(self.program.captions(), [MAIN_CAPTION, caption])
        self.assertFalse(self.program.windows()[0].data["enabled"])
        return window

    def confirm_prompt(self, label, expected_file):
        """The prompt after a change: its label; the file holds the change
        before it is confirmed."""
        prompt = self.program.window("提示：", lambda view: view.focused() == "按钮1")
        self.assertEqual(prompt.text("标签1"), label)
        self.assertEqual(self.catalogue(), expected_file)
        self.program.click("提示：", "按钮1")
        self.program.wait_closed("提示：")

    def assert_layout(self, scale):
        """The main window's client area and every control's box are the
        table's, scaled."""
        client = self.main.data["client"]
        for got, size in zip(client, MAIN_CLIENT):
            self.assertLessEqual(abs(got - size * scale), 1, "client %s" % client)
        for name, *box, _ in MAIN:
            self.assertEqual(self.main.control(name)["box"], [v * scale for v in box], name)

    def end_with_escape(self):
        """Escape on the main window ends the program normally."""
        self.screenshot()
        self.program.key(MAIN_CAPTION, "Escape")
        self.assertEqual(self.program.process.wait(timeout=15), 0)

    def screenshot(self):
        folder = os.environ.get("QUILLORY_SCREENSHOTS")
        if folder:
            subprocess.run(["import", "-window", "root",
                            os.path.join(folder, "wine-%s.png" % self._testMethodName)],
                           env=self.program.env, check=True)


class ChineseWindowsEndToEnd(WineTest):
    """As on a Chinese Windows: the ANSI code page is 936."""

    code_page = 936

    def test_lists_lays_out_and_shows_a_selection(self):
        m = self.main
        self.assertEqual(m.control("列表框1")["items"], NAMES)
        self.assertEqual(m.text("项目数值"), "3")
        self.assertEqual((m.text("简介"), m.text("路径")), ("", ""))
        # The list takes the focus as the window shows, and selects nothing.
        m = self.main = self.program.main(lambda view: view.focused() == "列表框1",
                                          "the focus on the list")
        self.assertEqual(m.control("列表框1")["selection"], -1)
        self.assertEqual(m.data["client"], list(MAIN_CLIENT))
        self.assert_layout(1)
        self.select(2)
        self.assertEqual(self.main.text("项目数值"), "3")
        self.end_with_escape()
        self.assertEqual(self.catalogue(), catalogue_bytes(PROJECTS))

    def test_adds_a_project(self):
        p = self.program
        add = self.open_window("添加项目", "添加项目")
        self.assertEqual(add.focused(), "新项目名")
        new = ("Rubbings 2024", "Scans of the rubbings, site by site.", "D:\\scans\\rubbings")
        for box, text in zip(["新项目名", "新项目简介", "新项目路径"], new):
            p.type("添加项目", box, text)
        p.click("添加项目", "按钮1")
        self.confirm_prompt("添加成功", catalogue_bytes(PROJECTS + [new]))
        # The add window stays above the main window, with its texts, until
        # it is cancelled.
        self.assert_main_shows(NAMES + [new[0]], "4", ready=False)
        self.assertFalse(self.main.data["enabled"])
        add = p.window("添加项目")
        self.assertEqual([add.text(box) for box in ["新项目名", "新项目简介", "新项目路径"]],
                         list(new))
        p.click("添加项目", "按钮2")
        p.wait_closed("添加项目")
        self.main = p.main()
        self.end_with_escape()
        self.assertEqual(self.catalogue(), catalogue_bytes(PROJECTS + [new]))

    def test_deletes_the_middle_of_three(self):
        p = self.program
        self.select(1)
        warning = self.open_window("删除项目", "警告！！！")
        self.assertEqual(warning.text("要删除的项目名"), NAMES[1])
        self.assertEqual(warning.text("标签1"), "确定删除此项目？")
        p.click("警告！！！", "按钮1")
        # The end marker lies under the new end and, as before, the old one.
        left = catalogue_bytes([PROJECTS[0], PROJECTS[2]], end_markers=2)
        self.confirm_prompt("删除成功", left)
        p.wait_closed("警告！！！")
        self.assert_main_shows([NAMES[0], NAMES[2]], "2")
        self.assertEqual(self.main.text("简介"), "")
        self.end_with_escape()
        self.assertEqual(self.catalogue(), left)

    def test_modifies_a_name_and_a_path(self):
        p = self.program
        self.select(0)
        modify = self.open_window("修改项目", "修改项目")
        self.assertEqual([modify.text(box) for box in TABLES["修改项目"][:6]], list(PROJECTS[0]) * 2)
        p.type("修改项目", "编辑框6", " (2nd ed.)")
        p.type("修改项目", "编辑框4", "\\v2")
        p.click("修改项目", "按钮1")
        first = (NAMES[0] + " (2nd ed.)", PROJECTS[0][1], PROJECTS[0][2] + "\\v2")
        changed = [first] + PROJECTS[1:]
        self.confirm_prompt("修改成功", catalogue_bytes(changed))
        p.wait_closed("修改项目")
        self.assert_main_shows([changed[0][0]] + NAMES[1:], "3")
        self.end_with_escape()
        self.assertEqual(self.catalogue(), catalogue_bytes(changed))

    def test_a_stale_modify_changes_nothing(self):
        p = self.program
        self.select(1)
        self.open_window("修改项目", "修改项目")
        p.type("修改项目", "编辑框6", " (2nd ed.)")
        # Meanwhile another program deletes the project the window shows.
        other = catalogue_bytes([PROJECTS[0], PROJECTS[2]], end_markers=2)
        with open(self.file, "wb") as f:
            f.write(other)
        p.click("修改项目", "按钮1")
        box = p.window("提示：")
        controls = box.data["controls"]
        buttons = [c for c in controls if c["className"].lower() == "button"]
        self.assertIn("该项目已被其他程序修改或删除，请更新列表后重试。",
                      "".join(c["text"] for c in controls if c not in buttons))
        p.click_at(*box.screen_point(buttons[0]["box"]))
        p.wait_closed("修改项目")
        self.main = p.main()
        self.assertEqual(self.catalogue(), other)
        self.end_with_escape()
        self.assertEqual(self.catalogue(), other)


class LiveListEndToEnd(WineTest):
    """Two copies of the program on one catalogue, and a third program that
    replaces the file: each list follows the file by itself."""

    code_page = 936
    # The promised second, and what reading the windows through the
    # inspector under Wine adds on a busy machine.
    FOLLOW_SECONDS = 3.0

    def follows(self, program, names, what):
        """The main window once its list shows names, which it must within
        FOLLOW_SECONDS."""
        def found():
            for view in program.windows():
                if view.caption == MAIN_CAPTION and view.control("列表框1")["items"] == names:
                    return view
            return None

        return wait_for(found, what, timeout=self.FOLLOW_SECONDS, seen=program.summary)

    def test_two_copies_follow_each_other(self):
        first = self.program
        self.select(1)
        # The second copy, from the same folder under another name, shows
        # over the first.
        shutil.copy(QUILLORY, os.path.join(self.folder, "Quillory-2.exe"))
        second = Program(self.folder, self.env, "Quillory-2.exe")
        self.addCleanup(second.close)
        second.main()
        second.click(MAIN_CAPTION, "添加项目")
        second.window("添加项目")
        second.type("添加项目", "新项目名", "docs")
        second.click("添加项目", "按钮1")
        second.window("提示：")
        view = self.follows(first, NAMES + ["docs"], "the add in the other copy")
        self.assertEqual(view.control("列表框1")["selection"], 1)
        self.assertEqual((view.text("简介"), view.text("路径")), PROJECTS[1][1:])
        self.assertEqual(view.text("项目数值"), "4")
        second.click("提示：", "按钮1")
        second.wait_closed("提示：")
        second.click("添加项目", "按钮2")
        second.wait_closed("添加项目")

        # The second deletes the project the first has selected.
        second.main(lambda v: v.control("列表框1")["items"] == NAMES + ["docs"])
        second.click_item(1)
        second.main(lambda v: v.control("列表框1")["selection"] == 1, "the second's selection")
        second.click(MAIN_CAPTION, "删除项目")
        second.window("警告！！！")
        second.click("警告！！！", "按钮1")
        second.window("提示：")
        view = self.follows(first, [NAMES[0], NAMES[2], "docs"], "the delete in the other copy")
        self.assertEqual(view.control("列表框1")["selection"], -1)
        self.assertEqual((view.text("简介"), view.text("路径")), ("", ""))

    def test_a_file_replaced_by_rename_is_followed(self):
        self.select(2)
        changed = PROJECTS[:1] + [("新来的", "", "")] + PROJECTS[1:]
        temporary = os.path.join(self.folder, ".配置信息.ini.new")
        with open(temporary, "wb") as f:
            f.write(catalogue_bytes(changed))
        os.replace(temporary, self.file)
        view = self.follows(self.program, [n for n, _, _ in changed], "the file replaced")
        self.assertEqual(view.control("列表框1")["selection"], 3)
        self.assertEqual(view.text("简介"), PROJECTS[2][1])
        self.assertEqual(view.text("项目数值"), "4")


class OwnCatalogue:
    """A test that starts the program on a catalogue of its own."""

    own_catalogue = True


class LongTextsEndToEnd(OwnCatalogue, WineTest):
    """Texts too long to show whole: each control shows their head and "…",
    and holds them whole."""

    code_page = 936
    LONG = (chinese(20000), chinese(1000, 11) * 2500, "D:\\" + "x" * 10000)

    def assert_cut(self, shown, whole):
        """shown is the head of whole and "…"."""
        self.assertTrue(shown.endswith("…"), shown[-20:])
        self.assertTrue(whole.startswith(shown[:-1]))
        self.assertLess(len(shown), min(len(whole), 10000))

    def select_long(self):
        self.start(self.folder, [PROJECTS[0], self.LONG, PROJECTS[2]])
        self.main = self.program.main()
        self.assert_cut(self.main.control("列表框1")["items"][1], self.LONG[0])
        self.program.click_item(1)
        self.main = self.program.main(lambda view: view.text("简介").endswith("…"),
                                      "the description, cut")
        self.assert_cut(self.main.text("简介"), self.LONG[1])

    def test_lists_and_warns_of_a_long_project(self):
        self.select_long()
        p = self.program
        p.click(MAIN_CAPTION, "删除项目")
        warning = p.window("警告！！！")
        self.assert_cut(warning.text("要删除的项目名"), self.LONG[0])
        p.click("警告！！！", "按钮2")
        p.wait_closed("警告！！！")
        self.main = p.main()
        self.end_with_escape()

    def test_a_modify_keeps_what_the_boxes_hold(self):
        self.select_long()
        p = self.program
        p.click(MAIN_CAPTION, "修改项目")
        modify = p.window("修改项目")
        shown_path = modify.text("编辑框4")
        self.assert_cut(shown_path, self.LONG[2])
        # Typed before the description and after its "…"; the path's "…"
        # deleted, and with it what it stood for.
        shown_brief = modify.text("编辑框5")
        p.click("修改项目", "编辑框5")
        p.key("修改项目", "ctrl+Home")
        p.xdotool("type", "--clearmodifiers", "start")
        p.window("修改项目", lambda view: view.text("编辑框5") == "start" + shown_brief,
                 "the description to start with start")
        p.type("修改项目", "编辑框5", "end")
        p.click("修改项目", "编辑框4")
        p.key("修改项目", "ctrl+End", "BackSpace")
        p.window("修改项目", lambda view: view.text("编辑框4") == shown_path[:-1],
                 "the path's mark to go")
        p.click("修改项目", "按钮1")
        changed = (self.LONG[0], "start" + self.LONG[1] + "end", shown_path[:-1])
        self.confirm_prompt("修改成功", catalogue_bytes([PROJECTS[0], changed, PROJECTS[2]]))
        p.wait_closed("修改项目")
        self.main = p.main()
        self.end_with_escape()


class FolderCatalogueEndToEnd(OwnCatalogue, WineTest):
    """A catalogue that is a folder, on a Windows whose own language is not
    Chinese: the error box speaks Chinese all the same, and names the path as
    it is, in a folder whose name GBK cannot spell."""

    def test_names_the_folder_in_a_chinese_box(self):
        folder = os.path.join(self.folder, "폴더 甲")
        os.mkdir(folder)
        self.start(folder)
        p = self.program
        box = p.window("错误")
        controls = box.data["controls"]
        buttons = [c for c in controls if c["className"].lower() == "button"]
        self.assertEqual([b["text"] for b in buttons], ["确定"])
        message = "".join(c["text"] for c in controls if c not in buttons)
        self.assertIn(windows_path(self.file), message)
        self.assertIn("文件夹", message)
        self.screenshot()
        p.click_at(*box.screen_point(buttons[0]["box"]))
        self.main = p.main()
        self.assertEqual(os.listdir(self.file), [])
        self.end_with_escape()


class ReachingProjectsEndToEnd(OwnCatalogue, WineTest):
    """Getting to a project from the list, through Wine's own shell."""

    code_page = 936

    def start_on_a_real_folder(self):
        self.place = os.path.join(self.folder, "甲骨文")
        os.mkdir(self.place)
        self.start(self.folder, [("甲骨文研究", "拓片与释文", windows_path(self.place))])
        self.main = self.program.main()

    def test_a_double_click_opens_the_folder(self):
        self.start_on_a_real_folder()
        p = self.program
        view = self.main
        x, y = view.screen_point(view.control("列表框1")["itemBoxes"][0])
        p.xdotool("mousemove", "--sync", str(x), str(y), "click", "--repeat", "2", "1")
        # Wine's file manager shows the folder in a window named after it.
        wait_for(lambda: p.xdotool("search", "--onlyvisible", "--name", "甲骨文",
                                   check=False).split(),
                 "a window for the folder", seen=lambda: p.captions())
        # The program goes on, its list as it was; the catalogue is unchanged.
        self.assertEqual(p.main(ready=False).control("列表框1")["items"], ["甲骨文研究"])
        self.assertEqual(self.catalogue(),
                         catalogue_bytes([("甲骨文研究", "拓片与释文", windows_path(self.place))]))

    def test_a_missing_path_is_grey(self):
        place = os.path.join(self.folder, "甲骨文")
        os.mkdir(place)
        self.start(self.folder, [("甲骨文研究", "拓片与释文", windows_path(place)),
                                 ("乙方合同", "草稿", windows_path(os.path.join(self.folder, "无")))])
        p = self.program

        def darkest(row):
            """The darkest pixel of the item's text, 0 black to 1 white."""
            view = p.main(ready=False)
            x, y, width, height = view.control("列表框1")["itemBoxes"][row]
            left, top = view.data["origin"]
            out = subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d"
                                  % (width, height, left + x, top + y), "-colorspace", "Gray",
                                  "-format", "%[fx:minima]", "info:"],
                                 env=p.env, capture_output=True, text=True, check=True)
            return float(out.stdout)
        wait_for(lambda: darkest(1) > 0.3, "the missing project in grey",
                 seen=lambda: (darkest(0), darkest(1)))
        self.assertLess(darkest(0), 0.15)
        # Why it is grey shows in a tooltip over it, and not over the other.
        def tips():
            return [w.caption for w in p.windows() if w.data["className"] == "tooltips_class32"]

        def point_at(row):
            view = p.main(ready=False)
            x, y = view.screen_point(view.control("列表框1")["itemBoxes"][row])
            p.xdotool("mousemove", "--sync", str(x), str(y))
        point_at(1)
        wait_for(lambda: tips() == ["路径不存在"], "the note in a tooltip", seen=tips)
        point_at(0)
        wait_for(lambda: tips() == [], "no tooltip over a project that exists", seen=tips)

    def test_copy_path_puts_it_on_the_clipboard(self):
        self.start_on_a_real_folder()
        p = self.program
        view = self.main
        x, y = view.screen_point(view.control("列表框1")["itemBoxes"][0])
        p.xdotool("mousemove", "--sync", str(x), str(y), "click", "3")
        self.main = p.main(lambda v: v.control("列表框1")["selection"] == 0, "the item selected")
        # The menu: 打开, 打开所在文件夹, 复制路径, 在终端中打开.
        p.xdotool("key", "--delay", "100", "Down", "Down", "Down", "Return")

        def clipboard():
            out = subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=p.env,
                                 capture_output=True, timeout=5)
            return out.stdout.decode("utf-8", errors="replace")
        wait_for(lambda: clipboard() == windows_path(self.place), "the path on the clipboard",
                 seen=clipboard)
        self.end_with_escape()


class RunsNothingUnaskedEndToEnd(OwnCatalogue, WineTest):
    """What a catalogue names is never run unasked: a script asks first, a
    folder's program is never started for it, a terminal is the system's and
    is given no part of the folder's name."""

    code_page = 936

    def recorder(self, path):
        """Our stand-in program at path; it writes to path + ".txt" the
        command line it was started with and its folder, a line each."""
        shutil.copy(os.path.join(os.path.dirname(INSPECTOR), "recorder.exe"), path)
        return path + ".txt"


    def double_click(self, row):
        view = self.program.main()
        x, y = view.screen_point(view.control("列表框1")["itemBoxes"][row])
        self.program.xdotool("mousemove", "--sync", str(x), str(y), "click", "--repeat", "2", "1")

    def choose(self, row, entry):
        """The entry-th entry (from 1) of the item's context menu."""
        p = self.program
        view = p.main()
        x, y = view.screen_point(view.control("列表框1")["itemBoxes"][row])
        p.xdotool("mousemove", "--sync", str(x), str(y), "click", "3")
        p.main(lambda v: v.control("列表框1")["selection"] == row, "the item selected")
        p.xdotool("key", "--delay", "100", *["Down"] * entry, "Return")

    def question(self):
        box = self.program.window("提示：")
        controls = box.data["controls"]
        buttons = [c for c in controls if c["className"].lower() == "button"]
        return box, "".join(c["text"] for c in controls if c not in buttons), buttons

    def test_a_script_runs_only_when_told(self):
        script = os.path.join(self.folder, "run.bat")
        ran = os.path.join(self.folder, "ran.txt")
        with open(script, "w", newline="\r\n") as f:
            f.write('@echo ran>> "%~dp0ran.txt"\n')
        self.start(self.folder, [("脚本", "", windows_path(script))])
        p = self.program
        self.double_click(0)
        box, text, buttons = self.question()
        self.assertIn("“run.bat”是一个程序，打开它会运行它。确定要运行吗？", text)
        self.assertEqual([b["text"] for b in buttons], ["确定", "取消"])
        self.assertTrue(buttons[1]["focused"])  # Enter answers "取消"
        p.key("提示：", "Return")
        p.wait_closed("提示：")
        self.double_click(0)
        box, _, buttons = self.question()
        p.click_at(*box.screen_point(buttons[0]["box"]))
        # Told, it runs, once: the first time ran nothing.
        wait_for(lambda: harness.file_lines(ran) == ["ran"], "the script to run once",
                 seen=lambda: harness.file_lines(ran))

    def test_show_in_folder_never_runs_the_program(self):
        program = os.path.join(self.folder, "evil.exe")
        record = self.recorder(program)
        self.start(self.folder, [("程序", "", windows_path(program) + "\\.")])
        p = self.program
        self.choose(0, 2)  # 打开所在文件夹
        # Wine's file manager shows the folder that holds it.
        name = os.path.basename(self.folder)
        wait_for(lambda: p.xdotool("search", "--onlyvisible", "--name", name, check=False).split(),
                 "a window for the folder", seen=lambda: p.captions())
        self.assertEqual(harness.file_lines(record), [])

    def test_a_terminal_is_the_systems_and_reads_nothing_of_the_folders_name(self):
        place = os.path.join(self.folder, "a;b&c^d'e")
        os.mkdir(place)
        beside = [self.recorder(os.path.join(self.folder, n)) for n in ("wt.exe", "cmd.exe")]
        # Windows Terminal as PATH finds it.
        terminals = os.path.join(self.folder, "终端")
        os.mkdir(terminals)
        terminal = os.path.join(terminals, "wt.exe")
        record = self.recorder(terminal)
        self.env = dict(self.env, WINEPATH=windows_path(terminals))
        self.start(self.folder, [("奇名", "", windows_path(place))])
        self.choose(0, 4)  # 在终端中打开
        wait_for(lambda: len(harness.file_lines(record)) == 2, "the terminal to start",
                 seen=lambda: harness.file_lines(record))
        self.assertEqual(harness.file_lines(record), ['"%s" -d .' % windows_path(terminal),
                                              windows_path(place)])
        for other in beside:
            self.assertEqual(harness.file_lines(other), [])


class FindEndToEnd(OwnCatalogue, WineTest):
    """Type-to-find in the list, typed as a user types."""

    code_page = 936
    PROJECTS = [("Alpha 引擎", "游戏开发", "D:\\alpha"), ("测试项目", "单元测试", "D:\\work\\cs"),
                ("GAME 商店", "gamma 版本", "D:\\shop"), ("ＱＱ音乐", "歌单", "D:\\qq")]

    @staticmethod
    def search_box(view):
        """The text of the search box while it shows, else None."""
        return next((c["text"] for c in view.data["controls"]
                     if c["id"] == 0 and c["className"] == "Static" and c["visible"]), None)

    def test_typing_finds_a_project(self):
        self.start(self.folder, self.PROJECTS)
        p = self.program
        p.main(lambda view: view.focused() == "列表框1", "the focus on the list")
        p.key(MAIN_CAPTION, "g", "a", "m")
        p.main(lambda view: view.text("路径") == "D:\\shop" and self.search_box(view) == "gam",
               "GAME 商店 found by gam")
        p.key(MAIN_CAPTION, "Escape")
        p.main(lambda view: self.search_box(view) is None, "the search box gone")
        # By the pinyin initials of 测试项目.
        p.key(MAIN_CAPTION, "c", "s", "x", "m")
        p.main(lambda view: view.text("路径") == "D:\\work\\cs"
               and self.search_box(view) == "csxm", "测试项目 found by csxm")
        p.key(MAIN_CAPTION, "Escape")
        p.main(lambda view: self.search_box(view) is None, "the search box gone")
        # Whole syllables with initials; plain letters for full-width ones.
        p.key(MAIN_CAPTION, *"ceshixm")
        p.main(lambda view: view.text("路径") == "D:\\work\\cs"
               and self.search_box(view) == "ceshixm", "测试项目 found by ceshixm")
        p.key(MAIN_CAPTION, "Escape")
        p.main(lambda view: self.search_box(view) is None, "the search box gone")
        p.key(MAIN_CAPTION, *"qqyy")
        p.main(lambda view: view.text("路径") == "D:\\qq" and self.search_box(view) == "qqyy",
               "ＱＱ音乐 found by qqyy")
        p.key(MAIN_CAPTION, "Escape")
        p.main(lambda view: self.search_box(view) is None, "the search box gone")
        self.end_with_escape()


class DropEndToEnd(OwnCatalogue, WineTest):
    """A folder dragged from the test's own drag source (X drag and drop,
    which Wine hands to the program as WM_DROPFILES) onto the main window."""

    code_page = 936

    def test_a_dropped_folder_fills_the_add_window(self):
        self.start(self.folder, [("甲骨文研究", "拓片与释文", "D:\\甲骨文")])
        p = self.program
        view = p.main()
        place = os.path.join(self.folder, "记账本")
        os.mkdir(place)
        source = drop_e2e.start_drag_source(self, p.env, "file://" + urllib.parse.quote(place))
        drop_e2e.drag_to(p, source, *view.screen_point(view.control("列表框1")["box"]))
        add = p.window("添加项目", lambda v: v.text("新项目路径") == windows_path(place),
                       "the add window with the dropped folder")
        self.assertEqual(add.text("新项目名"), "记账本")


class SyncConflictsEndToEnd(OwnCatalogue, WineTest):
    """A Syncthing and a Dropbox conflict copy beside the catalogue, each
    holding two projects it lacks: once the main window shows, one question
    per copy names the two, and "确定" adds them, renames the copy to
    "<name>.merged", and the running window lists them."""

    code_page = 936
    PROJECTS = PROJECTS[:2]
    # In the order the program looks at them: " (" before ".".
    ADDED = [("配置信息 (张三's conflicted copy 2026-12-01).ini",
              [("丙午年计划", "年度计划", "/home/张三/计划"), ("丁香", "", "D:\\丁香")]),
             ("配置信息.sync-conflict-20261201-153000-ABCDEFG.ini",
              [("戊戌变法", "史料", "D:\\戊戌"), ("己任", "随笔", "D:\\己任")])]

    def question(self, name):
        """The question about the copy name once it shows: its text and its
        buttons."""
        def text(view):
            return "".join(c["text"] for c in view.data["controls"]
                           if c["className"].lower() != "button")

        box = self.program.window("提示：", lambda view: "“%s”" % name in text(view),
                                  "the question about " + name)
        buttons = [c for c in box.data["controls"] if c["className"].lower() == "button"]
        return box, text(box), buttons

    def test_ok_merges_each_copy_and_moves_it_aside(self):
        copies = {}
        for name, extra in self.ADDED:
            copies[name] = catalogue_bytes(extra[:1] + self.PROJECTS + extra[1:])
            with open(os.path.join(self.folder, name), "wb") as f:
                f.write(copies[name])
        self.start(self.folder, self.PROJECTS)
        p = self.program
        expected = list(self.PROJECTS)
        for name, extra in self.ADDED:
            box, text, buttons = self.question(name)
            self.assertIn("发现同步冲突副本“%s”，其中有 2 个项目不在当前列表中。"
                          "把它们加到列表末尾吗？" % name, text)
            self.assertEqual([b["text"] for b in buttons], ["确定", "取消"])
            self.assertEqual(self.catalogue(), catalogue_bytes(expected))
            p.click_at(*box.screen_point(buttons[0]["box"]))
            expected += extra
            wait_for(lambda: self.catalogue() == catalogue_bytes(expected),
                     "the file to hold the copy's projects", seen=self.catalogue)
            self.assert_main_shows([n for n, _, _ in expected], str(len(expected)), ready=False)
            moved = os.path.join(self.folder, name + ".merged")
            wait_for(lambda: os.path.exists(moved), "the copy moved aside")
            self.assertFalse(os.path.exists(os.path.join(self.folder, name)))
            with open(moved, "rb") as f:
                self.assertEqual(f.read(), copies[name])
        self.program.wait_closed("提示：")
        self.assert_main_shows([n for n, _, _ in expected], str(len(expected)))
        self.end_with_escape()


class WesternWindowsEndToEnd(WineTest):
    """Wine's default code page 1252, which holds no Chinese: the texts come
    from GBK through code page 936 all the same."""

    def test_shows_chinese_texts(self):
        m = self.main
        self.assertEqual(m.caption, MAIN_CAPTION)
        self.assertEqual(m.control("列表框1")["items"], NAMES)
        shown = [m.control(name)["text"] for name, *_ in MAIN]
        self.assertEqual(shown, [text for *_, text in MAIN[:-1]] + ["3"])
        # The boxes too, once a project is selected.
        self.select(0)
        self.end_with_escape()


class HighDpiEndToEnd(WineTest):
    """Wine set to 144 DPI: the windows are laid out half as large again."""

    dpi = 144

    def test_scales_the_main_window(self):
        self.assert_layout(1.5)
        self.assertEqual(self.main.control("列表框1")["box"], [24, 72, 372, 216])
        self.end_with_escape()

    def test_every_window_has_the_programs_icon(self):
        self.open_window("关于", "关于")
        for caption in (MAIN_CAPTION, "关于"):
            width, height, pixels = self.shown_icon(caption)
            self.assertTrue(pixels == self.program_icon(width, height),
                            "%s shows an icon other than the program's" % caption)

    def shown_icon(self, caption):
        """The icon the desktop shows for the window (its first image in
        _NET_WM_ICON): width, height and RGBA bytes."""
        xid = self.program.xdotool("search", "--name", "^%s$" % caption).split()[0]
        out = subprocess.run(["xprop", "-id", xid, "-notype", "32c", "_NET_WM_ICON"],
                             env=self.program.env, capture_output=True, text=True,
                             check=True).stdout
        values = [int(v) for v in out.split("=", 1)[1].replace("\n", "").split(",")]
        width, height = values[:2]
        argb = values[2:2 + width * height]
        return width, height, bytes(b for p in argb for b in
                                    ((p >> 16) & 255, (p >> 8) & 255, p & 255, p >> 24))

    def program_icon(self, width, height):
        """Quillory.exe's own icon image of that size, as RGBA bytes."""
        folder = tempfile.mkdtemp(prefix="quillory-wine-icon-")
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        ico, png = os.path.join(folder, "exe.ico"), os.path.join(folder, "icon.png")
        subprocess.run(["wrestool", "--extract", "--type=14", "--name=1", "--output=" + ico,
                        QUILLORY], check=True)
        subprocess.run(["icotool", "--extract", "--width=%d" % width, "--height=%d" % height,
                        "--output=" + png, ico], check=True)
        return subprocess.run(["convert", png, "-depth", "8", "rgba:-"], check=True,
                              capture_output=True).stdout


def main():
    global WINE, QUILLORY, INSPECTOR, STATE
    WINE, QUILLORY, INSPECTOR, STATE = (os.path.abspath(a) for a in sys.argv[1:5])
    del sys.argv[1:5]
    os.makedirs(STATE, exist_ok=True)
    # What the sessions of this run say, and no earlier run's.
    open(os.path.join(STATE, "session.log"), "wb").close()
    unittest.main(module="__main__")


if __name__ == "__main__":
    main()
