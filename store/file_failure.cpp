#include "store/file_failure.h"

#include <cerrno>
#include <string>

#include "store/gbk_codec.h"
#include "store/project_store.h"

namespace quillory {
namespace {

Text reasonFor(int code) {
    switch (code) {
        case EACCES:
        case EPERM:
            return "没有访问权限";
        case ENOSPC:
#ifdef EDQUOT  // Windows has no quotas in errno
        case EDQUOT:
#endif
            return "磁盘空间不足";
        case EROFS:
            return "磁盘或文件夹是只读的";
        case EIO:
            return "读写磁盘时出错";
        case EFBIG:
            return "文件太大";
        case ENOENT:
        case ENOTDIR:
            return "文件夹不存在";
        case EBUSY:
            return "文件正被另一个程序修改，请稍后再试";
        default:
            return "系统错误 " + std::to_string(code);
    }
}

}  // namespace

Failure fileFailure(const files::FileError& e) {
    const auto path = ProjectStore::filePath();
    Text before = e.step == files::Step::read ? "无法读取项目文件“" : "无法保存项目文件“";
    Text after = "”：" + reasonFor(e.code) + "。";
    Text what = before + codec::utf8ToGbk(reinterpret_cast<const char*>(path.u8string().c_str())) +
                after;
    return Failure{Failure::Kind::file, e.code, std::move(what), path, std::move(before),
                   std::move(after)};
}

}  // namespace quillory
