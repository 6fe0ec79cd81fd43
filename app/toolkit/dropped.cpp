#include "app/toolkit/dropped.h"

#include "store/gbk_codec.h"

namespace quillory::toolkit {

Dropped droppedPath(std::string_view utf8, std::filesystem::path native) {
    using enum Dropped::Refusal;
    // Stored, a line break would become a blank: a path to nowhere.
    if (utf8.find_first_of("\r\n") != std::string_view::npos) return {{}, lineBreak, native};
    if (!codec::isUtf8(utf8)) return {{}, notText, std::move(native)};
    if (codec::firstOutsideGbk(utf8)) return {{}, unsavable, native};
    return {codec::utf8ToGbk(utf8), none, std::move(native)};
}

Dropped notText(std::filesystem::path native) {
    return {{}, Dropped::Refusal::notText, std::move(native)};
}

}  // namespace quillory::toolkit
