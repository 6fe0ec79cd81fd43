#include "app/toolkit/captions.h"

namespace quillory::toolkit::captions {

int labelRow(std::span<const Control> controls, size_t row) {
    if (row >= controls.size() || controls[row].labelledBy.empty()) return -1;
    for (size_t i = 0; i < controls.size(); ++i) {
        if (controls[i].kind == Kind::label && controls[i].name == controls[row].labelledBy)
            return int(i);
    }
    return -1;
}

std::vector<size_t> messageRows(const Window& window) {
    std::vector<size_t> rows;
    for (std::string_view name : window.describedBy) {
        for (size_t i = 0; i < window.controls.size(); ++i) {
            if (window.controls[i].kind == Kind::label && window.controls[i].name == name) {
                rows.push_back(i);
                break;
            }
        }
    }
    return rows;
}

std::string_view nameFrom(std::string_view caption) {
    // The text is GBK, where no two-byte character ends in a full-width
    // colon's bytes and no character's second byte is ':'.
    for (std::string_view colon : {std::string_view("："), std::string_view(":")}) {
        if (caption.ends_with(colon)) return caption.substr(0, caption.size() - colon.size());
    }
    return caption;
}

std::vector<size_t> creationOrder(std::span<const Control> controls) {
    // A label that captions a control is made with it, wherever it stands.
    enum Place { own, withControl, made };
    std::vector<Place> place(controls.size(), own);
    for (size_t row = 0; row < controls.size(); ++row) {
        if (int label = labelRow(controls, row); label >= 0) place[size_t(label)] = withControl;
    }
    std::vector<size_t> order;
    for (size_t row = 0; row < controls.size(); ++row) {
        if (place[row] != own) continue;
        // A second control that the same label captions goes without it.
        if (int label = labelRow(controls, row);
            label >= 0 && place[size_t(label)] == withControl) {
            order.push_back(size_t(label));
            place[size_t(label)] = made;
        }
        order.push_back(row);
    }
    // A caption of no control that is made (a label's own) comes last.
    for (size_t row = 0; row < controls.size(); ++row) {
        if (place[row] == withControl) order.push_back(row);
    }
    return order;
}

}  // namespace quillory::toolkit::captions
