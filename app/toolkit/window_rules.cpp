#include "app/toolkit/window_rules.h"

#include <algorithm>

namespace quillory::toolkit::rules {

bool isTabStop(const Control& control) {
    return control.kind != Kind::label;
}

int firstTabStop(std::span<const Control> controls) {
    return nextTabStop(controls, -1, 1);
}

int nextTabStop(std::span<const Control> controls, int from, int step) {
    const int n = int(controls.size());
    if (n == 0) return -1;
    if (from < 0 || from >= n) from = step > 0 ? -1 : n;
    for (int k = 1; k <= n; ++k) {
        const int row = ((from + step * k) % n + n) % n;
        if (isTabStop(controls[size_t(row)])) return row;
    }
    return -1;
}

Action onKey(std::span<const Control> controls, const Keystroke& press) {
    const Control* focused = press.focus >= 0 && size_t(press.focus) < controls.size()
                                 ? &controls[size_t(press.focus)]
                                 : nullptr;
    const bool onList = focused && focused->kind == Kind::listBox;
    switch (press.key) {
        case Key::escape:
            // A held key closes one window, not each one below it in turn.
            return press.repeated ? Action{Action::nothing} : Action{Action::close};
        case Key::tab:
        case Key::shiftTab: {
            const int next = nextTabStop(controls, press.focus, press.key == Key::tab ? 1 : -1);
            return next < 0 ? Action{Action::nothing} : Action{Action::focus, next};
        }
        case Key::enter:
            // No button is the default: Enter presses none.
            if (focused && focused->kind == Kind::editBox && (focused->style & multiLine))
                return {Action::lineBreak, press.focus};
            if (onList && press.itemSelected && focused->onActivated)
                return {Action::activate, press.focus};
            return {Action::nothing};
        case Key::space:
            if (focused && focused->kind == Kind::button) return {Action::press, press.focus};
            return {Action::native};
        case Key::contextMenu:
            if (onList && press.itemSelected && focused->onContextMenu)
                return {Action::contextMenu, press.focus};
            return {Action::native};
        case Key::other:
            break;
    }
    return {Action::native};
}

void ModalStack::opening(WindowId modal, std::vector<Disabled> open) {
    loads_.push_back({modal, std::move(open)});
}

std::vector<ModalStack::Disabled> ModalStack::closed(
    WindowId modal, const std::function<bool(WindowId)>& stillOpen) {
    auto load =
        std::find_if(loads_.begin(), loads_.end(), [&](const Load& l) { return l.modal == modal; });
    if (load == loads_.end()) return {};
    std::vector<Disabled> back;
    for (const Disabled& b : load->disabled)
        if (b.window != modal && stillOpen(b.window)) back.push_back(b);
    loads_.erase(load);
    return back;
}

}  // namespace quillory::toolkit::rules
