// Why an operation of the store did not happen.
#pragma once

#include <filesystem>

#include "app/texts.h"

namespace quillory {

struct Failure {
    // file: the file could not be read or written; refused: the texts cannot
    // be stored; noProject: the index names no listed project, or no longer
    // the project the window showed.
    enum class Kind { file, refused, noProject };
    Kind kind;
    int code;      // the errno of a file failure; 0 for a refusal
    Text message;  // for the user, in Chinese; a file's path in it through GBK
    // A file failure: the file that failed (the catalogue or its lock), and
    // the texts before and after it, so that a message box can show the path
    // in the platform's own encoding: message = beforePath + file + afterPath.
    std::filesystem::path file = {};
    Text beforePath = {};
    Text afterPath = {};
};

}  // namespace quillory
