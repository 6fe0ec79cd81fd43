#!/usr/bin/python3
"""Type-to-find in the real Quillory's list, typed as a user types: Latin
letters, pinyin initials, whole syllables mixed with initials, plain letters
for full-width ones and Chinese characters select the project they find, and the 路径 box shows its path (read through the accessibility bus);
the search box stays through a pause, after which typing starts anew;
Escape ends the search and leaves the window open.
Run it inside its own D-Bus session: dbus-run-session -- find_e2e.py EXE
"""

import time

import harness
from harness import Atspi, ProgramTest, descendants, main, wait_for
from harness import setUpModule, tearDownModule  # noqa: F401  (unittest calls them)

PAUSE = 1.5  # seconds after which what is typed starts a new search
PROJECTS = [
    ("Alpha 引擎", "游戏开发", "/srv/alpha"),
    ("测试项目", "单元测试", "/srv/work/cs"),
    ("GAME 商店", "gamma 版本", "/srv/shop"),
    ("银行对账", "财务", "/srv/bank"),
    ("ＱＱ音乐", "歌单", "/srv/qq"),
]


class FindEndToEnd(ProgramTest):
    projects = PROJECTS

    def search_box(self):
        """The search box's text while it shows, else None."""
        box = next((n for n in descendants(self.program.app)
                    if n.get_accessible_id() == "search"), None)
        if box is None or not harness.has_state(box, Atspi.StateType.SHOWING):
            return None
        return box.get_name()

    def find(self, text, path):
        p = self.program
        p.wait_focus("列表框1")
        p.type(text)
        p.wait_text("路径", path)
        wait_for(lambda: self.search_box() == text, "the search box showing " + text,
                 seen=self.search_box)

    def end_search(self):
        self.program.key("Escape")
        wait_for(lambda: self.search_box() is None, "the search box gone", seen=self.search_box)
        self.assertEqual(self.program.open_captions(), [self.program.caption])

    def test_letters_and_pinyin_initials_find_projects(self):
        self.find("gam", "/srv/shop")
        self.end_search()
        self.find("csxm", "/srv/work/cs")
        self.end_search()
        self.find("yhdz", "/srv/bank")

    def test_syllables_with_initials_and_plain_letters_for_full_width_ones(self):
        self.find("ceshixm", "/srv/work/cs")
        self.end_search()
        self.find("qqyy", "/srv/qq")

    def wait_past_pause(self, text):
        """Reads the clock and the box together until a pause is over since
        text was found; the box shows text all the while."""
        found = time.monotonic()
        wait_for(lambda: self.search_box() == text and time.monotonic() > found + PAUSE,
                 "the search box showing %s past the pause" % text, seen=self.search_box)

    def test_the_box_stays_past_the_pause_and_escape_ends_it(self):
        self.find("gam", "/srv/shop")
        self.wait_past_pause("gam")
        self.end_search()
        # Typing after the pause starts a new search.
        self.find("yhdz", "/srv/bank")
        self.wait_past_pause("yhdz")
        self.find("csxm", "/srv/work/cs")

    def test_chinese_typed_finds_a_chinese_name(self):
        self.find("银行", "/srv/bank")
        self.end_search()
        # With no search on, Escape closes the window as specified.
        self.program.key("Escape")
        wait_for(lambda: self.program.open_captions() == [], "the window to close",
                 seen=self.program.open_captions)


if __name__ == "__main__":
    main()
