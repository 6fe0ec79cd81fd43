#!/usr/bin/python3
"""Dropping a folder onto the real Quillory: a small drag source of the
test's own (a GTK window that offers a URI list) is dragged with the mouse
onto the main window, and the add window opens with the folder's name and
path filled in, its percent-encoded Chinese name decoded.
Run it inside its own D-Bus session: dbus-run-session -- drop_e2e.py EXE
"""

import os
import select
import subprocess
import sys
import textwrap
import urllib.parse

from harness import ProgramTest, main, wait_for
from harness import setUpModule, tearDownModule  # noqa: F401  (unittest calls them)

# A window in the screen's top left corner whose button drags the URIs
# named on its command line; it says "ready" once it shows; while it drags,
# "accepted" or "refused" as the window under the pointer answers; and
# "ended" once the target has finished the drop ("failed" before that when
# it did not take it).
DRAG_SOURCE = textwrap.dedent("""
    import sys
    import gi
    gi.require_version("Gdk", "3.0")
    gi.require_version("Gtk", "3.0")
    from gi.repository import Gdk, Gtk

    uris = sys.argv[1:]
    window = Gtk.Window(title="drag-source")
    button = Gtk.Button(label="drag me")
    button.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY)
    button.drag_source_add_uri_targets()
    button.connect("drag-data-get", lambda w, context, data, info, time: data.set_uris(uris))
    button.connect("drag-begin", lambda w, context: context.connect(
        "action-changed",
        lambda c, action: print("accepted" if action else "refused", flush=True)))
    button.connect("drag-failed", lambda w, context, result: print("failed", flush=True))
    button.connect("drag-end", lambda w, context: print("ended", flush=True))
    window.add(button)
    window.set_default_size(160, 80)
    window.move(0, 0)
    window.connect("destroy", Gtk.main_quit)
    window.connect("map-event", lambda *a: print("ready", flush=True))
    window.show_all()
    Gtk.main()
""")


def start_drag_source(test, env, uri):
    """The drag source, showing, that offers uri; it goes with the test."""
    source = subprocess.Popen([sys.executable, "-c", DRAG_SOURCE, uri], env=env,
                              stdout=subprocess.PIPE, text=True)
    test.addCleanup(source.stdout.close)
    test.addCleanup(source.wait)
    test.addCleanup(source.kill)
    test.assertEqual(source.stdout.readline().strip(), "ready")
    return source


def drag_to(mouse, source, x, y):
    """Pressed on the source, moved in steps past the drag threshold to the
    screen point x, y, and let go there once the window under the pointer
    has accepted the drag; returns once the target has finished the drop,
    as a file manager waits for it to."""
    mouse.xdotool("mousemove", "--sync", "80", "40", "mousedown", "1")
    for step in range(1, 11):
        mouse.xdotool("mousemove", "--sync", str(80 + (x - 80) * step // 10),
                      str(40 + (y - 40) * step // 10))
    answers = []

    def said(what):
        while select.select([source.stdout], [], [], 0)[0]:
            line = source.stdout.readline()
            if not line:
                break
            answers.append(line.strip())
        return answers and answers[-1] == what
    wait_for(lambda: said("accepted"), "the drop target to accept the drag",
             seen=lambda: answers)
    mouse.xdotool("mouseup", "1")
    wait_for(lambda: said("ended"), "the drop to be finished", seen=lambda: answers)
    if "failed" in answers:
        raise AssertionError("the drop failed: %s" % answers)


class DropEndToEnd(ProgramTest):
    projects = [("甲骨文研究", "拓片与释文", "/srv/甲骨文")]

    def test_a_dropped_folder_opens_the_add_window_filled_in(self):
        p = self.program
        folder = os.path.join(self.folder, "记账 本")
        os.mkdir(folder)
        uri = "file://" + urllib.parse.quote(folder)
        self.assertIn("%E8%AE%B0", uri)  # the name travels percent-encoded
        source = start_drag_source(self, p.env, uri)
        drag_to(p, source, *p.screen_centre(p.control("列表框1")))
        add = p.window("添加项目")
        add.wait_text("新项目路径", folder)
        self.assertEqual(add.text_of("新项目名"), "记账 本")
        self.assertEqual(add.text_of("新项目简介"), "")
        # Another folder dropped onto the description box: the path box
        # takes it, the name stays, and no box takes the URI as text.
        source.kill()
        source.wait()  # its window gone from under the pointer
        other = os.path.join(self.folder, "另一个")
        os.mkdir(other)
        source = start_drag_source(self, p.env, "file://" + urllib.parse.quote(other))
        drag_to(p, source, *p.screen_centre(add.control("新项目简介")))
        add.wait_text("新项目路径", other)
        self.assertEqual(add.text_of("新项目名"), "记账 本")
        self.assertEqual(add.text_of("新项目简介"), "")

if __name__ == "__main__":
    main()
