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

std::vector<Text> storablePaths(std::span<const Dropped> items) {
    std::vector<Text> paths;
    std::vector<NamedPath> refused;
    for (const Dropped& item : items) {
        switch (item.refusal) {
            case Dropped::Refusal::none:
                paths.push_back(item.path);
                break;
            case Dropped::Refusal::unsavable:
                refused.push_back(
                    {item.native, "（名称中有项目文件无法保存的字符，只能保存GBK字符）"});
                break;
            case Dropped::Refusal::lineBreak:
                refused.push_back({item.native, "（名称中有换行符，项目文件无法保存）"});
                break;
            case Dropped::Refusal::notText:
                refused.push_back({item.native, "（名称不是有效的文字，无法保存）"});
                break;
        }
    }
    for (size_t i = 0; i + 1 < refused.size(); ++i) refused[i].after += "\n";
    if (!refused.empty()) messageBox("以下项目无法添加：\n", refused, "提示：", Icon::warning);
    return paths;
}

}  // namespace quillory::notices
