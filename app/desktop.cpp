#include "app/desktop.h"

#include <string>

#include "app/state.h"
#include "store/gbk_codec.h"

namespace quillory::desktop {

std::filesystem::path resolve(std::string_view storedPath) {
    const std::string utf8 = codec::gbkToUtf8(storedPath);
    std::filesystem::path path(std::u8string(utf8.begin(), utf8.end()));
    if (!path.empty() && path.is_relative()) {
        path = catalogueFolder() / path;
    }
    return path;
}

}  // namespace quillory::desktop
