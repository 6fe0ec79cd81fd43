#include "app/desktop.h"

#include <string>

#include "store/gbk_codec.h"
#include "store/project_store.h"

namespace quillory::desktop {

std::filesystem::path resolve(std::string_view storedPath) {
    const std::string utf8 = codec::gbkToUtf8(storedPath);
    std::filesystem::path path(std::u8string(utf8.begin(), utf8.end()));
    if (!path.empty() && path.is_relative()) {
        path = ProjectStore::filePath().parent_path() / path;
    }
    return path;
}

}  // namespace quillory::desktop
