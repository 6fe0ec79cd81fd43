// A failure of the file layer as the user reads it: which file, and why.
#pragma once

#include "store/failure.h"
#include "store/profile_file.h"

namespace quillory {

// The message names the file that failed (the catalogue or its lock file)
// and gives the reason in Chinese.
Failure fileFailure(const files::FileError& e);

// Why the file layer failed, in Chinese, without the file's name: "没有访问权限".
Text fileReason(const files::FileError& e);

// The refusal to change a file that does not read as a catalogue: the
// message names the file and says that it is left as it is.
Failure notACatalogue(const std::filesystem::path& file);

}  // namespace quillory
