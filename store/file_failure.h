// A failure of the file layer as the user reads it: which file, and why.
#pragma once

#include "store/failure.h"
#include "store/profile_file.h"

namespace quillory {

Failure fileFailure(const files::FileError& e);

}  // namespace quillory
