#include "windows/notices.h"

#include "app/texts.h"

namespace quillory::notices {

using namespace toolkit;

void showFailure(const Failure& failure) {
    const bool file = failure.kind == Failure::Kind::file;
    const std::string_view caption = file ? texts::error : "提示：";
    const Icon icon = file ? Icon::error : Icon::warning;
    // A path shows as the platform names it, not as GBK can spell it.
    if (!failure.file.empty()) {
        messageBox(failure.beforePath, failure.file, failure.afterPath, caption, icon);
    } else {
        messageBox(failure.message, caption, icon);
    }
}

namespace {
void refuse(char32_t c) {
    messageBox("“", c, "”无法保存：项目文件只能保存GBK字符。", "提示：", Icon::warning);
}
}  // namespace

bool refuseUnsavable(const Window& window, std::initializer_list<std::string_view> boxes) {
    for (auto box : boxes) {
        if (char32_t c = unsavableCharacter(window, box)) {
            refuse(c);
            return true;
        }
    }
    return false;
}

bool refuseUnsavable(std::span<const Dropped> items) {
    for (const Dropped& item : items) {
        if (item.unsavable) {
            refuse(item.unsavable);
            return true;
        }
    }
    return false;
}

}  // namespace quillory::notices
