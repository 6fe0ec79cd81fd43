#include "app/toolkit/dropped.h"

#include "store/gbk_codec.h"

namespace quillory::toolkit {

Dropped droppedPath(std::string_view utf8) {
    if (char32_t c = codec::firstOutsideGbk(utf8)) return {Text(), c};
    return {codec::utf8ToGbk(utf8), 0};
}

}  // namespace quillory::toolkit
