/*
 * Turns file-layer errors into Chinese messages for the user. reasonFor takes the reason first
 * from the kind of object at the path and otherwise from errno. fileFailure frames that reason
 * with wording that names the catalogue or its lock file. Each Failure carries the message with
 * the path in GBK, and also the path and the texts around it, so a message box can rebuild the
 * message in the platform's own encoding. notACatalogue builds the same shape for a file the store
 * refuses to change.
 */
#include "store/file_failure.h"

#include <cerrno>
#include <string>
#include <system_error>

#include "store/catalogue_location.h"
#include "store/gbk_codec.h"
#include "store/project_store.h"

namespace quillory {
namespace {

using files::Object;

// Any object other than regular decides the reason whatever the errno; only a regular object falls
// through to the errno switch.
Text reasonFor(const files::FileError& e) {
    switch (e.object) {
        case Object::folder:
            return "这是一个文件夹，不是文件";
        case Object::pipe:
            return "这是一个命名管道，不是普通文件";
        case Object::device:
            return "这是一个设备，不是普通文件";
        case Object::socket:
            return "这是一个套接字，不是普通文件";
        case Object::unknown:
            return "这不是一个普通文件";
        case Object::danglingLink:
            return "这是一个符号链接，它指向的位置不存在";
        case Object::readOnly:
            return "文件是只读的";
        case Object::regular:
            break;
    }
    switch (e.code) {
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
        case EISDIR:
            return "这是一个文件夹，不是文件";
        case ELOOP:
            return "符号链接形成了循环，找不到真正的文件";
        case ENAMETOOLONG:
            return "文件名或路径太长";
        case ENOTDIR:
            return "路径中有一部分不是文件夹";
        case ENOENT: {
            // Only a folder that is really missing is called missing, and
            // only when nothing kept it from being made: the first folder
            // above it that exists is asked whether it takes new entries.
            std::error_code ec;
            auto folder = files::folderOf(e.file);
            if (std::filesystem::is_directory(folder, ec)) return "文件不存在或刚被移走";
            // Walks up from the file's folder and stops at a root, where parent_path returns the
            // folder itself. For /a/b/c.ini with /a/b missing and /a present, it asks /a.
            for (auto above = folder.parent_path(); !above.empty() && above != folder;
                 folder = above, above = above.parent_path()) {
                if (!std::filesystem::exists(above, ec)) continue;
                // A non-folder where a folder should be ends the search with the plain "folder
                // missing" reason.
                if (!std::filesystem::is_directory(above, ec)) break;
                switch (location::whyNoNewFiles(above)) {
                    case EACCES:
                    case EPERM:
                        return "没有权限创建它所在的文件夹";
                    case EROFS:
                        return "磁盘或文件夹是只读的，无法创建它所在的文件夹";
                    default:
                        return "文件夹不存在";
                }
            }
            return "文件夹不存在";
        }
        case EBUSY:
        case ETXTBSY:
            return "文件正被另一个程序修改，请稍后再试";
        case EMFILE:
        case ENFILE:
            return "打开的文件太多";
        case ENOMEM:
            return "内存不足";
        case EINVAL:
            return "文件名无效";
        default:
            // An unlisted errno shows its number after the words 系统错误.
            return "系统错误 " + std::to_string(e.code);
    }
}

Text gbk(const std::filesystem::path& path) {
    // Characters GBK cannot hold become '?' here, which is why Failure::file keeps the exact path.
    return codec::utf8ToGbk(reinterpret_cast<const char*>(path.u8string().c_str()));
}

}  // namespace

Text fileReason(const files::FileError& e) {
    return reasonFor(e);
}

Failure fileFailure(const files::FileError& e) {
    // The lock-file wording wins over the read/save wording, whatever step failed.
    const bool lockFile = e.file == files::lockFileOf(ProjectStore::filePath());
    Text before = lockFile                      ? "无法保存项目文件，它的锁文件“"
                  : e.step == files::Step::read ? "无法读取项目文件“"
                                                : "无法保存项目文件“";
    Text after = lockFile ? "”无法使用：" : "”：";
    after += reasonFor(e) + "。";
    // Built as before + path + after, the order Failure documents for its message.
    Text what = before + gbk(e.file) + after;
    return Failure{Failure::Kind::file, e.code,          std::move(what), e.file,
                   std::move(before),   std::move(after)};
}

Failure notACatalogue(const std::filesystem::path& file) {
    Text before = "无法保存项目文件“";
    Text after = "”：它不是项目文件，程序不会改动它，以免破坏其中的内容。";
    Text what = before + gbk(file) + after;
    // EINVAL is recorded even though no system call failed.
    return Failure{Failure::Kind::file, EINVAL,          std::move(what), file,
                   std::move(before),   std::move(after)};
}

}  // namespace quillory
