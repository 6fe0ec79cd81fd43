// A failure of the file layer as the user reads it: which file, and why.
#pragma once

#include "store/failure.h"
#include "store/profile_file.h"

namespace quillory {

// The message names the file that failed (the catalogue or its lock file)
// and gives the reason in Chinese.
Failure fileFailure(const files::FileError& e);

}  // namespace quillory
