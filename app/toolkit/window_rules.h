// The keyboard and modality rules of every window (app/toolkit.h states
// them), decided here once from abstract events. A backend translates its
// native key presses into a Keystroke, carries out the Action it gets back,
// and notes its modal loads in a ModalStack; the headless backend drives
// the same code, so the window tests exercise what users run.
#pragma once

#include <functional>
#include <span>
#include <vector>

#include "app/toolkit.h"

namespace quillory::toolkit::rules {

// The keys the rules know; every other key is `other`. Shift+F10 and the
// Menu key are both `contextMenu`.
enum class Key { tab, shiftTab, enter, space, escape, contextMenu, other };

// A key pressed in a window, and what the rules need to know of the window.
struct Keystroke {
    Key key;
    int focus = -1;             // table row of the control with the focus; -1 for none
    bool itemSelected = false;  // the focused control is a list with an item selected
    bool repeated = false;      // the key is held down: a repeat, not its first press
};

struct Action {
    enum Kind {
        native,       // the focused control takes the key as it would by itself
        nothing,      // the key is used up and nothing happens
        focus,        // `control` takes the focus
        press,        // `control`, a button, is pressed
        close,        // the window closes, as by its close box
        lineBreak,    // `control`, a multi-line box, gets a line break at the caret
        activate,     // `control`'s onActivated runs
        contextMenu,  // `control`'s onContextMenu runs
    };
    Kind kind;
    int control = -1;
    bool operator==(const Action&) const = default;
};

Action onKey(std::span<const Control> controls, const Keystroke& press);

// Every control but a label takes the focus.
bool isTabStop(const Control& control);
// The first tab stop, which has the focus when the window first shows; -1
// when the window has none.
int firstTabStop(std::span<const Control> controls);
// The tab stop `step` (1 or -1) from the row `from` in table order, wrapping
// at either end; from -1 (no control has the focus), the first or the last.
// -1 when the window has no tab stop.
int nextTabStop(std::span<const Control> controls, int from, int step);

// Which windows each modal load disabled, and which control of each had the
// focus, so that the modal window's going puts every one back as it was.
// A backend names its windows by any pointer of its own.
class ModalStack {
  public:
    using WindowId = const void*;
    struct Disabled {
        WindowId window;
        bool enabled;  // before the modal load
        int focus;     // table row of the control that had the focus; -1 for none
    };

    // A modal window opens above `open`, the program's other windows: the
    // backend disables every one of them.
    void opening(WindowId modal, std::vector<Disabled> open);
    // The modal window has gone (or could not be made): the windows it
    // disabled that are still open, each to be enabled again if it was
    // enabled before, and then to give the focus back to its control. Empty
    // when asked again for the same window.
    std::vector<Disabled> closed(WindowId modal, const std::function<bool(WindowId)>& stillOpen);

  private:
    struct Load {
        WindowId modal;
        std::vector<Disabled> disabled;
    };
    std::vector<Load> loads_;  // oldest first
};

}  // namespace quillory::toolkit::rules
