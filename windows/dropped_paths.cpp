#include "windows/dropped_paths.h"

#include <algorithm>

#include "store/gbk_codec.h"
#include "windows/notices.h"

namespace quillory::droppedPaths {

Text lastComponent(std::string_view path) {
    // By characters: a GBK trail byte may read as "\".
    size_t start = 0, end = 0;  // of the last component seen
    for (size_t at = 0; at < path.size();) {
        const auto byte = static_cast<unsigned char>(path[at]);
        if (byte == '\\' || byte == '/') {
            ++at;
            continue;
        }
        const size_t from = at;
        while (at < path.size() && path[at] != '\\' && path[at] != '/') {
            at += codec::characterSize(path, at);
        }
        start = from;
        end = at;
    }
    Text name(path.substr(start, end - start));
    // "C:" alone is a drive, not a name.
    if (name.empty() || (name.size() == 2 && name[1] == ':')) return Text(path);
    return name;
}

bool intoBoxes(const toolkit::Window& window, std::string_view pathBox, std::string_view nameBox,
               std::span<const toolkit::Dropped> items) {
    const std::vector<Text> paths =
        notices::storablePaths(items.first(std::min<size_t>(items.size(), 1)));
    if (paths.empty()) return false;
    toolkit::setText(window, pathBox, paths.front());
    if (toolkit::text(window, nameBox).empty())
        toolkit::setText(window, nameBox, lastComponent(paths.front()));
    return true;
}

}  // namespace quillory::droppedPaths
